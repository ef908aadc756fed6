#pragma once

#include "panels/PreviewComparisonControls.h"
#include "panels/PreviewComparisonHost.h"

class GLVideoController;

// Judging the result in a document window: the split preview and the show-original toggle,
// and the RGB parade scope in its floating panel. The comparison controls
// (panels/PreviewComparisonControls) are made over the window's outlets and send their
// actions here, where they act on the window's playback engine and views. Main thread only.
class WindowPreviewComparison final : public PreviewComparisonHost
{
public:
    explicit WindowPreviewComparison(GLVideoController &window);

    PreviewComparisonControls &controls() { return m_controls; }

    QWidget *videoControlsView() const override;
    QWidget *videoView() const override;
    QAbstractButton *originalPreviewButton() const override;
    void setOriginalPreviewButton(QAbstractButton *button) override;
    QAbstractButton *splitPreviewCheck() const override;
    void setSplitPreviewCheck(QAbstractButton *button) override;
    QAbstractButton *rgbParadeButton() const override;
    void setRGBParadeButton(QAbstractButton *button) override;
    QWidget *rgbParadePanel() const override;
    void setRGBParadePanel(QWidget *view) override;
    QWidget *rgbParadeView() const override;
    void setRGBParadeView(QWidget *view) override;
    QSlider *rgbParadeLightnessSlider() const override;
    void setRGBParadeLightnessSlider(QSlider *slider) override;

    // Split preview and show-original (their buttons' actions): each re-renders the held frame.
    void forceOriginalImageFrom(QAbstractButton *button) override;
    void splitPreviewFrom(QAbstractButton *button) override;
    // The RGB parade panel: placed at the window's bottom right and shown; the lightness
    // slider and its reset button.
    void showRGBParadePanelFrom(QObject *sender = nullptr) override;
    void updateRGBParadeLightnessFrom(QSlider *slider) override;
    void resetRGBParadeLightnessFrom(QObject *sender = nullptr) override;

private:
    GLVideoController &m_window;
    PreviewComparisonControls m_controls;
};
