// The chain's editor, time ranges: fractions of the composition become media times of an
// effect's chain entry and of the time-driven effects themselves; ranges follow rebuilds of
// the composition; effects reading a video of their own re-open their readers after seeks.

#include "chain/ChainEditor.h"

#include <QDebug>
#include <QFileInfo>
#include <QWidget>

#include <algorithm>
#include <cmath>

#include "playback/ChainPlayback.h"
#include "model/PlaybackClock.h"
#include "model/ChainLookup.h"
#include "model/EffectChain.h"
#include "model/EffectTraits.h"
#include "model/capabilities/AnimationTimeFilter.h"
#include "model/capabilities/CompositionMediaFilter.h"
#include "model/capabilities/FilterMediaWell.h"
#include "model/capabilities/MediaAssetFilter.h"
#include "model/capabilities/MediaWellFilter.h"
#include "model/capabilities/VideoReaderFilter.h"
#include "platform/foundation/UndoManager.h"
#include "platform/image/Filter.h"
#include "platform/media/MediaTime.h"
#include "timeline/FilterTimesView.h"
#include "timeline/TimelineView.h"

namespace chaineditortimeranges {

const QString rowFilterKey = QStringLiteral("viewFilterRef");
const QString rowTimesKey = QStringLiteral("viewFilterTimes");
const QString rowInfoKey = QStringLiteral("viewFilterInfo");

// The two fractions of a row, both finite; none otherwise.
std::optional<std::pair<double, double>> rowFractions(const QVariantMap &row)
{
    const QVariantList times = row.value(rowTimesKey).toList();
    if (times.size() < 2)
        return std::nullopt;
    bool ok0 = false, ok1 = false;
    const double f0 = times.at(0).toDouble(&ok0), f1 = times.at(1).toDouble(&ok1);
    if (!ok0 || !ok1 || !std::isfinite(f0) || !std::isfinite(f1))
        return std::nullopt;
    return std::make_pair(f0, f1);
}

// Hands the range to a time-driven effect: one that takes the frame time as a media time or in
// seconds.
bool setAnimationRange(Filter *filter, const MediaTime &start, const MediaTime &end)
{
    if (!EffectTraits::has(filter, EffectTraits::TakesMediaTime)
        && !EffectTraits::has(filter, EffectTraits::TakesSeconds))
        return false;
    if (auto *timed = dynamic_cast<AnimationTimeFilter *>(filter)) {
        timed->setAnimationStart(start);
        timed->setAnimationEnd(end);
    }
    return true;
}

// Whether the medium the effect plays in the composition is loaded: its own (a second video,
// a music file), or the window's, which the soundtrack and equaliser effects play again.
bool hasLoadedMedium(Filter *filter)
{
    if (auto *media = dynamic_cast<MediaAssetFilter *>(filter))
        return media->hasPlayerAsset();
    auto *composed = dynamic_cast<CompositionMediaFilter *>(filter);
    return composed && composed->playerAsset();
}

// The name of an effect's medium for an undo record: its loaded medium's file, else the
// picture in its well for the two video classes, else empty.
QString mediaNameForUndo(Filter *filter)
{
    if (!EffectTraits::has(filter, EffectTraits::WritesTimeRange))
        return {};
    if (auto *media = dynamic_cast<MediaAssetFilter *>(filter)) {
        const QUrl url = media->playerAssetURL();
        if (media->hasPlayerAsset() && !url.isEmpty())
            return QFileInfo(url.path()).fileName();
    }
    if (EffectTraits::has(filter, EffectTraits::ReadsOwnVideo)) {
        auto *owner = dynamic_cast<MediaWellFilter *>(filter);
        auto *well = owner ? dynamic_cast<FilterMediaWell *>(owner->imageView()) : nullptr;
        if (well && well->mediaType() == 0 && !well->mediaURL().isEmpty())
            return QFileInfo(well->mediaURL().path()).fileName();
    }
    return {};
}

} // namespace chaineditortimeranges

MediaTime ChainEditor::filterMediaTime(double seconds) const
{
    return MediaTime::makeWithSeconds(seconds, m_clock.videoTimeScale() > 0 ? m_clock.videoTimeScale() : 600);
}

MediaTime ChainEditor::filterTimeNow() const
{
    return filterMediaTime(m_clock.currentTime() + m_clock.compositionStartTime());
}

