#pragma once

#include <QPointer>

#include "playback/PreviewSurface.h"

class SampleBufferDisplayLayer;
struct WindowOutlets;

// The preview's display in the window: the display layer the playback puts its frames on,
// made once inside the video view, the window brought up centred for the first frame, and
// the parade scope's view in its panel.
// The layer is the outlets' videoLayer; without a video view the display owns it. Main
// thread only.
class PreviewDisplay : public PreviewSurface
{
public:
    explicit PreviewDisplay(WindowOutlets &outlets);
    ~PreviewDisplay() override;

    // Makes the display layer inside the video view (once per window): fitted picture,
    // black 1-px border, black shadow of radius 6, kept covering the view as it resizes.
    void setupVideoLayer();

    bool videoLayerIsReadyForMoreMediaData() const override;
    void videoLayerEnqueueSampleBuffer(const std::shared_ptr<SampleBuffer> &sampleBuffer) override;
    // Centres the window of the video view, makes it key and brings it to the front when it
    // is not visible yet.
    void showWindowForFirstFrame() override;
    // The outlets' parade panel is visible; its view shows the scope.
    bool rgbParadeIsShown() const override;
    void showRGBParadeImage(const Image &scope) override;

private:
    WindowOutlets &m_outlets;
    // The layer made without a video view to own it.
    QPointer<SampleBufferDisplayLayer> m_ownLayer;
};
