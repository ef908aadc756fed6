#pragma once

#include <QList>

#include <memory>

#include "platform/image/PixelBuffer.h"
#include "platform/media/MediaTime.h"
#include "playback/PreviewSource.h"
#include "playback/PreviewSurface.h"

class SampleBuffer;

// A player without a medium for a playback engine of a test: nothing is shown. Its item is
// not ready and nothing plays unless told.
class IdlePreview : public PreviewSource, public PreviewSurface
{
public:
    bool playerItemIsReadyToPlay() const override { return ready; }
    double playerCurrentTime() const override { return time; }
    bool isPlaying() const override { return playing && *playing; }
    bool ready = false;
    const bool *playing = nullptr;
    // The player's time in seconds.
    double time = 0;
    bool outputHasNewPixelBufferForItemTime(const MediaTime &) override { return false; }
    PixelBufferRef outputCopyPixelBufferForItemTime(const MediaTime &) override { return {}; }
    void outputRequestNotificationOfMediaDataChange(double) override {}
    bool videoLayerIsReadyForMoreMediaData() const override { return false; }
    void videoLayerEnqueueSampleBuffer(const std::shared_ptr<SampleBuffer> &) override {}
    void showWindowForFirstFrame() override {}
};
