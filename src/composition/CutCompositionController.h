#pragma once

#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>
#include <utility>

class Filter;
class QLineEdit;
class QWidget;
class TimelineView;

// The cut editor of one window, as far as the document window uses it.
class CutCompositionController : public QObject
{
    Q_OBJECT

public:
    explicit CutCompositionController(QObject *parent = nullptr) : QObject(parent) {}

    // Splits the clip the timeline names (its lastCutSplitBlock) at its cutSplitEnd.
    virtual void splitVideoTimeline(TimelineView *) {}
    virtual void clearForegroundLayerOwner() {}
    // Slides the editor's time fields in.
    virtual void updateLayerTime(QObject *) {}
    // Cut and split of the clip the editor shows, by its marks.
    virtual void cutVideo(QObject *) {}
    virtual void splitVideo(QObject *) {}
    // The marked range of the clip the editor shows, in source seconds; none when empty.
    virtual std::optional<std::pair<double, double>> getStartAndEndTimeVideo() { return std::nullopt; }

    // The editor's strip ("currentPercentTime": the position chosen on it, 0 to 1;
    // "moveStartPath": the start handle is the one being moved) and its two time fields.
    QPointer<QWidget> imageBrowserView;
    QPointer<QLineEdit> cutSplitStartTextField, cutSplitEndTextField;
    // The strip shows the frames of the current effect's own video, not a clip's.
    bool videoFramesRelativeToFilter = false;
    std::weak_ptr<Filter> currentFilter;
};
