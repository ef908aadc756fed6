#pragma once

#include <QList>

#include "model/MarkerRecord.h"

// The document's markers as the timeline, its ruler and the clips read them: sorted by time.
// The frames strip keeps them. Main thread only.
class TimelineMarkers
{
public:
    virtual ~TimelineMarkers() = default;

    virtual QList<MarkerRecord> markersArray() const = 0;
    // The timeline's marker commands: removal of marker `index` with undo and redo on the
    // same marker, the naming popover for it, a marker at the player's time.
    virtual bool removeMarkerWithUndo(qsizetype index) = 0;
    virtual void renameMarkerAt(qsizetype index) = 0;
    virtual void addPlayerTimeMarker() = 0;
    // The name commit of the naming popover: the marker it names keeps its time and takes
    // `name`, and the strip and the timeline show it. False when it names none.
    virtual bool renameSelectedMarker(const QString &name) = 0;
};
