// The chain's editor, presets: applying a preset file's or the clipboard's parameter set to effects just added at the
// end of the chain: fades, start points, control values, masks, texts and paths on the
// main thread, then the media of media-carrying effects re-opened from their bookmarks on
// queues of their own, counted by presetsGroup(). The completion refreshes the preview (or
// rebuilds the player) once every task has ended, and writes renewed bookmarks back into
// the preset file.
//
// The media tasks never touch the effects, wells or the editor: they resolve the
// bookmark, hand the file to the main queue and wait there for the well to signal, for the
// window to close (presetsCancellation()) or for presetMediaTimeoutMs().

#include "chain/ChainEditor.h"

#include <QDebug>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QPointer>
#include <QScopeGuard>
#include <QSet>
#include <QUrl>

#include <algorithm>
#include <utility>
#include <set>

#include "chain/ChainEditSupport.h"
#include "playback/ChainPlayback.h"
#include "model/PlaybackClock.h"
#include "model/ChainLookup.h"
#include "model/EffectChain.h"
#include "model/EffectTraits.h"
#include "model/ParameterSet.h"
#include "model/capabilities/FilterPopUpControl.h"
#include "model/capabilities/FilterTextFieldControl.h"
#include "model/capabilities/MaskingFilter.h"
#include "model/capabilities/MediaWellLoading.h"
#include "model/capabilities/PresetTimedMediaFilter.h"
#include "model/capabilities/TextFieldFilter.h"
#include "model/capabilities/TiltShiftLayerFilter.h"
#include "platform/foundation/AppSandboxFileAccess.h"
#include "platform/foundation/BookmarkData.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/image/Filter.h"
#include "platform/media/TimeRange.h"
#include "timeline/TimelineView.h"

struct ChainEditor::PresetApplication
{
    // The window's controller bounds the editor's life: read on the main thread only.
    QPointer<QObject> owner;
    ChainEditor *editor = nullptr;
    QVariantMap set;
    QUrl originalURL;
    QList<QVariantMap> copies; // the set's per-filter dictionaries; main thread only
    bool mediaFlag = false;
    bool renewed = false; // main thread only
    PresetFinished finished;
};

namespace chaineditorpresets {

using namespace ParameterSet;

// A media entry's stored path names a file (not a folder) worth resolving.
bool namesFile(const QString &path)
{
    return !path.isEmpty() && !QFileInfo(path).isDir();
}

void rebuildMasksMenu(Filter *filter, const QList<MaskRecordRef> &masks)
{
    auto *masking = dynamic_cast<MaskingFilter *>(filter);
    auto *popUp = masking ? dynamic_cast<FilterPopUpControl *>(masking->masksPopUpButton()) : nullptr;
    if (!popUp)
        return;
    popUp->removeAllItems();
    popUp->addItemWithTitle(QStringLiteral("No mask"));
    for (const MaskRecordRef &mask : masks)
        popUp->addItemWithTitle(mask ? mask->name() : QString());
    popUp->selectItemAtIndex(0);
}

} // namespace chaineditorpresets

bool ChainEditor::fileIsImageType(const QString &path)
{
    static const QMimeDatabase database;
    return database.mimeTypeForFile(path).name().startsWith(QLatin1String("image/"));
}

QList<qsizetype> ChainEditor::addFiltersForPresetNames(const QStringList &names)
{
    using namespace chaineditorpresets;
    QList<qsizetype> entries;
    auto chainSize = [this] {
        return m_chain.objectValues().allFilters ? m_chain.objectValues().allFilters->size() : qsizetype(0);
    };
    // The new generic panels make their controls once shown: a project of thousands of
    // effects opens without making tens of thousands of controls no one sees.
    const bool defers = m_panels.defersPanelControls();
    m_panels.setDefersPanelControls(true);
    const auto restore = qScopeGuard([this, defers] { m_panels.setDefersPanelControls(defers); });
    const TimelineView::HeightHold resizeOnce(m_views.timelineView);
    for (const QString &name : names) {
        const qsizetype before = chainSize();
        // Whoever hands the names has held them to the budget (admitsEffects) or read them
        // within it (a project): each one is not counted again.
        ChainEditSupport::closeEditTimePopoverWhileUndoing(m_undoManager, m_views.filterTimesView);
        addNewFilterPanel(name);
        const qsizetype added = std::max<qsizetype>(0, chainSize() - before);
        // A companion pair's name stands for two set indexes, the companion's first.
        const qsizetype expected = verifyEqualFilterName(name) ? 2 : 1;
        if (added == expected) {
            for (qsizetype k = 0; k < expected; ++k)
                entries.append(before + k);
        } else if (added == 1) {
            // Only the main effect came: it takes the last index of its name.
            for (qsizetype k = 0; k + 1 < expected; ++k)
                entries.append(-1);
            entries.append(before);
        } else {
            if (added != 0)
                qWarning() << "Adding" << name << "gave" << added << "entries; its stored values are not applied.";
            for (qsizetype k = 0; k < expected; ++k)
                entries.append(-1);
        }
    }
    return entries;
}

