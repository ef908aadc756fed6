#pragma once

#include "platform/media/AudioProcessingTap.h"

// The renderer's side of a tap: where getSourceAudio() takes the track's audio from.
//
// A composition renderer implements one source per tap it drives in a render (the track's
// samples decoded, resampled to the render's rate, time-stretched where the track is
// scaled, converted to the tap's processing format, before the mix volume) and hands it to
// AudioProcessingTapRender::begin(). While the tap's process callback runs, every
// getSourceAudio() call of that callback — from the callback itself or from an audio unit's
// input callback inside it, any number of times per slice and with any frame counts — is
// passed to sourceAudio() on the same thread. Each call continues where the previous one
// ended, so consecutive calls deliver contiguous audio.
class AudioProcessingTapSource
{
public:
    virtual ~AudioProcessingTapSource() = default;

    // Fills `bufferListInOut` (buffers provided by the caller, in the processing format,
    // each large enough for `numberFrames`) with the next `numberFrames` frames. Reports the
    // frames delivered in `numberFramesOut` (fewer only at the end of the track, the rest of
    // the buffers silent), stream flags (start or end of stream) in `flagsOut`, and the
    // composition time range those frames play at in `timeRangeOut`, with an invalid start
    // where none applies (every frame in a gap of the track; frames that reach the track's
    // content from a gap are told their time, the gap's part of them silent). Every output
    // pointer may be null. Returns kAudioProcessingTapNoErr or an error; on an error the
    // buffers hold silence.
    virtual OSStatus sourceAudio(int64_t numberFrames, AudioBufferList *bufferListInOut,
                                 AudioProcessingTapFlags *flagsOut, TimeRange *timeRangeOut,
                                 int64_t *numberFramesOut) = 0;
};
