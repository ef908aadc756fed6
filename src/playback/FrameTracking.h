#pragma once

#include "platform/image/PixelBuffer.h"
#include "platform/media/MediaTime.h"

// The object tracking as the playback meets it: while it records, every frame the player
// hands out goes to it instead of through the effects, and playback stopping ends the
// recording.
class FrameTracking
{
public:
    virtual ~FrameTracking() = default;

    virtual bool isRecordingFrameTracking() const = 0;
    // One pulled frame (item time `time`); true when the tracking took it (it is the held
    // frame then), false when the caller keeps it.
    virtual bool processTrackingPixelBuffer(const PixelBufferRef &buffer, const MediaTime &time) = 0;
    // Playback stopped while recording: the recording ends and the current frame is shown
    // through the effects again.
    virtual void endFrameTracking() = 0;
};
