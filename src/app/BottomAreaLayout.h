#pragma once

#include <QObject>

class GLVideoController;
class QAbstractButton;
class QSlider;
class QWidget;

// The bottom area of a document window: either the editing rows (the effects' title bar,
// their time rows and a strip of thumbnails) or, laid over them, the timeline area with
// the height its vertical size slider chooses and the level meter while it is high
// enough; and the strip itself, the frames strip or the clip strip (arranging, or cutting
// and splitting). Every frame is set directly, none animated. Frames are measured from the
// bottom-left of the window's content view. Main thread only.
class BottomAreaLayout : public QObject
{
    Q_OBJECT

public:
    // The slider's unit of height, the least height of the preview and the least timeline
    // area that shows the meter.
    static constexpr double heightUnit = 325.0;
    static constexpr double leastVideoHeight = 100.0;
    static constexpr double meterThreshold = 400.0;

    BottomAreaLayout(GLVideoController &controller, QWidget *contentView, QObject *parent = nullptr);
    ~BottomAreaLayout() override;

    // The timeline button: shows (checked) or hides the timeline area.
    void addTimelineBackgroundViewFrom(QAbstractButton *sender);
    // The vertical size slider: the timeline area's height, the controls bar and the
    // preview above it (never under 100 points), the meter attached or detached.
    void updateTimelineViewVerticalSizeFrom(QSlider *sender);
    // The editor button: swaps the frames strip and the clip strip.
    void changeCompositionScrollViewFrom(QAbstractButton *sender);
    // The cut/split button: switches the clip strip between arranging and cutting and
    // splitting, and installs it.
    void changeCompositionScrollViewCutAndSplitFrom(QAbstractButton *sender);
    // "timelineViewShouldNeedsDisplay": the timeline's height, and a redraw while shown.
    void timelineViewShouldNeedsDisplay();

    // The timeline area's height for the slider's value (single precision, as the slider
    // keeps it).
    static double timelineAreaHeight(double sliderValue);
    // The vertical size slider's value as a fraction of the unit (the slider shows
    // hundredths, its "doubleValue" the exact value set last); 0 without a slider.
    static double timelineVerticalZoomValue(const QSlider *slider);
    static void setTimelineVerticalZoomValue(QSlider *slider, double value);

private:
    // The timeline's height: its rows, or the visible height of its scroll view.
    void updateTimelineHeight();
    void installStrip(QWidget *strip, bool aboveAll);

    GLVideoController &m_c;
    QWidget *m_contentView;
    bool m_controllerGone = false;
};