void ChainEditor::updateValuesFromPreset(const QVariantMap &set, const QUrl &originalURL, qsizetype offset)
{
    QList<qsizetype> entries;
    const qsizetype size = m_chain.objectValues().allFilters ? m_chain.objectValues().allFilters->size() : 0;
    for (qsizetype i = std::max<qsizetype>(offset, 0); i < size; ++i)
        entries.append(i);
    updateValuesFromPreset(set, originalURL, entries);
}

void ChainEditor::updateValuesFromPreset(const QVariantMap &set, const QUrl &originalURL,
                                         const QList<qsizetype> &entryForIndex, PresetFinished finished)
{
    using namespace chaineditorpresets;
    if (!m_chain.presetsGroup())
        m_chain.presetsGroup() = DispatchGroup::create();
    // Step 1: the call's own count in the group, and the player time held still.
    auto callEntry = std::make_shared<DispatchGroupGuard>(m_chain.presetsGroup());
    editPlayerTimeRecord(m_clock, [&](PlayerTimeRecord &record) {
        record.timeIsValid = true;
        record.timeLocked = true;
        record.timeIgnoreContext = true;
    });

    auto state = std::make_shared<PresetApplication>();
    state->owner = &m_owner;
    state->editor = this;
    state->set = set;
    state->originalURL = originalURL;
    state->finished = std::move(finished);

    std::set<qint64> skipped;
    auto effectFor = [&](qint64 i) -> Filter * {
        const qsizetype chainIndex = i < entryForIndex.size() ? entryForIndex.at(i) : -1;
        Filter *effect = ChainLookup::effectAt(m_chain.objectValues(), chainIndex);
        if (!effect)
            skipped.insert(i);
        return effect;
    };

    // Steps 2 to 5 add no panel: each effect's controls are found through one index.
    PanelIndexScope panelIndex(*this);
    // Step 2: per-filter dictionaries.
    for (const QVariant &item : set.value(presetFilterParameters).toList()) {
        if (item.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap d = item.toMap();
        state->copies.append(d);
        const std::optional<qint64> i = index(d.value(parameterFilterIndex));
        Filter *effect = i ? effectFor(*i) : nullptr;
        if (!effect)
            continue;
        // The entry at the index the effect was found at (a search of the chain for each
        // dictionary made this quadratic).
        applyPerFilterDictionary(d, m_chain.objectValues().allFilters->at(entryForIndex.at(*i)), true);
    }
    // The first dictionary of each set index, found once for all the value entries.
    QHash<qint64, qsizetype> firstCopy;
    for (qsizetype k = 0; k < state->copies.size(); ++k) {
        if (const std::optional<qint64> i = index(state->copies.at(k).value(parameterFilterIndex)))
            firstCopy.insert(*i, std::min(firstCopy.value(*i, k), k));
    }
    auto copyIndexFor = [&firstCopy](qint64 i) -> qsizetype { return firstCopy.value(i, -1); };

    // Step 3: value entries.
    QList<std::pair<QVariantMap, QPointer<Filter>>> pathList;
    QSet<std::pair<qsizetype, const Filter *>> listedPaths;
    // A mask effect's menu lists the window's masks once, before its first value is applied.
    QSet<const Filter *> masksMenus;
    for (const QVariant &item : set.value(presetValues).toList()) {
        if (item.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap v = item.toMap();
        const std::optional<qint64> i = index(v.value(presetFilterIndex));
        QString key;
        QVariant value;
        if (!i || !keyAndValue(v, key, value))
            continue;
        Filter *effect = effectFor(*i);
        if (!effect)
            continue;
        const qint64 ident = index(v.value(presetFilterIdentifier)).value_or(notFound);
        const qsizetype copyIndex = copyIndexFor(*i);
        const QVariantMap p = copyIndex >= 0 ? state->copies.at(copyIndex) : QVariantMap();

        if (EffectTraits::has(effect, EffectTraits::TiltShiftBand)) {
            if (auto *tiltShift = dynamic_cast<TiltShiftLayerFilter *>(effect))
                tiltShift->updateTiltShiftLayerWithView(m_views.videoView, m_playback.currentPreviewSize(), true);
        }
        if (EffectTraits::has(effect, EffectTraits::CarriesMedia))
            state->mediaFlag = true;
        // Every effect of the path column gets its stored path, after all its values.
        if (EffectTraits::has(effect, EffectTraits::WritesPath) && p.contains(parameterCurrentPath)
            && !listedPaths.contains({copyIndex, effect})) {
            listedPaths.insert({copyIndex, effect});
            pathList.append({p, QPointer<Filter>(effect)});
        }
        if (EffectTraits::has(effect, EffectTraits::WritesMask) && !masksMenus.contains(effect)) {
            masksMenus.insert(effect);
            rebuildMasksMenu(effect, m_chain.masksArray());
        }

        applyParameterValueToControls(effect, key, value, ident, p, false, true);

        if (value.typeId() != QMetaType::QString)
            continue;
        const QString storedPath = value.toString();
        const QVariant bookmark = p.value(parameterBookmarkData);
        const bool hasBookmark = bookmark.typeId() == QMetaType::QByteArray && !bookmark.toByteArray().isEmpty();
        if (namesFile(storedPath) && hasBookmark) {
            if (EffectTraits::has(effect, EffectTraits::ReopensPicture)) {
                startPresetMediaTask(state, effect, copyIndex, bookmark.toByteArray(), false, TimeRange::zero());
            } else if (EffectTraits::has(effect, EffectTraits::ReopensTimedMedium)) {
                TimeRange range = TimeRange::zero();
                if (const auto r = numbers(p.value(parameterTimeRange), 2))
                    range = TimeRange::make(filterMediaTime(r->at(0)), filterMediaTime(r->at(1)));
                startPresetMediaTask(state, effect, copyIndex, bookmark.toByteArray(), true, range);
            }
        }
        if (EffectTraits::has(effect, EffectTraits::WritesText)) {
            auto *texted = dynamic_cast<TextFieldFilter *>(effect);
            if (auto *field = texted ? dynamic_cast<FilterTextFieldControl *>(texted->textField()) : nullptr)
                field->setStringValue(p.value(parameterCurrentString).toString());
        }
    }

    // Step 4: the look packs' rows name their chosen looks.
    qsizetype first = -1;
    for (qsizetype chainIndex : entryForIndex) {
        if (chainIndex >= 0 && (first < 0 || chainIndex < first))
            first = chainIndex;
    }
    if (first >= 0 && m_chain.objectValues().allFilters) {
        for (qsizetype k = first; k < m_chain.objectValues().allFilters->size(); ++k) {
            Filter *effect = ChainLookup::effectAt(m_chain.objectValues(), k);
            if (EffectTraits::has(effect, EffectTraits::LookPack))
                updateFilterAssetNameForFilter(effect);
        }
    }

    // Step 5: paths last.
    for (const auto &[p, effect] : std::as_const(pathList)) {
        const QVariant path = p.value(parameterCurrentPath);
        if (effect && path.typeId() == QMetaType::QVariantMap)
            loadPathArrayFromDocumentData(path.toMap(), effect.data());
    }

    // The chain's observers hear that the effects took the set (the preview shows it once
    // the player time record is released, at the completion).
    {
        const EffectChain::ChangeBatch batch(m_chain);
        for (qsizetype chainIndex : entryForIndex) {
            if (Filter *effect = ChainLookup::effectAt(m_chain.objectValues(), chainIndex))
                m_chain.parameterDidChange(effect);
        }
    }

    if (!skipped.empty()) {
        QStringList indexes;
        for (qint64 i : skipped)
            indexes << QString::number(i);
        qWarning() << "Stored values of set indexes" << indexes.join(QStringLiteral(", "))
                   << "have no effect in the chain and were not applied.";
    }

    // Step 6: the completion waits for every task of the group.
    m_chain.presetsGroup()->notify(DispatchQueue::main(), [state] {
        if (state->owner)
            state->editor->completePresetApplication(state);
    });
    callEntry->leave();
}

void ChainEditor::startPresetMediaTask(const std::shared_ptr<PresetApplication> &state, Filter *filter,
                                       qsizetype copyIndex, const QByteArray &bookmark, bool timed,
                                       const TimeRange &range)
{
    using namespace chaineditorpresets;
    auto taskEntry = std::make_shared<DispatchGroupGuard>(m_chain.presetsGroup());
    const DispatchSemaphoreRef semaphore = DispatchSemaphore::create(0);
    const DispatchCancellationTokenRef token = m_chain.presetsCancellation();
    const int timeoutMs = m_chain.presetMediaTimeoutMs();
    const QPointer<Filter> effect(filter);
    // The effect's own well, or its panel's for an effect that keeps only the well's
    // contents (the look-up table's, whose file was never reopened).
    const QPointer<QObject> wellObject(mediaWellOfFilter(filter));

    AppSandboxFileAccess::fileAccess()->accessBookmarkData(bookmark, [=](const QUrl &url, bool stale) {
        // Called again only after the first call failed: the entry has been left already.
        if (taskEntry->hasLeft())
            return;
        if (url.isEmpty() || !url.isLocalFile()) {
            taskEntry->leave();
            return;
        }
        QByteArray data = bookmark;
        bool renewed = false;
        if (stale) {
            const QByteArray fresh = BookmarkData::bookmarkDataWithURL(url);
            if (!fresh.isEmpty()) {
                data = fresh;
                renewed = true;
            }
        }
        // A video-carrying effect may hold a still: it takes the picture path.
        const bool asPlayer = timed && !fileIsImageType(url.toLocalFile());

        dispatchAsyncMain([state, effect, wellObject, copyIndex, url, data, renewed, asPlayer, range, semaphore] {
            const bool open = !state->owner.isNull();
            if (renewed && copyIndex >= 0 && copyIndex < state->copies.size()) {
                state->copies[copyIndex].insert(parameterBookmarkData, data);
                state->renewed = true;
            }
            auto *well = effect ? dynamic_cast<MediaWellLoading *>(wellObject.data()) : nullptr;
            if (!open || !well) {
                semaphore->signal();
                return;
            }
            if (!asPlayer) {
                well->setupImageAssetWithURL(url, data, semaphore);
                return;
            }
            if (auto *timedEffect = dynamic_cast<PresetTimedMediaFilter *>(effect.data())) {
                timedEffect->setUpdateTimeRangeFromPreset(true);
                timedEffect->setCurrentTimeRange(range);
            }
            // A well that cannot make an asset will not signal: the task is not kept waiting.
            if (!well->setupPlayerAssetWithURL(url, data, semaphore))
                semaphore->signal();
        });

        const DispatchSemaphore::WaitResult result = semaphore->wait(token, timeoutMs);
        if (result != DispatchSemaphore::WaitResult::Signalled)
            qWarning() << "Re-opening" << url.toLocalFile()
                       << (result == DispatchSemaphore::WaitResult::Cancelled ? "was cancelled." : "timed out.");
        if (asPlayer) {
            dispatchAsyncMain([effect] {
                if (auto *timedEffect = dynamic_cast<PresetTimedMediaFilter *>(effect.data()))
                    timedEffect->setUpdateTimeRangeFromPreset(false);
            });
        }
        taskEntry->leave();
    });
}

void ChainEditor::completePresetApplication(const std::shared_ptr<PresetApplication> &state)
{
    using namespace chaineditorpresets;
    if (state->finished) {
        state->finished(state->copies, state->renewed, state->mediaFlag);
        return;
    }
    if (state->renewed && state->originalURL.isLocalFile()) {
        QVariantMap rewritten = state->set;
        QVariantList copies;
        for (const QVariantMap &copy : std::as_const(state->copies))
            copies.append(copy);
        rewritten.insert(presetFilterParameters, copies);
        // Written atomically: on failure the old file stays as it was, and the renewed
        // bookmarks are still used this time.
        if (!KeyedArchiver::archiveRootObjectToFile(rewritten, state->originalURL.toLocalFile()))
            qWarning() << "The preset" << state->originalURL.toLocalFile()
                       << "could not be rewritten with its renewed media references.";
    }
    if (state->mediaFlag) {
        editPlayerTimeRecord(m_clock, [&](PlayerTimeRecord &record) {
            record.timeIsValid = false;
            record.timeLocked = false;
            record.timeIgnoreContext = false;
        });
        m_playback.reloadPlayerViewWithStartTime(0.0, nullptr, false);
        return;
    }
    // The release shows what the set changed (a re-render once the item is ready).
    editPlayerTimeRecord(m_clock, [&](PlayerTimeRecord &record) {
        record.timeLocked = false;
        record.timeIgnoreContext = false;
    });
    if (m_clock.playerItemIsReadyToPlay())
        updateCompositingRectForAllFilters();
}

void ChainEditor::cancelPresetMediaTasks()
{
    if (m_chain.presetsCancellation())
        m_chain.presetsCancellation()->cancel();
}
