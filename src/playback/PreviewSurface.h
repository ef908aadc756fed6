#pragma once

#include <memory>

class Image;
class SampleBuffer;

// Where the preview step puts its pictures: the window's display surface, and the parade
// scope's view that reads the picture shown.
class PreviewSurface
{
public:
    virtual ~PreviewSurface() = default;

    virtual bool videoLayerIsReadyForMoreMediaData() const = 0;
    // Flushes the surface and enqueues the sample.
    virtual void videoLayerEnqueueSampleBuffer(const std::shared_ptr<SampleBuffer> &sampleBuffer) = 0;
    // Brings the window of the preview to the front when its first picture arrives.
    virtual void showWindowForFirstFrame() = 0;

    // The parade scope's panel is showing (a surface without one: never), and the scope of
    // the picture shown goes to its view.
    virtual bool rgbParadeIsShown() const { return false; }
    virtual void showRGBParadeImage(const Image &) {}
};
