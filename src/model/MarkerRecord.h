#pragma once

#include <QString>

// One marker of a document: a time of the composition in seconds and the name the user gave
// it (empty when none). The frames strip keeps them sorted by time; the timeline and its
// ruler draw and snap to them.
//
// Stored, a marker is written with the keys "markerValue" and "markerName".
struct MarkerRecord
{
    double markerValue = 0;
    QString markerName;

    bool operator==(const MarkerRecord &) const = default;
};
