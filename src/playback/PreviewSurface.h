#pragma once

#include <memory>

class SampleBuffer;

// Where the preview step puts its pictures: the window's display surface.
class PreviewSurface
{
public:
    virtual ~PreviewSurface() = default;

    virtual bool videoLayerIsReadyForMoreMediaData() const = 0;
    // Flushes the surface and enqueues the sample.
    virtual void videoLayerEnqueueSampleBuffer(const std::shared_ptr<SampleBuffer> &sampleBuffer) = 0;
    // Brings the window of the preview to the front when its first picture arrives.
    virtual void showWindowForFirstFrame() = 0;
};
