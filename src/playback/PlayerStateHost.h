#pragma once

#include <QList>

class Filter;
class QObject;
class QString;
class QUrl;

// What following the player asks of the window besides the playback (whose window takes the
// timeline's cursor), its reload and the chain's editor's frame steps (the on-video
// rectangles): the project's loading the parked work completes, the timeline's selection and
// playhead, the wells of the effects, and the window's editing switch and alert.
class PlayerStateHost
{
public:
    // The window's medium came from its project file (the window's document's), which then
    // loads.
    virtual bool videoURLIsFromDocument() const = 0;
    virtual void loadProjectOfMedium() = 0;

    // The timeline's selected block and the fractions of it a trim being dragged holds, with
    // the playing lengths of the clips; `selectedBlock` is -1 without a timeline.
    struct TimelineSelection
    {
        QList<double> clipLengths;
        qsizetype selectedBlock = -1;
        double blockPercentStartTime = 0, blockPercentEndTime = 0;
    };
    virtual TimelineSelection timelineSelection() const = 0;
    virtual void updateTimelineView() = 0;
    // The timeline's and the ruler's playhead stand at `seconds`.
    virtual void setTimelinePlayheadTime(double seconds) = 0;

    // The well an effect holds (or, for an effect that keeps only the well's contents, the
    // well of its panel), and the effect's row taking the well's medium's name.
    virtual QObject *mediaWellOfFilter(Filter *filter) const = 0;
    virtual void updateFilterAssetNameForFilter(Filter *filter) = 0;

    // The editing controls' switch.
    virtual void setViewControlsEnabled(bool enabled) = 0;

protected:
    ~PlayerStateHost() = default;
};
