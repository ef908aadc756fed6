#pragma once

class QAbstractButton;
class QObject;
class QSlider;
class QWidget;

// What the preview's comparison controls (PreviewComparisonControls) ask of the window: where
// they go, the window's outlets for them (null until made or set) and the actions they run.
// The window's controller implements it; a test implements it without a window.
class PreviewComparisonHost
{
public:
    // The bar the buttons go into, and the video view whose window owns the parade panel.
    virtual QWidget *videoControlsView() const = 0;
    virtual QWidget *videoView() const = 0;

    virtual QAbstractButton *originalPreviewButton() const = 0;
    virtual void setOriginalPreviewButton(QAbstractButton *button) = 0;
    virtual QAbstractButton *splitPreviewCheck() const = 0;
    virtual void setSplitPreviewCheck(QAbstractButton *button) = 0;
    virtual QAbstractButton *rgbParadeButton() const = 0;
    virtual void setRGBParadeButton(QAbstractButton *button) = 0;
    virtual QWidget *rgbParadePanel() const = 0;
    virtual void setRGBParadePanel(QWidget *view) = 0;
    virtual QWidget *rgbParadeView() const = 0;
    virtual void setRGBParadeView(QWidget *view) = 0;
    virtual QSlider *rgbParadeLightnessSlider() const = 0;
    virtual void setRGBParadeLightnessSlider(QSlider *slider) = 0;

    // The controls' actions: show-original, split, the parade panel, its lightness and reset.
    virtual void forceOriginalImageFrom(QAbstractButton *button) = 0;
    virtual void splitPreviewFrom(QAbstractButton *button) = 0;
    virtual void showRGBParadePanelFrom(QObject *sender) = 0;
    virtual void updateRGBParadeLightnessFrom(QSlider *slider) = 0;
    virtual void resetRGBParadeLightnessFrom(QObject *sender) = 0;

protected:
    ~PreviewComparisonHost() = default;
};
