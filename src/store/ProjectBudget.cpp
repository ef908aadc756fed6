#include "store/ProjectBudget.h"

#include <QCoreApplication>
#include <QLocale>

#include <algorithm>
#include <vector>

#include "model/EffectTraits.h"
#include "model/ParameterSet.h"
#include "platform/foundation/KeyedArchiver.h"

namespace projectbudget {

QString tr(const char *text)
{
    return QCoreApplication::translate("ProjectBudget", text);
}

// A key a save always writes in a record, with the values of what it writes there.
struct Written
{
    const char *key;
    quint64 values;
};

// What a save writes at the root: the settings, the view state, the main clip's keys and
// the lists (empty ones hold one value).
constexpr Written rootKeys[] = {
    {"fileURL", 1}, {"preferencesWantsCustomSettings", 1}, {"preferencesFPS", 1}, {"preferencesWidth", 1},
    {"preferecensHeight", 1}, {"preferencesColor", 4}, {"preferencesColorSpace", 1},
    {"preferencesPreviewMaxSize", 1}, {"timelineMouseMoved", 1}, {"globalTrimStart", 1},
    {"globalTrimDuration", 1}, {"globalVolume", 1}, {"globalCurrentTime", 1}, {"globalVideoRate", 1},
    {"globalMarkers", 1}, {"globalTimelineZoom", 1}, {"globalPaths", 1}, {"globalFilterKeyFrames", 1},
    {"globalMasks", 1}, {"globalIndexOfMainTrack", 1}, {"globalMainTrackStart", 1}, {"globalMainTrackEnd", 1},
    {"globalMainTrackScaleFactor", 1}, {"globalMainTrackTransitionStart", 1}, {"globalMainTrackTransitionEnd", 1},
    {"globalMainTrackTransitionFadeIn", 1}, {"globalMainTrackTransitionFadeOut", 1},
    {"globalMainTrackTransitionType", 1}, {"globalMainTrackFadeInType", 1}, {"globalMainTrackFadeOutType", 1},
    {"globalMainTrackCurrentStart", 1}, {"globalMainTrackCurrentDuration", 1}, {"globalMainTrackIsReversed", 1},
    {"globalMainTrackCustomName", 1}, {"globalMainTrackReversedBookmark", 1}, {"globalVideoArray", 1},
    {"presetFilters", 1}, {"presetFilterParameters", 1}, {"presetValues", 1}, {"globalVideoThumbnail", 1},
};
constexpr Written clipKeys[] = {
    {"parameterVideoBookmark", 1}, {"parameterVideoStart", 1}, {"parameterVideoEnd", 1},
    {"parameterVideoScaleFactor", 1}, {"parameterVideoTransitionStartDuration", 1},
    {"parameterVideoTransitionEndDuration", 1}, {"parameterVideoTransitionFadeIn", 1},
    {"parameterVideoTransitionFadeOut", 1}, {"parameterVideoTransitionType", 1}, {"parameterVideoFadeInType", 1},
    {"parameterVideoFadeOutType", 1}, {"parameterVideoCurrentStart", 1}, {"parameterVideoCurrentDuration", 1},
    {"parameterVideoTransform", 7}, {"parameterVideoOriginalName", 1}, {"parameterVideoName", 1},
    {"parameterVideoCustomName", 1}, {"parameterVideoIsBlackFrames", 1}, {"parameterVideoIsReversed", 1},
    {"parameterVideoReversedBookmark", 1},
};
// A keyframe's data is written as it was read (a keyframe without data is not loaded).
constexpr Written keyFrameKeys[] = {
    {"filterKeyFrameUpdated", 1},  {"filterKeyFramePreviousData", 1},   {"filterKeyFrameTime", 1},
    {"filterKeyFrameFilter", 1},   {"filterKeyFrameInterpolated", 1},   {"filterKeyFrameAngleDirection", 1},
};
// Paths: their points and times as read, a missing list as an empty one, and the proposed
// time as a pair. Masks besides: every setting. Submasks: points and times as read, the
// proposed time as one boxed time, and every setting.
constexpr Written pathKeys[] = {{"pathPercentPoints", 1}, {"pathTimes", 1}, {"pathProposedTime", 3}};
constexpr Written maskKeys[] = {{"pathPercentPoints", 1}, {"pathTimes", 1}, {"pathProposedTime", 3},
                                {"maskType", 1}, {"maskSmoothing", 1}, {"maskBrushSize", 1},
                                {"maskClipType", 1}, {"maskClipXPercent", 1}, {"maskClipYPercent", 1},
                                {"maskClipAngle", 1}, {"maskIsEraser", 1}};
constexpr Written submaskKeys[] = {{"pathPercentPoints", 1}, {"pathTimes", 1}, {"pathProposedTime", 1},
                                   {"maskType", 1}, {"maskSmoothing", 1}, {"maskBrushSize", 1},
                                   {"maskClipType", 1}, {"maskClipXPercent", 1}, {"maskClipYPercent", 1},
                                   {"maskClipAngle", 1}, {"maskIsEraser", 1}};
constexpr Written markerKeys[] = {{"markerName", 1}};

using Keys = std::vector<std::pair<QString, quint64>>;

// The keys of a table as strings.
template<size_t N>
Keys keysOf(const Written (&keys)[N])
{
    Keys made;
    for (const Written &written : keys)
        made.emplace_back(QString::fromLatin1(written.key), written.values);
    return made;
}

// What a save writes at most beyond `record`'s own values for the keys of `keys`: the key and
// its value when it is missing, the difference when the record holds a smaller value.
quint64 missing(const QVariantMap &record, const Keys &keys, KeyedArchiver::ValueCounter &counter)
{
    quint64 more = 0;
    for (const auto &[key, values] : keys) {
        const auto found = record.constFind(key);
        if (found == record.cend())
            more += 1 + values;
        else if (values > 1)
            more += values - std::min(values, counter.count(found.value()));
    }
    return more;
}

QVariantList listOrEmpty(const QVariant &value)
{
    return value.typeId() == QMetaType::QVariantList ? value.toList() : QVariantList();
}

// The records of a list of records: `perRecord` for each dictionary of the list at `key`.
template<typename PerRecord>
void eachRecord(const QVariantMap &project, const QString &key, PerRecord perRecord)
{
    for (const QVariant &item : listOrEmpty(project.value(key))) {
        if (item.typeId() == QMetaType::QVariantMap)
            perRecord(*static_cast<const QVariantMap *>(item.constData()));
    }
}

} // namespace projectbudget

