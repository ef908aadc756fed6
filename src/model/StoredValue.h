#pragma once

#include <QPointF>
#include <QVariant>

#include <optional>

#include "platform/media/MediaTime.h"

// Single values as project and preset files keep them, and read back strictly: a file is
// outside input, so a value of another kind or shape reads as nothing.
//   number  a finite number of the archive's number kinds; a boolean or text is not one
//   point   [x, y], two such numbers
//   time    [seconds, timescale]; [NaN, 0] for a missing or invalid time. It reads as that
//           many seconds at that scale (the nearest unit); a scale of 0 is the invalid time.
namespace StoredValue {

std::optional<double> finiteNumber(const QVariant &value);

QVariant storedPoint(const QPointF &point);
std::optional<QPointF> point(const QVariant &stored);

QVariant storedTime(const MediaTime &time);
// Nothing for any other shape, a scale outside 0..2^31-1, or seconds that are not finite at
// a non-zero scale.
std::optional<MediaTime> time(const QVariant &stored);

} // namespace StoredValue
