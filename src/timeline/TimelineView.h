#pragma once

#include <QPointer>
#include <QWidget>

class TimelineTimesView;

// The timeline of one window, as far as the document window and its playback controller
// use it: the cut/split range, the selected effect and clip, its height rule, the values
// it draws (playhead, hover seeks, zoom) and the commands the menus forward. The timeline
// subsystem draws it; until then the values are only stored.
class TimelineView : public QWidget
{
    Q_OBJECT

public:
    explicit TimelineView(QWidget *parent = nullptr) : QWidget(parent) {}

    static constexpr qsizetype NotFound = -1;

    double cutSplitStart = 0.0;
    double cutSplitEnd = 1.0;
    qsizetype lastCutSplitBlock = NotFound;
    qsizetype indexOfSelectedFilter = NotFound;
    bool isCutSplit = false;
    double frameHeight = 60.0;
    double frameHoffset = 20.0;
    QPointer<TimelineTimesView> timelineTimesView;

    // The selected clip and, while one of its ends is dragged, the dragged range as
    // fractions 0 to 1 of the clip.
    qsizetype currentSelectedBlock = NotFound;
    double blockPercentStartTime = 0.0;
    double blockPercentEndTime = 1.0;
    // Seconds the timeline's width shows; a mouse button is held over the timeline.
    double timelineDuration = 0.0;
    bool isMouseDown = false;

    // Values drawn: the playhead's time (seconds), the times of the hover seeks, the zoom.
    double currentTimelineTime = 0.0;
    double mouseMovedLastSeekTime = 0.0;
    double mouseMovedTempLastSeekTime = 0.0;
    double zoomValue = 1.0;
    virtual void setCurrentTimelineTime(double seconds) { currentTimelineTime = seconds; }
    virtual void setMouseMovedLastSeekTime(double seconds) { mouseMovedLastSeekTime = seconds; }
    virtual void setMouseMovedTempLastSeekTime(double seconds) { mouseMovedTempLastSeekTime = seconds; }
    virtual void setZoomValue(double value) { zoomValue = value; }

    virtual double calculateTotalHeight() const { return 0.0; }
    virtual void addDuplicateVideoFrom(QObject *) {}
    virtual void addDuplicateVideoWithCurrentTrimFrom(QObject *) {}
    virtual void timelineCutVideoFromMenu(QObject *) {}
    virtual void timelineSplitVideoFromMenu(QObject *) {}
    virtual void addFilterParametersToCurrentKeyFrameFrom(QObject *) {}
};