namespace ProjectBudget {

quint64 savedValues(const QVariantMap &project, quint64 values)
{
    using namespace projectbudget;
    namespace ps = ParameterSet;
    KeyedArchiver::ValueCounter counter;
    // The tables' keys as strings, made once.
    static const Keys root = keysOf(rootKeys), clip = keysOf(clipKeys), keyFrame = keysOf(keyFrameKeys),
                      path = keysOf(pathKeys), mask = keysOf(maskKeys), submask = keysOf(submaskKeys),
                      marker = keysOf(markerKeys);
    quint64 saved = values + missing(project, root, counter);
    const auto records = [&](const char *key, const Keys &keys) {
        eachRecord(project, QString::fromLatin1(key), [&](const QVariantMap &record) { saved += missing(record, keys, counter); });
    };
    records("globalVideoArray", clip);
    records("globalFilterKeyFrames", keyFrame);
    records("globalPaths", path);
    records("globalMasks", mask);
    eachRecord(project, QStringLiteral("globalMasks"), [&](const QVariantMap &record) {
        for (const QVariant &item : listOrEmpty(record.value(QStringLiteral("maskSubmasks")))) {
            if (item.typeId() == QMetaType::QVariantMap)
                saved += missing(*static_cast<const QVariantMap *>(item.constData()), submask, counter);
        }
    });
    records("globalMarkers", marker);

    // Effects: a known effect's dictionaries and value entries are written anew from its
    // panel (at most savedValuesPerEffect), an unknown one's as read. Each name takes one
    // set index, a companion pair's two; what the file holds for an index is counted to the
    // name it belongs to.
    std::vector<qsizetype> nameOfIndex;
    const QVariantList names = listOrEmpty(project.value(ps::presetFilters));
    for (qsizetype n = 0; n < names.size(); ++n) {
        const bool pair = EffectTraits::ofExactClass(names.at(n).toString()).has(EffectTraits::CompanionMain);
        nameOfIndex.insert(nameOfIndex.end(), pair ? 2 : 1, n);
    }
    std::vector<quint64> section(size_t(names.size()), 0);
    const auto sections = [&](const QString &listKey, const QString &indexKey) {
        for (const QVariant &item : listOrEmpty(project.value(listKey))) {
            const std::optional<qint64> i = ps::index(item.toMap().value(indexKey));
            if (i && quint64(*i) < nameOfIndex.size())
                section[size_t(nameOfIndex[size_t(*i)])] += counter.count(item);
        }
    };
    sections(ps::presetFilterParameters, ps::parameterFilterIndex);
    sections(ps::presetValues, ps::presetFilterIndex);
    for (const quint64 read : section)
        saved += savedValuesPerEffect - std::min(savedValuesPerEffect, read);
    return std::min(saved, KeyedArchiver::maximumExpandedValues + 1);
}

QString additionRefusal(qsizetype effects, qsizetype maskEffects, qsizetype masks, const QStringList &names)
{
    using namespace projectbudget;
    const QLocale locale;
    const qsizetype after = effects + names.size();
    if (after > maximumEffects)
        return tr("The chain would hold %1 effects; a project can hold %2.")
            .arg(locale.toString(after), locale.toString(maximumEffects));
    // Each mask effect added may bring its mask along, and every masks menu lists them all.
    qsizetype addedMaskEffects = 0;
    for (const QString &name : names)
        addedMaskEffects += EffectTraits::ofExactClass(name).has(EffectTraits::WritesMask) ? 1 : 0;
    const qsizetype menus = maskEffects + addedMaskEffects, items = masks + addedMaskEffects + 1;
    if (addedMaskEffects > 0 && items > maximumMaskMenuItems / menus)
        return tr("The chain's %1 mask effects would each list %2 masks; a project can list %3 in all.")
            .arg(locale.toString(menus), locale.toString(items - 1), locale.toString(maximumMaskMenuItems));
    return {};
}

QString refusal(const QVariantMap &project, quint64 values)
{
    using namespace projectbudget;
    const QLocale locale;
    const qsizetype effects = listOrEmpty(project.value(ParameterSet::presetFilters)).size();
    if (effects > maximumEffects)
        return tr("It holds %1 effects; a project can hold %2.")
            .arg(locale.toString(effects), locale.toString(maximumEffects));
    const qsizetype clips = listOrEmpty(project.value(QStringLiteral("globalVideoArray"))).size();
    if (clips > maximumClips)
        return tr("It holds %1 clips; a project can hold %2.").arg(locale.toString(clips), locale.toString(maximumClips));
    qsizetype maskEffects = 0;
    for (const QVariant &name : listOrEmpty(project.value(ParameterSet::presetFilters)))
        maskEffects += EffectTraits::ofExactClass(name.toString()).has(EffectTraits::WritesMask) ? 1 : 0;
    const qsizetype masks = listOrEmpty(project.value(QStringLiteral("globalMasks"))).size();
    if (maskEffects > 0 && masks + 1 > maximumMaskMenuItems / maskEffects)
        return tr("Its %1 mask effects would each list its %2 masks; a project can list %3 in all.")
            .arg(locale.toString(maskEffects), locale.toString(masks), locale.toString(maximumMaskMenuItems));
    if (savedValues(project, values) > maximumSavedValues)
        return tr("It is too large to be saved again: a project can hold %1 values.")
            .arg(locale.toString(maximumSavedValues));
    return {};
}

} // namespace ProjectBudget
