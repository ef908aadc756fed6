#pragma once

#include <QAbstractButton>
#include <QObject>
#include <QPointer>
#include <QSlider>
#include <QWidget>

class PlaybackEngine;

// The window's views the comparison controls work with (any may be absent): the video view
// (whose window the parade panel floats over) and the controls bar, the show-original
// button, the split check box, the parade button and the parade's panel, view and lightness
// slider, and the masks', paths' and tracking's option buttons, which a split preview
// disables.
struct PreviewComparisonViews
{
    QPointer<QWidget> videoView;
    QPointer<QWidget> videoControlsView;
    QPointer<QAbstractButton> originalPreviewButton;
    QPointer<QAbstractButton> splitPreviewCheck;
    QPointer<QAbstractButton> rgbParadeButton;
    QPointer<QWidget> rgbParadePanel;
    QPointer<QWidget> rgbParadeView;
    QPointer<QSlider> rgbParadeLightnessSlider;
    QPointer<QAbstractButton> maskOptionsButton;
    QPointer<QAbstractButton> pathOptionsButton;
    QPointer<QAbstractButton> trackingOptionsButton;
};

// Judging the result in a document window: the show-original button, the split check box
// and the parade button in the window's video controls bar, and the RGB parade's floating
// panel (scope view, lightness slider, reset button). It makes the controls the window has
// not made, connects them all to its actions (the connections live as long as it does), and
// its actions work on the window's playback engine and views. Main thread only.
class PreviewComparisonControls : public QObject
{
public:
    explicit PreviewComparisonControls(PlaybackEngine &playback);
    ~PreviewComparisonControls() override;

    // The window's views, which the actions work on.
    void setViews(const PreviewComparisonViews &views) { m_views = views; }
    // Makes the split-preview and show-original buttons, the parade button and the parade
    // panel (view, lightness slider from 0.25 to 4, reset button) that the views lack and
    // connects them to their actions; returns the views with the controls it made, which the
    // window files among its own. The window calls it once.
    const PreviewComparisonViews &setupPreviewComparisonControls();

    // Split preview and show-original (their buttons' actions): each re-renders the held frame.
    void forceOriginalImageFrom(QAbstractButton *button);
    void splitPreviewFrom(QAbstractButton *button);
    // The RGB parade panel: placed at the window's bottom right and shown; the lightness
    // slider and its reset button.
    void showRGBParadePanelFrom(QObject *sender = nullptr);
    void updateRGBParadeLightnessFrom(QSlider *slider);
    void resetRGBParadeLightnessFrom(QObject *sender = nullptr);

private:
    PreviewComparisonViews m_views;
    PlaybackEngine &m_playback;
};