void ChainEditor::setFilterTimesRowFractions(Filter *filter, double start, double end)
{
    using namespace chaineditortimeranges;
    if (!m_views.filterTimesView)
        return;
    for (QVariant &item : m_views.filterTimesView->filterObjects) {
        QVariantMap row = item.toMap();
        if (ChainLookup::filterOfRow(row) != filter)
            continue;
        row.insert(rowTimesKey, QVariantList{start, end});
        item = row;
    }
    m_views.filterTimesView->update();
}

// Step 1 of every range edit; false when the effect is not in the chain or nothing can be
// converted (no composition duration, fractions that are not numbers).
bool ChainEditor::applyFilterTimeRange(Filter *filter, double f0, double f1)
{
    using namespace chaineditortimeranges;
    const FilterEntryRef entry = m_chain.entryOf(filter);
    const double d = m_clock.assetDuration();
    if (!entry || !(d > 0) || !std::isfinite(d) || !std::isfinite(f0) || !std::isfinite(f1))
        return false;
    const MediaTime start = filterMediaTime(d * f0);
    const MediaTime end = filterMediaTime(d * f1);
    // The range and the effect's animation change together: the chain's observers hear of
    // them once both have.
    const EffectChain::ChangeBatch batch(m_chain);
    m_chain.setEntryTimeRange(entry, start, end);

    bool reloaded = false;
    if (setAnimationRange(filter, start, end)
        && EffectTraits::has(filter, EffectTraits::CarriesMedia) && hasLoadedMedium(filter)) {
        m_playback.reloadPlayerViewWithStartTime(m_clock.compositionStartTime(), filter, false);
        reloaded = true;
    }
    if (!m_clock.playerCurrentTimeRecord().timeLocked && !reloaded)
        updateCompositingRectForFilter(filter, start, end);
    return true;
}

void ChainEditor::updateVideoFilterTimeFrom(const QVariantMap &row)
{
    using namespace chaineditortimeranges;
    UndoManager *undo = m_undoManager;
    const bool undoing = undo && (undo->isUndoing() || undo->isRedoing());
    if (undoing) {
        editPlayerTimeRecord(m_clock, [&](PlayerTimeRecord &record) { record.timeIsValid = false; });
        FilterTimesView *rows = m_views.filterTimesView;
        if (rows && rows->popover && rows->popover->isVisible())
            rows->popover->close();
    }
    Filter *filter = ChainLookup::filterOfRow(row);
    const FilterEntryRef entry = m_chain.entryOf(filter);
    const auto fractions = rowFractions(row);
    const double d = m_clock.assetDuration();
    // An effect that is not in the chain, or a range that cannot be converted, changes
    // nothing and leaves no undo step.
    if (!entry || !fractions || !(d > 0) || !std::isfinite(d))
        return;

    double old0 = 0, old1 = 1;
    if (entry->filterTime.size() >= 2) {
        old0 = entry->filterTime.at(0).seconds() / d;
        old1 = entry->filterTime.at(1).seconds() / d;
        if (!std::isfinite(old0) || !std::isfinite(old1))
            old0 = 0, old1 = 1;
    }
    applyFilterTimeRange(filter, fractions->first, fractions->second);

    if (undo) {
        const QVariantMap record{{rowFilterKey, QVariant::fromValue(QPointer<Filter>(filter))},
                                 {rowTimesKey, QVariantList{old0, old1}},
                                 {rowInfoKey, mediaNameForUndo(filter)}};
        undo->registerUndoWithTarget(
            &m_owner, [this](const QVariant &object) { updateVideoFilterTimeFrom(object.toMap()); }, record);
    }
    if (undoing) {
        setFilterTimesRowFractions(filter, fractions->first, fractions->second);
        if (m_views.timelineView)
            m_views.timelineView->update();
    }
}

void ChainEditor::updateVideoFilterTimeFromTimePopover(const QVariantMap &row)
{
    using namespace chaineditortimeranges;
    if (const auto fractions = rowFractions(row))
        applyFilterTimeRange(ChainLookup::filterOfRow(row), fractions->first, fractions->second);
}

