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

    // The cut/split range (fractions 0 to 1 of the clip `lastCutSplitBlock`) and whether one
    // is shown; the effect selected on the timeline.
    double cutSplitStart() const { return m_cutSplitStart; }
    void setCutSplitStart(double fraction) { m_cutSplitStart = fraction; }
    double cutSplitEnd() const { return m_cutSplitEnd; }
    void setCutSplitEnd(double fraction) { m_cutSplitEnd = fraction; }
    qsizetype lastCutSplitBlock() const { return m_lastCutSplitBlock; }
    void setLastCutSplitBlock(qsizetype index) { m_lastCutSplitBlock = index; }
    qsizetype indexOfSelectedFilter() const { return m_indexOfSelectedFilter; }
    void setIndexOfSelectedFilter(qsizetype index) { m_indexOfSelectedFilter = index; }
    bool isCutSplit() const { return m_isCutSplit; }
    void setIsCutSplit(bool cutSplit) { m_isCutSplit = cutSplit; }
    // The height of one row and the offset of the rows.
    double frameHeight() const { return m_frameHeight; }
    void setFrameHeight(double height) { m_frameHeight = height; }
    double frameHoffset() const { return m_frameHoffset; }
    void setFrameHoffset(double offset) { m_frameHoffset = offset; }
    TimelineTimesView *timelineTimesView() const;
    void setTimelineTimesView(TimelineTimesView *view);

    // The selected clip and, while one of its ends is dragged, the dragged range as
    // fractions 0 to 1 of the clip.
    qsizetype currentSelectedBlock() const { return m_currentSelectedBlock; }
    void setCurrentSelectedBlock(qsizetype index) { m_currentSelectedBlock = index; }
    double blockPercentStartTime() const { return m_blockPercentStartTime; }
    void setBlockPercentStartTime(double fraction) { m_blockPercentStartTime = fraction; }
    double blockPercentEndTime() const { return m_blockPercentEndTime; }
    void setBlockPercentEndTime(double fraction) { m_blockPercentEndTime = fraction; }
    // Seconds the timeline's width shows; a mouse button is held over the timeline.
    double timelineDuration() const { return m_timelineDuration; }
    void setTimelineDuration(double seconds) { m_timelineDuration = seconds; }
    bool isMouseDown() const { return m_isMouseDown; }
    void setIsMouseDown(bool down) { m_isMouseDown = down; }

    // Values drawn: the playhead's time (seconds), the times of the hover seeks, the zoom.
    double currentTimelineTime() const { return m_currentTimelineTime; }
    double mouseMovedLastSeekTime() const { return m_mouseMovedLastSeekTime; }
    double mouseMovedTempLastSeekTime() const { return m_mouseMovedTempLastSeekTime; }
    double zoomValue() const { return m_zoomValue; }
    virtual void setCurrentTimelineTime(double seconds) { m_currentTimelineTime = seconds; }
    virtual void setMouseMovedLastSeekTime(double seconds) { m_mouseMovedLastSeekTime = seconds; }
    virtual void setMouseMovedTempLastSeekTime(double seconds) { m_mouseMovedTempLastSeekTime = seconds; }
    virtual void setZoomValue(double value) { m_zoomValue = value; }

    virtual double calculateTotalHeight() const { return 0.0; }
    // Whether the timeline's duplicate commands act; until it edits clips the document's
    // duplicate commands stay disabled in timeline mode.
    virtual bool canDuplicateClips() const { return false; }
    virtual void addDuplicateVideoFrom(QObject *) {}
    virtual void addDuplicateVideoWithCurrentTrimFrom(QObject *) {}
    virtual void timelineCutVideoFromMenu(QObject *) {}
    virtual void timelineSplitVideoFromMenu(QObject *) {}
    virtual void addFilterParametersToCurrentKeyFrameFrom(QObject *) {}

private:
    double m_cutSplitStart = 0.0;
    double m_cutSplitEnd = 1.0;
    qsizetype m_lastCutSplitBlock = NotFound;
    qsizetype m_indexOfSelectedFilter = NotFound;
    bool m_isCutSplit = false;
    double m_frameHeight = 60.0;
    double m_frameHoffset = 20.0;
    QPointer<TimelineTimesView> m_timelineTimesView;
    qsizetype m_currentSelectedBlock = NotFound;
    double m_blockPercentStartTime = 0.0;
    double m_blockPercentEndTime = 1.0;
    double m_timelineDuration = 0.0;
    bool m_isMouseDown = false;
    double m_currentTimelineTime = 0.0;
    double m_mouseMovedLastSeekTime = 0.0;
    double m_mouseMovedTempLastSeekTime = 0.0;
    double m_zoomValue = 1.0;
};
