#pragma once

#include <QList>

#include "model/MarkerRecord.h"

// The document's markers as the timeline and its ruler read them: sorted by time. The
// frames strip keeps them. Main thread only.
class TimelineMarkers
{
public:
    virtual ~TimelineMarkers();

    virtual QList<MarkerRecord> markersArray() const = 0;
};
