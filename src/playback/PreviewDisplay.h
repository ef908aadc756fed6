#pragma once

#include <QPointer>
#include <QWidget>

#include "playback/PreviewSurface.h"

class SampleBufferDisplayLayer;

// The window's widgets the preview is shown in: the video view the display layer goes
// inside, and the parade scope's panel and view. Any may be missing.
struct PreviewDisplayViews
{
    QPointer<QWidget> videoView;
    QPointer<QWidget> rgbParadePanel;
    QPointer<QWidget> rgbParadeView;
};

// The preview's display in the window: the display layer the playback puts its frames on,
// made once inside the video view, the window brought up centred for the first frame, and
// the parade scope's view in its panel.
// The video view keeps the layer; without a video view the display owns it. Main thread
// only.
class PreviewDisplay : public PreviewSurface
{
public:
    PreviewDisplay();
    ~PreviewDisplay() override;

    // The window's widgets it shows the preview in (see PreviewDisplayViews), once the
    // window has them.
    void setViews(const PreviewDisplayViews &views) { m_views = views; }

    // Makes the display layer inside the video view (once per window): fitted picture,
    // black 1-px border, black shadow of radius 6, kept covering the view as it resizes.
    void setupVideoLayer();
    // The display layer (null before it is made, and once released).
    SampleBufferDisplayLayer *videoLayer() const;
    // The window's teardown: the layer takes no more pictures (the view it lies in keeps it
    // while it lives).
    void releaseVideoLayer();

    bool videoLayerIsReadyForMoreMediaData() const override;
    void videoLayerEnqueueSampleBuffer(const std::shared_ptr<SampleBuffer> &sampleBuffer) override;
    // Centres the window of the video view, makes it key and brings it to the front when it
    // is not visible yet.
    void showWindowForFirstFrame() override;
    // The parade panel is visible; its view shows the scope.
    bool rgbParadeIsShown() const override;
    void showRGBParadeImage(const Image &scope) override;

private:
    PreviewDisplayViews m_views;
    QPointer<SampleBufferDisplayLayer> m_videoLayer;
    // The layer made without a video view to own it.
    QPointer<SampleBufferDisplayLayer> m_ownLayer;
};
