#pragma once

#include <QObject>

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
};
