#pragma once

#include <QObject>

class PlaybackEngine;
class QAbstractButton;
class QSlider;
struct WindowOutlets;

// Judging the result in a document window: the show-original button, the split check box
// and the parade button in the window's video controls bar, and the RGB parade's floating
// panel (scope view, lightness slider, reset button). It makes the controls the window has
// not made, connects them all to its actions (the connections live as long as it does), and
// its actions work on the window's playback engine and views. Main thread only.
class PreviewComparisonControls : public QObject
{
public:
    // `outlets`: the window's controls bar, video view, comparison controls and the masks',
    // paths' and tracking's option buttons; the controls made here are filed in it.
    PreviewComparisonControls(WindowOutlets &outlets, PlaybackEngine &playback);
    ~PreviewComparisonControls() override;

    // Makes the split-preview and show-original buttons, the parade button and the parade
    // panel (view, lightness slider from 0.25 to 4, reset button) for the outlets the window
    // has not made, and connects them to their actions. The window calls it once.
    void setupPreviewComparisonControls();

    // Split preview and show-original (their buttons' actions): each re-renders the held frame.
    void forceOriginalImageFrom(QAbstractButton *button);
    void splitPreviewFrom(QAbstractButton *button);
    // The RGB parade panel: placed at the window's bottom right and shown; the lightness
    // slider and its reset button.
    void showRGBParadePanelFrom(QObject *sender = nullptr);
    void updateRGBParadeLightnessFrom(QSlider *slider);
    void resetRGBParadeLightnessFrom(QObject *sender = nullptr);

private:
    WindowOutlets &m_outlets;
    PlaybackEngine &m_playback;
};
