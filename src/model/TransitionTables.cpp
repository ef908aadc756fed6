/*
 * Converts the entries into parallel lists, built anew on each call in one pass that skips
 * nothing, and looks an entry up by time directly.
 */
#include "model/TransitionTables.h"

#include <QVariantMap>

QVariantList TransitionTables::transitionTimeRanges() const
{
    QVariantList list;
    for (const TransitionTableEntry &entry : entries)
        list.append(QVariant::fromValue(entry.timeRange));
    return list;
}

QVariantList TransitionTables::transitionTypes() const
{
    QVariantList list;
    for (const TransitionTableEntry &entry : entries)
        list.append(QVariant::fromValue(entry.type));
    return list;
}

QVariantList TransitionTables::transitionValues() const
{
    QVariantList list;
    // The variant holds the weak pointer itself, so a reader must lock it and expect null once the
    // clip is gone.
    for (const TransitionTableEntry &entry : entries)
        list.append(QVariant::fromValue(entry.clip));
    return list;
}

QVariantList TransitionTables::transitionInfo() const
{
    QVariantList list;
    for (const TransitionTableEntry &entry : entries)
        list.append(QVariantMap{{QStringLiteral("frameTransition"), entry.frameTransition}});
    return list;
}

// Scans in entry order, so where ranges overlap a clip's transition wins over its fade-out. The
// pointer leads into the vector, so the caller must keep these tables alive while using it.
const TransitionTableEntry *TransitionTables::entryAtTime(const MediaTime &time) const
{
    for (const TransitionTableEntry &entry : entries) {
        if (entry.timeRange.containsTime(time))
            return &entry;
    }
    return nullptr;
}
