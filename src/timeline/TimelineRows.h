#pragma once

#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <utility>

#include "model/ChainLookup.h"

class Filter;

// Reading and writing the effect rows of the filter-times view ({"viewFilterTimes": [start,
// end] fractions of the composition, "viewFilterRef": the effect, "viewFilterInfo": a text
// about its medium}) for the timeline and its ruler.
namespace timelinerows {

inline const QString &timesKey()
{
    static const QString key = QStringLiteral("viewFilterTimes");
    return key;
}

// [start, end] of a row; [0, 0] for a row without times.
inline std::pair<double, double> fractionsOf(const QVariant &row)
{
    const QVariantList times = row.toMap().value(timesKey()).toList();
    return {times.value(0).toDouble(), times.value(1).toDouble()};
}

inline Filter *effectOf(const QVariant &row)
{
    return ChainLookup::filterOfRow(row.toMap());
}

inline QString infoOf(const QVariant &row)
{
    return row.toMap().value(QStringLiteral("viewFilterInfo")).toString();
}

// `row` with the range [start, end].
inline void setFractions(QVariant &row, double start, double end)
{
    QVariantMap map = row.toMap();
    map.insert(timesKey(), QVariantList{start, end});
    row = map;
}

} // namespace timelinerows
