#pragma once

#include "platform/media/AudioProcessingTap.h"

#include <memory>

class AudioProcessingTapSource;

// One render's use of a tap: what a composition renderer (reader, player, export) opens for
// every tap of its audio mix when it starts and closes when it stops (reader ended or
// cancelled, mix replaced, item gone).
//
// - begin() prepares the tap when no other render has it open; closing the last render
//   unprepares it. While other renders keep the tap prepared, the format and maximum slice
//   size of the first render stay in force: a later render asks processingFormat() and
//   maximumFrames() and feeds the tap in that format, in slices no longer than that.
// - process() runs the tap's process callback for one slice, with getSourceAudio() routed
//   to this render's source. Slices of different renders never overlap: a render waits
//   while another one's callback runs (tryProcess() gives up instead).
// - Opening or closing a render of a tap that other renders keep open takes no lock.
// - To move a tap to a new mix without losing its prepared state, open the render of the
//   new mix before closing the old one.
//
// The render holds the tap; when it is the last holder, the tap is finalized off the
// render thread (see AudioProcessingTap).
class AudioProcessingTapRender
{
public:
    // Null for a null tap, a maxFrames below 1 or a null source (whose owner must outlive
    // the render).
    static std::unique_ptr<AudioProcessingTapRender> begin(AudioProcessingTapRef tap, int64_t maxFrames,
                                                           const AudioStreamBasicDescription &format,
                                                           AudioProcessingTapSource *source);
    ~AudioProcessingTapRender();

    AudioProcessingTapRender(const AudioProcessingTapRender &) = delete;
    AudioProcessingTapRender &operator=(const AudioProcessingTapRender &) = delete;

    const AudioProcessingTapRef &tap() const { return m_tap; }
    // The format and slice limit the tap was prepared with.
    AudioStreamBasicDescription processingFormat() const { return m_processingFormat; }
    int64_t maximumFrames() const { return m_maximumFrames; }

    // Runs the tap's process callback on `bufferListInOut` (buffers of the caller, in the
    // processing format, each holding `numberFrames` frames). `numberFramesOut` and
    // `flagsOut` start at 0 and hold what the callback reported. A slice longer than
    // maximumFrames() (the tap may have been prepared by another render with a smaller
    // limit) is run as several calls of at most that length, the start-of-stream flag going
    // to the first and the end-of-stream flag to the last; the frames reported add up and
    // the flags reported are combined. A bad list is refused with an error.
    OSStatus process(int64_t numberFrames, AudioProcessingTapFlags flags, AudioBufferList *bufferListInOut,
                     int64_t *numberFramesOut, AudioProcessingTapFlags *flagsOut);

    // As process(), for a real-time render that must never wait: when a callback of the tap
    // is running for another render (or the tap is being prepared or unprepared), nothing
    // runs, the buffers are left as they are and kAudioProcessingTapError_Busy is returned.
    OSStatus tryProcess(int64_t numberFrames, AudioProcessingTapFlags flags, AudioBufferList *bufferListInOut,
                        int64_t *numberFramesOut, AudioProcessingTapFlags *flagsOut);

private:
    AudioProcessingTapRender() = default;
    // process() (`wait`) or tryProcess().
    OSStatus run(bool wait, int64_t numberFrames, AudioProcessingTapFlags flags, AudioBufferList *bufferListInOut,
                 int64_t *numberFramesOut, AudioProcessingTapFlags *flagsOut);
    // The callbacks of one slice; the caller holds the tap's callback lock.
    void processLocked(int64_t numberFrames, AudioProcessingTapFlags flags, AudioBufferList *bufferListInOut,
                       int64_t *numberFramesOut, AudioProcessingTapFlags *flagsOut);
    static bool validList(int64_t numberFrames, const AudioBufferList *bufferListInOut);

    AudioProcessingTapRef m_tap;
    AudioProcessingTapSource *m_source = nullptr;
    AudioStreamBasicDescription m_processingFormat;
    int64_t m_maximumFrames = 0;
};
