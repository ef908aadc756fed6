/*
 * Turns keyframes into the maps a project file holds, and back. A save calls chainIndexes once and
 * hands the table to storedKeyFrame for its keyframes; a load passes each stored value to
 * keyFrame, which finds the effect through the caller's callback and returns null at the first
 * required field that fails. Both directions run the preset value entries through
 * sortValueEntriesByKey, so their order is the same in memory and on file.
 */
#include "store/ProjectStoredForms.h"

#include <QByteArray>

#include <algorithm>
#include <cmath>
#include <limits>

#include "model/ParameterSet.h"
#include "store/ProjectFile.h"
#include "platform/image/Filter.h"

namespace ProjectStoredForms {

bool sortValueEntriesByKey(QVariantList &entries)
{
    // The key is read out of each entry once and kept beside it, so that the comparisons need not
    // open the entry's map again.
    std::vector<std::pair<QString, QVariant>> items;
    items.reserve(size_t(entries.size()));
    for (const QVariant &entry : std::as_const(entries)) {
        QString key;
        QVariant value;
        ParameterSet::keyAndValue(entry.toMap(), key, value);
        items.emplace_back(key, entry);
    }
    const auto before = [](const auto &a, const auto &b) { return a.first.compare(b.first, Qt::CaseSensitive) < 0; };
    // Every keyframe's entries pass here at each load and save, and are nearly always in
    // order: rebuilding the list then would copy every keyframe's data for nothing.
    if (std::is_sorted(items.begin(), items.end(), before))
        return false;
    std::stable_sort(items.begin(), items.end(), before);
    entries.clear();
    for (auto &item : items)
        entries.append(std::move(item.second));
    return true;
}

ChainIndexes chainIndexes(const std::optional<QList<FilterEntryRef>> &allFilters)
{
    ChainIndexes indexes;
    if (!allFilters)
        return indexes;
    indexes.reserve(allFilters->size());
    for (qsizetype i = 0; i < allFilters->size(); ++i) {
        const FilterEntryRef &entry = allFilters->at(i);
        // An effect listed at places 1 and 4 is stored as 1. Entries without an effect are skipped
        // but still counted in i, so the index stays a place in allFilters.
        if (entry && entry->filterObject && !indexes.contains(entry->filterObject.get()))
            indexes.insert(entry->filterObject.get(), qint64(i));
    }
    return indexes;
}

QVariantMap storedKeyFrame(KeyFrame &keyFrame, const ChainIndexes &indexes)
{
    // The data is written back only when sorting changed the order, and a keyframe without preset
    // values does not gain an empty list.
    if (keyFrame.filterKeyFrameData.contains(ParameterSet::presetValues)) {
        QVariantList values = keyFrame.filterKeyFrameData.value(ParameterSet::presetValues).toList();
        if (sortValueEntriesByKey(values))
            keyFrame.filterKeyFrameData.insert(ParameterSet::presetValues, values);
    }
    // The effect is held weakly: one that is gone reads as null and is stored as not-found, like
    // an effect outside the chain.
    const Filter *effect = keyFrame.filterKeyFrameFilter.data();
    const qint64 index = effect ? indexes.value(effect, ParameterSet::notFound) : ParameterSet::notFound;
    const MediaTime &t = keyFrame.filterKeyFrameTime;
    return QVariantMap{
        {QStringLiteral("filterKeyFrameUpdated"), false},
        {QStringLiteral("filterKeyFramePreviousData"), QByteArray()},
        {QStringLiteral("filterKeyFrameTime"), t.isNumeric() ? t.seconds() : std::numeric_limits<double>::quiet_NaN()},
        {QStringLiteral("filterKeyFrameData"), keyFrame.filterKeyFrameData},
        {QStringLiteral("filterKeyFrameFilter"), index},
        {QStringLiteral("filterKeyFrameInterpolated"), keyFrame.filterKeyFrameInterpolated},
        {QStringLiteral("filterKeyFrameAngleDirection"), keyFrame.filterKeyFrameAngleDirection},
    };
}

std::shared_ptr<KeyFrame> keyFrame(const QVariant &stored,
                                   const std::function<FilterEntryRef(qint64)> &entryForIndex,
                                   int32_t timeScale, qint64 defaultAngleDirection)
{
    if (stored.typeId() != QMetaType::QVariantMap)
        return {};
    const QVariantMap map = stored.toMap();
    const std::optional<qint64> index = ParameterSet::index(map.value(QStringLiteral("filterKeyFrameFilter")));
    if (!index)
        return {};
    const FilterEntryRef entry = entryForIndex(*index);
    if (!entry || !entry->filterObject)
        return {};
    const std::optional<double> seconds =
        ProjectFile::finiteNumber(map.value(QStringLiteral("filterKeyFrameTime")));
    // A missing or non-finite time becomes the invalid time and is refused below together with
    // negative ones; this also drops the NaN that storedKeyFrame writes for a time that is not
    // numeric.
    const MediaTime t = seconds ? MediaTime::makeWithSeconds(*seconds, timeScale) : MediaTime::invalid();
    if (!t.isNumeric() || MediaTime::compare(t, MediaTime::zero()) < 0)
        return {};
    const std::optional<QVariantMap> data = ParameterSet::checkedSet(map.value(QStringLiteral("filterKeyFrameData")));
    if (!data)
        return {};

    auto k = std::make_shared<KeyFrame>();
    k->filterKeyFrameFilter = entry->filterObject.get();
    k->filterKeyFrameTime = t;
    k->filterKeyFrameData = *data;
    if (k->filterKeyFrameData.contains(ParameterSet::presetValues)) {
        QVariantList values = k->filterKeyFrameData.value(ParameterSet::presetValues).toList();
        if (sortValueEntriesByKey(values))
            k->filterKeyFrameData.insert(ParameterSet::presetValues, values);
    }
    const QVariant interpolated = map.value(QStringLiteral("filterKeyFrameInterpolated"));
    // The two fields from here on never cost the keyframe: a flag that is no number reads as
    // false.
    k->filterKeyFrameInterpolated = ParameterSet::number(interpolated).value_or(0.0) != 0.0;
    const std::optional<qint64> direction = ParameterSet::index(map.value(QStringLiteral("filterKeyFrameAngleDirection")));
    // Directions up to 1 are taken; a stored 2, or a value that is no index, falls back to the
    // caller's default.
    k->filterKeyFrameAngleDirection = direction && *direction <= 1 ? *direction : defaultAngleDirection;
    return k;
}

} // namespace ProjectStoredForms