void ChainEditor::updateVideoFilterTimesWithFilterTimes(const QVariantList &pairs)
{
    using namespace chaineditortimeranges;
    if (!m_views.filterTimesView || pairs.size() != m_views.filterTimesView->filterObjects.size())
        return;
    for (qsizetype i = 0; i < pairs.size(); ++i) {
        const QVariantList pair = pairs.at(i).toList();
        bool ok0 = false, ok1 = false;
        double f0 = pair.value(0).toDouble(&ok0), f1 = pair.value(1).toDouble(&ok1);
        // Stored fractions come from files: a pair that is not two numbers changes nothing,
        // the others are kept to the composition.
        if (pair.size() < 2 || !ok0 || !ok1 || !std::isfinite(f0) || !std::isfinite(f1))
            continue;
        f0 = std::clamp(f0, 0.0, 1.0);
        f1 = std::clamp(f1, 0.0, 1.0);
        if (i >= m_views.filterTimesView->filterObjects.size())
            break;
        QVariantMap row = m_views.filterTimesView->filterObjects.at(i).toMap();
        row.insert(rowTimesKey, QVariantList{f0, f1});
        m_views.filterTimesView->filterObjects[i] = row;
        updateVideoFilterTimeFrom(row);
        if (!m_views.filterTimesView)
            return;
    }
    if (m_chain.objectValues().allFilters) {
        const QList<FilterEntryRef> entries = *m_chain.objectValues().allFilters;
        for (const FilterEntryRef &entry : entries) {
            Filter *effect = entry ? entry->filterObject.get() : nullptr;
            if (EffectTraits::has(effect, EffectTraits::LookPack))
                updateFilterAssetNameForFilter(effect);
        }
    }
    if (m_views.filterTimesView)
        m_views.filterTimesView->update();
}

void ChainEditor::updateVideoFilterTimeForNewAsset()
{
    using namespace chaineditortimeranges;
    const double d = m_clock.assetDuration();
    if (!m_chain.objectValues().allFilters || !(d > 0) || !std::isfinite(d))
        return;
    const MediaTime newEnd = filterMediaTime(d);
    const EffectChain::ChangeBatch batch(m_chain);
    for (const FilterEntryRef &entry : m_chain.entries()) {
        if (!entry || entry->filterTime.size() < 2)
            continue;
        const double s = entry->filterTime.at(0).seconds(), e = entry->filterTime.at(1).seconds();
        if (!std::isfinite(s) || !std::isfinite(e))
            continue;
        const double f0 = std::min(s / d, 1.0), f1 = std::min(e / d, 1.0);
        // A time inside the new duration is kept as it is; one past it is cut at the end.
        const MediaTime start = f0 < 1.0 ? entry->filterTime.at(0) : newEnd;
        const MediaTime end = f1 < 1.0 ? entry->filterTime.at(1) : newEnd;
        m_chain.setEntryTimeRange(entry, start, end);
        Filter *filter = entry->filterObject.get();
        setAnimationRange(filter, start, end);
        setFilterTimesRowFractions(filter, f0, f1);
    }
}

void ChainEditor::updateAnimationFilterTimeFrom(std::optional<double> seekStartSeconds)
{
    using namespace chaineditortimeranges;
    if (!m_chain.objectValues().allFilters)
        return;
    const QList<FilterEntryRef> entries = *m_chain.objectValues().allFilters;
    const double now = m_clock.currentTime() + m_clock.compositionStartTime();
    for (const FilterEntryRef &entry : entries) {
        Filter *filter = entry ? entry->filterObject.get() : nullptr;
        if (!EffectTraits::has(filter, EffectTraits::ReadsOwnVideo) || !hasLoadedMedium(filter)
            || entry->filterTime.isEmpty())
            continue;
        auto *reader = dynamic_cast<VideoReaderFilter *>(filter);
        const double start = entry->filterTime.at(0).seconds();
        if (!reader || !std::isfinite(start) || !std::isfinite(now))
            continue;
        const double rel = now - start;
        const double position = now > start ? rel : 0.0;
        if (seekStartSeconds) {
            const double previous = *seekStartSeconds + m_clock.compositionStartTime() - start;
            const double jump = rel - previous;
            // Forwards by at most a second the running reader catches up by itself.
            if (jump >= 0.0 && jump <= 1.0)
                continue;
        }
        reader->createNewAssetReaderForTime(filterMediaTime(position));
    }
}
