#pragma once

#include <QList>

#include "model/MarkerRecord.h"

class UndoManager;

// The document's markers as the timeline and its ruler read them: sorted by time. The
// frames strip keeps them. Main thread only.
class TimelineMarkers
{
public:
    virtual ~TimelineMarkers();

    virtual QList<MarkerRecord> markersArray() const = 0;
    // The timeline's marker commands: removal of marker `index` with undo and redo on the
    // same marker, the naming popover for it, a marker at the player's time.
    virtual bool removeMarkerWithUndo(qsizetype index, UndoManager *undo) = 0;
    virtual void renameMarkerAt(qsizetype index) = 0;
    virtual void addPlayerTimeMarker() = 0;
};
