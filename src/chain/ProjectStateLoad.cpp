// Reading a project back into its window. The document has opened the main medium; once
// its item is ready this restores the rest in three stages:
//   1. on the main thread, at once: the chain rebuilt from its names, drawn records, markers,
//      keyframes, panel values, volume, rate and zoom, with undo paused;
//   2. in the background: the media of the further clips (and of their reversed copies),
//      opened a growing batch at a time on every core (ClipMediaOpening), the clips whose
//      media are missing made from their records there too; then placed on the main thread,
//      each from its record, in the records' order, in slices; and the effects' media through
//      bookmark tasks; all counted in presetsGroup;
//   3. on the main thread once the group is empty: the main clip's fields, one composition
//      rebuild when something changed, the effects' times, an empty undo history, one seek
//      to the saved time, the file rewritten when effect bookmarks were renewed, and one
//      alert listing what could not be found.
// Until then the window counts as opening a project: it takes no edit, and a save writes
// the project as read.
// Everything read is checked: a malformed record or value is skipped, never trusted.

#include "chain/ProjectState.h"
#include "model/WindowActivity.h"

#include "model/PlaybackClock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <QDebug>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "chain/ChainEditor.h"
#include "chain/PanelRecordStore.h"
#include "chain/FilterPanelRecord.h"
#include "composition/CompositionRebuild.h"
#include "composition/VideoCompositionBrowserView.h"
#include "composition/VideoCompositionController.h"
#include "composition/VideoImage.h"
#include "controls/Alert.h"
#include "model/ChainLookup.h"
#include "model/EffectChain.h"
#include "model/EffectTraits.h"
#include "model/ParameterSet.h"
#include "model/capabilities/FilterPopUpControl.h"
#include "model/capabilities/MaskingFilter.h"
#include "platform/foundation/AppSandboxFileAccess.h"
#include "platform/foundation/BookmarkData.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/SinglePrecision.h"
#include "platform/foundation/UndoManager.h"
#include "platform/image/Filter.h"
#include "playback/ProjectPlayback.h"
#include "store/DocumentWindow.h"
#include "store/ProjectFile.h"
#include "timeline/ImageBrowserController.h"
#include "timeline/TimelineView.h"

struct ProjectState::ProjectLoad
{
    // The window's controller, and the project state of its own that the load reports to
    // while the controller lives.
    QPointer<QObject> owner;
    ProjectState *state = nullptr;
    QVariantMap project;
    QUrl url;
    QString label; // names the load's queues
    QList<qsizetype> entryForIndex;
    QVariantList filterTimes;
    TimeRange trim = TimeRange::zero();
    qint64 mainIndex = 0;
    // The window held a composition of its own before the load (a revert): the composition
    // is rebuilt whatever the project holds.
    bool rebuild = false;
    // How many clips the records made; main thread only.
    qsizetype placedClips = 0;
    QStringList missing; // main thread only
    ProjectFile::PosterNumbers posterNumbers; // main thread only
    // The chain's names, made into effects a slice at a time, each slice on a turn of the
    // event loop of its own, so that a project of thousands of effects keeps the window
    // answering; the stored effects waiting for the entry of the next name that makes one.
    static constexpr qint64 effectSliceMilliseconds = 20;
    // From how many effects on the pass applies their values on a turn of its own.
    static constexpr qsizetype valuesApartFrom = 500;
    QVariantList names;
    qsizetype nextName = 0;
    QList<qsizetype> waitingEffects;
    // The pass's own count in the load's group: the completion cannot run before it ends.
    std::shared_ptr<DispatchGroupGuard> passEntry;
    // The effects' values, gathered in the pass and applied on a turn of their own.
    QVariantMap values;
};

// The further clips of a load, once their media are in: made from their records in slices,
// on the main thread.
struct ProjectState::ClipPlacing
{
    // How long one slice may keep the window from answering.
    static constexpr qint64 sliceMilliseconds = 20;
    // The records whose media are opened in one batch: 256 in the first, so that the first
    // clips are made soon, each next one twice as many up to 8,192, so that a project of a
    // hundred thousand clips takes a few turns of the window rather than hundreds.
    static constexpr qsizetype firstBatch = 256;
    static constexpr qsizetype largestBatch = 8192;
    qsizetype batch = firstBatch;
    QList<QVariantMap> records;
    QByteArray mainReversed;
    // Two per record (the clip's medium and its reversed copy's), then the main clip's copy;
    // filled a batch at a time, the records before recordsOpened in, those before
    // recordsRequested asked for.
    QList<ClipMediaOpening::Opened> opened;
    qsizetype recordsOpened = 0;
    qsizetype recordsRequested = 0;
    // The clip of each record whose medium is missing and the line that names it in the
    // alert, made on the thread that found it missing; empty for the others. Each element is
    // written by one opening thread, and read on the main thread once its batch is in.
    struct Missing
    {
        VideoImageRef clip;
        QString line;
    };
    std::vector<Missing> missing;
    // The next record to make a clip of, and the clips made so far, in the records' order;
    // whether a slice is waiting for its turn.
    qsizetype next = 0;
    bool sliceWaits = false;
    QList<VideoImageRef> clips;
    // The load's group counts the placing as work until the last clip joins the list.
    std::shared_ptr<DispatchGroupGuard> entry;
};

namespace projectstateload {

QString tr(const char *text)
{
    return QCoreApplication::translate("GLVideoController", text);
}

QVariantList listOrEmpty(const QVariant &value)
{
    return value.typeId() == QMetaType::QVariantList ? value.toList() : QVariantList();
}

// Markers with a finite time not below zero, a missing name read as "", in time order (those
// of one time in the file's order). Each time is read once and the sort moves numbers and
// places, never the records.
QVariantList checkedMarkers(const QVariant &stored)
{
    QVariantList markers;
    std::vector<std::pair<double, qsizetype>> order;
    for (const QVariant &item : listOrEmpty(stored)) {
        if (item.typeId() != QMetaType::QVariantMap)
            continue;
        QVariantMap marker = item.toMap();
        const std::optional<double> t = ProjectFile::finiteNumber(marker.value(QStringLiteral("markerValue")));
        if (!t || *t < 0)
            continue;
        const QVariant name = marker.value(QStringLiteral("markerName"));
        marker.insert(QStringLiteral("markerName"), name.typeId() == QMetaType::QString ? name.toString() : QString(""));
        order.emplace_back(*t, markers.size());
        markers.append(marker);
    }
    std::stable_sort(order.begin(), order.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QVariantList sorted;
    sorted.reserve(markers.size());
    for (const auto &[time, place] : order)
        sorted.append(markers.at(place));
    return sorted;
}

QByteArray dataOrEmpty(const QVariant &value)
{
    return value.typeId() == QMetaType::QByteArray ? value.toByteArray() : QByteArray();
}

// The project's effect section as the parameter set the preset applier takes: pictures
// under the set's bookmark key, the path named by the project given as its record, the mask
// chosen by the masks pop-up's index given as its record (none for 0 or past the list).
QVariantMap effectSet(const QVariantMap &project, const QList<PathRecordRef> &paths, const QList<MaskRecordRef> &masks,
                      const std::function<QString(qint64)> &maskKeyFor)
{
    QVariantMap set;
    for (const QString &key : {ParameterSet::presetFilters, ParameterSet::presetFilterParameters,
                               ParameterSet::presetValues}) {
        if (project.contains(key))
            set.insert(key, project.value(key));
    }
    if (set.isEmpty())
        return {};
    const std::optional<QVariantMap> checked = ParameterSet::checkedSet(set);
    if (!checked) {
        qWarning() << "The project's effect section is damaged; its effects are not restored.";
        return {};
    }
    set = *checked;
    // The masks pop-up's index of each set index whose effect has one.
    QHash<qint64, qint64> maskIndexes;
    for (const QVariant &item : set.value(ParameterSet::presetValues).toList()) {
        const QVariantMap v = item.toMap();
        QString key;
        QVariant value;
        const std::optional<qint64> i = ParameterSet::index(v.value(ParameterSet::presetFilterIndex));
        if (!i || !ParameterSet::keyAndValue(v, key, value) || key.isEmpty() || key != maskKeyFor(*i))
            continue;
        // Only an item of the menu chooses a mask: any other number, however large, none.
        const std::optional<double> n = ParameterSet::number(value);
        if (n && *n >= 1 && *n < double(masks.size()) + 1)
            maskIndexes.insert(*i, qint64(*n));
    }
    // The path of each name, ignoring case, the last of a name winning; stored once however
    // many effects name it.
    QHash<QString, PathRecordRef> pathNamed;
    for (const PathRecordRef &path : paths) {
        if (path)
            pathNamed.insert(path->name().toCaseFolded(), path);
    }
    QHash<QString, QVariantMap> storedPaths;
    QHash<qint64, QVariantMap> storedMasks;
    QVariantList parameters;
    for (const QVariant &item : set.value(ParameterSet::presetFilterParameters).toList()) {
        QVariantMap p = item.toMap();
        if (p.contains(ProjectFile::parameterImageData))
            p.insert(ParameterSet::parameterBookmarkData, p.take(ProjectFile::parameterImageData));
        const QVariant pathName = p.take(ProjectFile::parameterPathName);
        if (pathName.typeId() == QMetaType::QString && !pathName.toString().isEmpty()) {
            // The last path of that name (ignoring case), stored once for every effect naming it.
            const QString name = pathName.toString().toCaseFolded();
            auto stored = storedPaths.find(name);
            if (stored == storedPaths.end() && pathNamed.contains(name))
                stored = storedPaths.insert(name, pathNamed.value(name)->storedRecord());
            if (stored != storedPaths.end())
                p.insert(ParameterSet::parameterCurrentPath, *stored);
        }
        p.remove(ProjectFile::parameterMaskName);
        const std::optional<qint64> i = ParameterSet::index(p.value(ParameterSet::parameterFilterIndex));
        if (i && maskIndexes.contains(*i)) {
            const qint64 n = maskIndexes.value(*i);
            auto stored = storedMasks.find(n);
            if (stored == storedMasks.end() && masks.at(n - 1))
                stored = storedMasks.insert(n, masks.at(n - 1)->storedRecord());
            if (stored != storedMasks.end())
                p.insert(ParameterSet::parameterCurrentMask, *stored);
        }
        parameters.append(p);
    }
    set.insert(ParameterSet::presetFilterParameters, parameters);
    return set;
}

// The file rewritten with the renewed media bookmarks of `copies` (in the order of the
// file's per-filter dictionaries), everything else as it was read, unknown keys included.
// Atomic: a failed rewrite keeps the old file, and the renewed bookmarks still serve now.
void rewriteRenewedBookmarks(const QVariantMap &project, const QList<QVariantMap> &copies, const QUrl &url)
{
    QVariantList parameters = project.value(ParameterSet::presetFilterParameters).toList();
    if (parameters.size() != copies.size() || !url.isLocalFile())
        return;
    for (qsizetype k = 0; k < parameters.size(); ++k) {
        QVariantMap p = parameters.at(k).toMap();
        const QByteArray renewed = dataOrEmpty(copies.at(k).value(ParameterSet::parameterBookmarkData));
        if (renewed.isEmpty())
            continue;
        const QString key = p.contains(ProjectFile::parameterImageData) ? ProjectFile::parameterImageData
                                                                        : ParameterSet::parameterBookmarkData;
        if (p.contains(key) && p.value(key) != QVariant(renewed)) {
            p.insert(key, renewed);
            parameters[k] = p;
        }
    }
    QVariantMap rewritten = project;
    rewritten.insert(ParameterSet::presetFilterParameters, parameters);
    if (!KeyedArchiver::archiveRootObjectToFile(rewritten, url.toLocalFile()))
        qWarning() << "The project" << url.toLocalFile() << "could not be rewritten with its renewed media references.";
}

// The records of each stored effect, as read: its dictionaries, value entries and keyframes
// (those whose chain index lies in the effect's indexes).
void keepStoredEffectRecords(auto &effects, const QVariantMap &project)
{
    const auto gather = [](const QVariant &list, const QString &key, const auto &effect) {
        QVariantList kept;
        for (const QVariant &item : listOrEmpty(list)) {
            const std::optional<qint64> i = ParameterSet::index(item.toMap().value(key));
            if (item.typeId() == QMetaType::QVariantMap && i && *i >= effect.first && *i < effect.first + effect.slotCount)
                kept.append(item);
        }
        return kept;
    };
    for (auto &effect : effects) {
        effect.parameters = gather(project.value(ParameterSet::presetFilterParameters), ParameterSet::parameterFilterIndex, effect);
        effect.values = gather(project.value(ParameterSet::presetValues), ParameterSet::presetFilterIndex, effect);
        effect.keyFrames = gather(project.value(ProjectFile::globalFilterKeyFrames), QStringLiteral("filterKeyFrameFilter"), effect);
    }
}

// The path a bookmark last led to, for a message.
QString pathOf(const QByteArray &bookmark)
{
    const QString path = BookmarkData::lastKnownPath(bookmark);
    return path.isEmpty() ? tr("unknown place") : path;
}

// A stored flag: a boolean or a whole number, anything else false.
bool storedFlag(const QVariant &value)
{
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    return ParameterSet::number(value).value_or(0) != 0;
}

// The clip's reversed copy, opened as `copy`, reversed as stored. False when it is missing
// (null): the clip then plays its source forwards, and keeps the copy's reference and its
// reversal so that a save writes them back as they were.
bool attachReversal(VideoImage &clip, const std::shared_ptr<Asset> &copy, const QByteArray &reversed, bool isReversed)
{
    if (!copy) {
        clip.reversedBookmarkData = reversed;
        clip.isReversed = isReversed;
        return false;
    }
    clip.reversedAsset = copy;
    clip.reversedBookmarkData = reversed;
    if (isReversed)
        clip.isReversed = true;
    return true;
}

// Whether the clip is as it came from its file: nothing about it changes the composition.
bool untouched(const VideoImage &clip)
{
    return clip.startTime == 0 && clip.endTime == clip.duration && clip.scaleFactor == 1.0
        && clip.transitionEndDuration == 0 && clip.transitionFadeInDuration == 0 && clip.transitionFadeOutDuration == 0
        && clip.currentStart == 0 && clip.currentDuration == clip.duration && !clip.isReversed;
}

} // namespace projectstateload

void ProjectState::setOpening(std::optional<OpeningProject> opening)
{
    m_opening = std::move(opening);
    m_activity.setProjectIsOpening(m_opening.has_value());
}

void ProjectState::projectWillOpen(const QVariantMap &project, const QUrl &url)
{
    setOpening(OpeningProject{project, url});
}

bool ProjectState::loadDocumentStateFromURL(const QUrl &url)
{
    // The project the document read when it opened is not read again.
    if (m_opening && m_opening->url == url) {
        const QVariantMap read = m_opening->project;
        return loadDocumentStateFromDictionary(read, url);
    }
    const std::optional<QVariantMap> project = url.isLocalFile() ? ProjectFile::readProject(url.toLocalFile()) : std::nullopt;
    if (!project) {
        setOpening(std::nullopt);
        return false;
    }
    return loadDocumentStateFromDictionary(*project, url);
}

bool ProjectState::loadDocumentStateFromDictionary(const QVariantMap &project, const QUrl &originalURL)
{
    using namespace projectstateload;
    // Opening until the completion: a save meanwhile writes the project as read.
    setOpening(OpeningProject{project, originalURL});
    auto load = std::make_shared<ProjectLoad>();
    load->owner = &m_lifetime;
    load->state = this;
    load->project = project;
    load->url = originalURL;
    load->label = QStringLiteral("ProjectState(0x%1)").arg(quintptr(this), 0, 16);
    m_projectMissingItems.clear();
    m_offlineClipRecords.clear();
    m_storedEffects.clear();
    m_offlineEffectMedia.clear();
    m_readMarkers.reset();
    m_readTrim.reset();

    if (!chain().presetsGroup())
        chain().presetsGroup() = DispatchGroup::create();
    // The synchronous pass counts as work of the group: the completion cannot run before it ends.
    auto passEntry = std::make_shared<DispatchGroupGuard>(chain().presetsGroup());

    chain().setPauseUndoRedo(true);
    chain().setIgnoreUpdateStaticBuffer(true);
    // The held frame is shown through the chain once the project is whole (the completion
    // releases the lock), not again after each slice of the effects through those made so
    // far: thousands of effects took seconds of renders that no one was to see.
    editPlayerTimeRecord(m_clock, [](PlayerTimeRecord &record) { record.timeLocked = true; });

    // A window that already holds a project (a revert reads the saved one back) gives up its
    // clips, paths and masks first: the reader adds the project's to what the window holds.
    load->rebuild = giveUpClipsAndDrawnRecords(project);

    // The chain anew: every panel removed, then one effect (or pair) per stored name. A name
    // that makes nothing keeps its set indexes unmapped, so later effects still get theirs.
    QList<QPointer<QWidget>> views;
    for (const auto &[view, panel] : m_panels.panelRecords()) {
        if (view && panel)
            views.append(view);
    }
    for (const QPointer<QWidget> &view : std::as_const(views)) {
        if (view)
            m_editor.removeFilterFrom(view.data());
    }
    load->names = listOrEmpty(project.value(ParameterSet::presetFilters));
    load->passEntry = passEntry;
    m_effectsLoad = load;
    addProjectEffects(load);
    return true;
}

void ProjectState::addProjectEffects(const std::shared_ptr<ProjectLoad> &load)
{
    using namespace projectstateload;
    // A load that a later one (a revert) has replaced, or whose window is closing, ends here.
    if (m_effectsLoad.lock() != load || m_activity.windowIsClosing()) {
        load->passEntry.reset();
        return;
    }
    QElapsedTimer slice;
    slice.start();
    const qsizetype firstName = load->nextName;
    const TimelineView::HeightHold resizeOnce(m_views.timelineView);
    while (load->nextName < load->names.size()) {
        const QVariant &name = load->names.at(load->nextName++);
        if (name.typeId() != QMetaType::QString)
            continue;
        const QList<qsizetype> added = m_editor.addFiltersForPresetNames({name.toString()});
        const auto made = std::find_if(added.begin(), added.end(), [](qsizetype i) { return i >= 0; });
        // A name no effect answers to is kept as read, to be written back in its place:
        // before the entry of the next name that makes one.
        if (made == added.end()) {
            load->missing << tr("Effect “%1” (not available in this version)").arg(name.toString());
            StoredEffect stored;
            stored.name = name.toString();
            stored.first = load->entryForIndex.size();
            stored.slotCount = added.size();
            load->waitingEffects.append(m_storedEffects.size());
            m_storedEffects.append(stored);
        } else if (chain().objectValues().allFilters && *made < chain().objectValues().allFilters->size()) {
            for (const qsizetype k : std::as_const(load->waitingEffects))
                m_storedEffects[k].before = chain().objectValues().allFilters->at(*made);
            load->waitingEffects.clear();
        }
        load->entryForIndex.append(added);
        if (load->nextName < load->names.size() && slice.elapsed() >= ProjectLoad::effectSliceMilliseconds) {
            QTimer::singleShot(0, &m_lifetime, [this, load] { addProjectEffects(load); });
            return;
        }
    }
    // After a later slice, the rest of the pass takes a turn of its own: the last slice and
    // the pass of 5,000 effects together kept the window from answering for over 100 ms.
    if (firstName > 0 && load->nextName > firstName) {
        QTimer::singleShot(0, &m_lifetime, [this, load] { addProjectEffects(load); });
        return;
    }
    for (const qsizetype k : std::as_const(load->waitingEffects))
        m_storedEffects[k].atEnd = true;
    m_effectsLoad.reset();
    finishProjectPass(load);
}

void ProjectState::finishProjectPass(const std::shared_ptr<ProjectLoad> &load)
{
    using namespace projectstateload;
    const QVariantMap &project = load->project;
    keepStoredEffectRecords(m_storedEffects, project);
    auto entryFor = [load, this](qint64 i) -> FilterEntryRef {
        if (i < 0 || i >= load->entryForIndex.size() || !chain().objectValues().allFilters)
            return {};
        const qsizetype chainIndex = load->entryForIndex.at(i);
        return chainIndex >= 0 && chainIndex < chain().objectValues().allFilters->size()
            ? chain().objectValues().allFilters->at(chainIndex)
            : FilterEntryRef();
    };

    // Main clip's reversed copy and the further clips: in the background.
    loadProjectClips(load);

    // Markers, paths, masks (and every mask effect's menu), keyframes.
    if (project.contains(ProjectFile::globalMarkers)) {
        m_readMarkers = checkedMarkers(project.value(ProjectFile::globalMarkers));
        if (ImageBrowserController *strip = m_views.imagesBrowserController)
            strip->setStoredMarkers(*m_readMarkers);
    }
    loadPathArrayFromDocumentData(listOrEmpty(project.value(ProjectFile::globalPaths)));
    loadMaskArrayFromDocumentData(listOrEmpty(project.value(ProjectFile::globalMasks)));
    if (chain().objectValues().allFilters) {
        for (const FilterEntryRef &entry : std::as_const(*chain().objectValues().allFilters)) {
            auto *masking = dynamic_cast<MaskingFilter *>(entry ? entry->filterObject.get() : nullptr);
            auto *popUp = masking ? dynamic_cast<FilterPopUpControl *>(masking->masksPopUpButton()) : nullptr;
            if (!popUp)
                continue;
            popUp->removeAllItems();
            popUp->addItemWithTitle(QStringLiteral("No mask"));
            for (const MaskRecordRef &mask : std::as_const(chain().masksArray()))
                popUp->addItemWithTitle(mask ? mask->name() : QString());
        }
    }
    loadFilterKeyFramesArrayFromDocumentData(listOrEmpty(project.value(ProjectFile::globalFilterKeyFrames)), entryFor);

    // Times: the player holds still until the completion moves it once.
    const double trimStart = std::max(0.0, ProjectFile::finiteNumber(project.value(ProjectFile::globalTrimStart)).value_or(0.0));
    const double trimEnd = std::max(trimStart, ProjectFile::finiteNumber(project.value(ProjectFile::globalTrimDuration)).value_or(0.0));
    if (project.contains(ProjectFile::globalTrimStart) || project.contains(ProjectFile::globalTrimDuration))
        m_readTrim = std::make_pair(trimStart, trimEnd);
    if (ImageBrowserController *strip = m_views.imagesBrowserController)
        strip->setSelectedTimes(trimStart, trimEnd);
    const double current = std::max(0.0, ProjectFile::finiteNumber(project.value(ProjectFile::globalCurrentTime)).value_or(0.0));
    editPlayerTimeRecord(m_clock, [&](PlayerTimeRecord &record) {
        record.documentTimeValue = current;
        record.timeIsValid = true;
        record.timeLocked = true;
        record.timeIgnoreContext = true;
    });
    const int32_t scale = m_clock.videoTimeScale() > 0 ? m_clock.videoTimeScale() : 600;
    load->trim = TimeRange::make(MediaTime::makeWithSeconds(trimStart, scale),
                                 MediaTime::makeWithSeconds(trimEnd - trimStart, scale));

    // Per-filter dictionaries and value entries, through the preset applier; its media
    // tasks join the group and its completion is this load's.
    // The key of each control of the panels, gathered once for every effect that asks.
    QHash<const QObject *, QString> controlKeys;
    for (const auto &[view, panel] : m_panels.panelRecords()) {
        for (const auto &[control, record] : panel ? panel->objects : decltype(panel->objects)()) {
            if (control && record && !controlKeys.contains(control.data()))
                controlKeys.insert(control.data(), record->objectKey);
        }
    }
    auto maskKeyFor = [&entryFor, &controlKeys](qint64 i) -> QString {
        const FilterEntryRef entry = entryFor(i);
        auto *masking = dynamic_cast<MaskingFilter *>(entry ? entry->filterObject.get() : nullptr);
        const QObject *popUp = masking ? masking->masksPopUpButton() : nullptr;
        return popUp ? controlKeys.value(popUp) : QString();
    };
    load->values = effectSet(project, chain().pathsArray(), chain().masksArray(), maskKeyFor);
    for (const QVariant &item : load->values.value(ParameterSet::presetFilterParameters).toList()) {
        const std::optional<QList<double>> times = ParameterSet::numbers(item.toMap().value(ProjectFile::parameterFilterTimes), 2);
        load->filterTimes.append(QVariant(times ? QVariantList{times->at(0), times->at(1)} : QVariantList{0.0, 1.0}));
    }
    // The values of thousands of effects take a turn of their own: with the rest of the pass
    // they kept the window from answering for over 100 ms on a busy machine.
    if (load->names.size() > ProjectLoad::valuesApartFrom) {
        m_effectsLoad = load;
        QTimer::singleShot(0, &m_lifetime, [this, load] {
            if (m_effectsLoad.lock() != load || m_activity.windowIsClosing()) {
                load->passEntry.reset();
                return;
            }
            m_effectsLoad.reset();
            applyProjectValues(load);
        });
        return;
    }
    applyProjectValues(load);
}

void ProjectState::applyProjectValues(const std::shared_ptr<ProjectLoad> &load)
{
    using namespace projectstateload;
    const QVariantMap &project = load->project;
    m_editor.updateValuesFromPreset(std::exchange(load->values, QVariantMap()), QUrl(), load->entryForIndex,
                           [load](const QList<QVariantMap> &copies, bool renewed, bool mediaFlag) {
                               ProjectState *state = load->owner ? load->state : nullptr;
                               if (!state || state->m_activity.windowIsClosing())
                                   return;
                               if (renewed)
                                   rewriteRenewedBookmarks(load->project, copies, load->url);
                               state->completeProjectLoad(load, mediaFlag);
                           });

    // Volume, rate, zoom.
    const float volume = float(std::clamp(ProjectFile::finiteNumber(project.value(ProjectFile::globalVolume)).value_or(1.0), 0.0, 1.0));
    setVolumeWithSliders(volume);
    const QVariant stop = project.contains(ProjectFile::globalVideoRate) ? project.value(ProjectFile::globalVideoRate) : QVariant(5.0);
    // The rate control keeps its stop at single precision: a number past that range would be
    // saved again as an infinite one, which no load takes.
    const std::optional<double> stored = ProjectFile::finiteNumber(stop);
    const double position = stored && fitsSingle(*stored) ? *stored : 5.0;
    setVideoRateStop(position);
    if (const std::optional<double> zoom = ProjectFile::finiteNumber(project.value(ProjectFile::globalTimelineZoom)))
        if (m_views.timelineView)
            m_views.timelineView->setZoomValue(std::clamp(*zoom, 1.0 / 6.0, 11.0));

    // The undo records of the removed panels go for good.
    const QList<UndoFilterRecord> held = chain().undoFilters();
    for (const UndoFilterRecord &record : held)
        m_editor.removeUndoAndObserverForFilter(record.undoFiltersCIFilter.get());
    chain().setPauseUndoRedo(false);
    chain().setIgnoreUpdateStaticBuffer(false);
    load->passEntry.reset();
}

bool ProjectState::giveUpClipsAndDrawnRecords(const QVariantMap &project)
{
    using namespace projectstateload;
    chain().pathsArray().clear();
    chain().masksArray().clear();
    VideoCompositionController *composition = m_views.videoCompositionController;
    if (!composition)
        return false;
    const QList<VideoImageRef> clips = composition->videoImages();
    const auto main = std::find_if(clips.begin(), clips.end(), [](const VideoImageRef &c) { return c && c->isMainTrack; });
    if (main == clips.end())
        return false;
    const VideoImageRef mainClip = *main;
    bool changed = clips.size() != 1;
    if (changed)
        composition->setVideoImages({mainClip});
    // The main clip's range, speed and transitions come back from the project's keys; a
    // reversal the project does not hold goes.
    if (!untouched(*mainClip))
        changed = true;
    if (dataOrEmpty(project.value(ProjectFile::globalMainTrackReversedBookmark)).isEmpty()) {
        mainClip->isReversed = false;
        mainClip->reversedAsset.reset();
        mainClip->reversedBookmarkData.clear();
    }
    return changed;
}

void ProjectState::loadProjectClips(const std::shared_ptr<ProjectLoad> &load)
{
    using namespace projectstateload;
    VideoCompositionController *composition = m_views.videoCompositionController;
    if (!composition)
        return;
    const QVariantMap &project = load->project;
    load->mainIndex = ParameterSet::index(project.value(ProjectFile::globalIndexOfMainTrack)).value_or(0);
    auto placing = std::make_shared<ClipPlacing>();
    for (const QVariant &item : listOrEmpty(project.value(ProjectFile::globalVideoArray))) {
        if (item.typeId() == QMetaType::QVariantMap)
            placing->records.append(item.toMap());
    }
    const QByteArray mainReversed = dataOrEmpty(project.value(ProjectFile::globalMainTrackReversedBookmark));
    if (mainReversed.isEmpty() && placing->records.isEmpty())
        return;

    // Every medium the clips name is opened in the background and on every core: each clip's,
    // its reversed copy's, and the main clip's reversed copy with the first batch. The media
    // come in batches, each twice the one before, and the clips of a batch are placed while
    // the next one opens; the composition is built once after the last.
    placing->mainReversed = mainReversed;
    placing->opened.resize(2 * placing->records.size() + 1);
    placing->missing.resize(size_t(placing->records.size()));
    placing->entry = std::make_shared<DispatchGroupGuard>(chain().presetsGroup());
    openProjectClipBatch(load, placing);
}

void ProjectState::openProjectClipBatch(const std::shared_ptr<ProjectLoad> &load, const std::shared_ptr<ClipPlacing> &placing)
{
    using namespace projectstateload;
    VideoCompositionController *composition = m_views.videoCompositionController;
    if (!composition) {
        placing->entry->leave();
        return;
    }
    const qsizetype first = placing->recordsRequested;
    const qsizetype last = std::min(placing->records.size(), first + placing->batch);
    placing->recordsRequested = last;
    placing->batch = std::min(2 * placing->batch, ClipPlacing::largestBatch);
    QList<QByteArray> bookmarks;
    bookmarks.reserve(2 * (last - first) + 1);
    for (qsizetype i = first; i < last; ++i) {
        const QVariantMap &record = placing->records.at(i);
        bookmarks << dataOrEmpty(record.value(ProjectFile::parameterVideoBookmark))
                  << dataOrEmpty(record.value(ProjectFile::parameterVideoReversedBookmark));
    }
    const bool withMain = first == 0;
    if (withMain)
        bookmarks << placing->mainReversed;
    ClipMediaOpening::open(bookmarks, composition->loading().assetLoadingTimeout(), chain().presetsCancellation(),
                           [load, placing, first, last, withMain](QList<ClipMediaOpening::Opened> opened) {
                               const qsizetype pairs = 2 * (last - first);
                               for (qsizetype k = 0; k < pairs && k < opened.size(); ++k)
                                   placing->opened[2 * first + k] = std::move(opened[k]);
                               if (withMain && pairs < opened.size())
                                   placing->opened.last() = std::move(opened[pairs]);
                               placing->recordsOpened = last;
                               ProjectState *state = load->owner ? load->state : nullptr;
                               if (!state || state->m_activity.windowIsClosing()) {
                                   placing->entry->leave();
                                   return;
                               }
                               if (last < placing->records.size())
                                   state->openProjectClipBatch(load, placing);
                               if (!placing->sliceWaits)
                                   state->placeProjectClips(load, placing);
                           },
                           [placing, first, last, mainIndex = load->mainIndex](qsizetype k, const ClipMediaOpening::Opened &opened) {
                               if (k % 2 != 0 || first + k / 2 >= last || opened.asset)
                                   return;
                               makeMissingClip(*placing, first + k / 2, mainIndex, opened.url);
                           });
}

void ProjectState::makeMissingClip(ClipPlacing &placing, qsizetype i, qint64 mainIndex, const QUrl &url)
{
    using namespace projectstateload;
    ClipPlacing::Missing &missing = placing.missing[size_t(i)];
    missing.clip = ProjectFile::offlineClip(placing.records.at(i));
    // The clip's number in the list as the user sees it, the main clip in its place.
    const qint64 number = (i < mainIndex ? i : i + 1) + 1;
    const QString place = !url.isEmpty()                      ? url.toLocalFile()
                          : missing.clip->assetURL.isEmpty() ? tr("unknown place")
                                                             : missing.clip->assetURL.toLocalFile();
    missing.line = tr("Clip %1 — %2").arg(QString::number(number), place);
}

void ProjectState::placeProjectClips(const std::shared_ptr<ProjectLoad> &load, const std::shared_ptr<ClipPlacing> &placing)
{
    using namespace projectstateload;
    VideoCompositionController *composition = m_views.videoCompositionController;
    if (!composition) {
        placing->entry->leave();
        return;
    }
    const QList<QVariantMap> &records = placing->records;
    const QList<ClipMediaOpening::Opened> &opened = placing->opened;
    const VideoImageRef mainClip = composition->videoImages().value(0);
    if (placing->next == 0) {
        // The main clip's reversed copy.
        const QByteArray mainReversed = dataOrEmpty(load->project.value(ProjectFile::globalMainTrackReversedBookmark));
        if (!mainReversed.isEmpty() && mainClip) {
            const bool mainIsReversed = storedFlag(load->project.value(ProjectFile::globalMainTrackIsReversed));
            if (!attachReversal(*mainClip, opened.last().asset, mainReversed, mainIsReversed))
                load->missing << tr("Reversed copy of the main clip — %1").arg(pathOf(mainReversed));
        }
        placing->clips.reserve(records.size());
        m_offlineClipRecords.reserve(m_offlineClipRecords.size() + records.size());
        composition->clipList().names().reserve(size_t(records.size()));
    }

    // The clips are made in slices of a few milliseconds, each on a turn of the event loop of
    // its own: tens of thousands of them in one go kept the window from answering for
    // seconds. They join the list together once the last is made; until then the window still
    // counts as opening the project, and a save writes it as read.
    const bool inMinutes = mainClip && mainClip->videoTimeIsInMinutes;
    QElapsedTimer slice;
    slice.start();
    while (placing->next < placing->recordsOpened) {
        const qsizetype i = placing->next++;
        const QVariantMap &record = records.at(i);
        // The clip's number in the list as the user sees it, the main clip in its place.
        const qint64 number = (i < load->mainIndex ? i : i + 1) + 1;
        const ClipMediaOpening::Opened &medium = opened.at(2 * i);
        VideoImageRef clip = medium.asset ? composition->clipList().restoredClip(ClipSource{nullptr, medium.asset->URL(), medium.asset})
                                          : nullptr;
        if (!clip) {
            // A clip whose file is missing stays in its place as an offline clip with its record.
            ClipPlacing::Missing &missing = placing->missing[size_t(i)];
            // A medium the opening did not reach (it was cancelled) is missing too.
            if (!missing.clip)
                makeMissingClip(*placing, i, load->mainIndex, medium.url);
            clip = std::move(missing.clip);
            load->missing << std::move(missing.line);
            composition->clipList().setVideoVersion(composition->clipList().videoVersion() + 1);
            clip->version = composition->clipList().videoVersion();
            clip->videoTimeIsInMinutes = inMinutes;
            ProjectFile::applyPosterName(record, *clip, composition->clipList().names(), &load->posterNumbers);
            m_offlineClipRecords.append({clip, record, ProjectFile::clipEdits(*clip)});
        } else {
            clip->bookmarkData = dataOrEmpty(record.value(ProjectFile::parameterVideoBookmark));
            ProjectFile::applyClipRecord(record, *clip);
            ProjectFile::applyPosterName(record, *clip, composition->clipList().names(), &load->posterNumbers);
            const QByteArray reversed = dataOrEmpty(record.value(ProjectFile::parameterVideoReversedBookmark));
            const bool isReversed = storedFlag(record.value(ProjectFile::parameterVideoIsReversed));
            if (!reversed.isEmpty() && !attachReversal(*clip, opened.value(2 * i + 1).asset, reversed, isReversed))
                load->missing << tr("Reversed copy of clip %1 — %2").arg(number).arg(pathOf(reversed));
        }
        placing->clips.append(clip);
        ++load->placedClips;
        if (i % 16 == 15 && slice.elapsed() >= ClipPlacing::sliceMilliseconds)
            break;
    }
    if (placing->next < placing->recordsOpened) {
        // A timer rather than a posted call: the window's input and timers are served between
        // two slices.
        placing->sliceWaits = true;
        QTimer::singleShot(1, &m_lifetime, [this, load, placing] {
            placing->sliceWaits = false;
            if (m_activity.windowIsClosing())
                placing->entry->leave();
            else
                placeProjectClips(load, placing);
        });
        return;
    }
    // The next batch's media are still opening: its arrival goes on from here.
    if (placing->next < records.size())
        return;
    QList<VideoImageRef> clips = composition->videoImages();
    clips.append(std::move(placing->clips));
    composition->setVideoImages(std::move(clips));
    placing->entry->leave();
}

void ProjectState::completeProjectLoad(const std::shared_ptr<ProjectLoad> &load, bool mediaFlag)
{
    using namespace projectstateload;
    const QVariantMap &project = load->project;
    bool changed = load->rebuild;
    VideoCompositionController *composition = m_views.videoCompositionController;
    if (composition && !composition->videoImages().isEmpty()) {
        QList<VideoImageRef> clips = composition->videoImages();
        const VideoImageRef mainClip = clips.first();
        if (mainClip && project.contains(QStringLiteral("globalMainTrackStart"))) {
            ProjectFile::applyMainClipKeys(project, *mainClip);
            changed = !untouched(*mainClip);
        }
        // The records made their clips when the media were in.
        if (load->placedClips > 0)
            changed = true;
        const qsizetype n = std::clamp<qsizetype>(qsizetype(load->mainIndex), 0, clips.size() - 1);
        if (n != 0 && mainClip && mainClip->isMainTrack) {
            clips.removeFirst();
            clips.insert(n, mainClip);
            composition->setVideoImages(clips);
            changed = true;
        }
        // The strip shows the list as the load left it: a missing clip put on its end and the
        // main clip moved to its place change the list without reloading the strip.
        if (VideoCompositionBrowserView *strip = composition->imageBrowserView())
            strip->reloadData();
    }
    if (!changed) {
        finishProjectLoad(load, mediaFlag, false);
        return;
    }
    // Built once, now that the clips are in, on a queue of the window's: ten thousand clips
    // took a quarter of a second there, with the window not answering. The project counts as
    // opening until the rest is done.
    m_rebuild.updateDocumentCompositionApart([load, mediaFlag] {
        ProjectState *state = load->owner ? load->state : nullptr;
        if (state && !state->m_activity.windowIsClosing())
            state->finishProjectLoad(load, mediaFlag, true);
    });
}

void ProjectState::finishProjectLoad(const std::shared_ptr<ProjectLoad> &load, bool mediaFlag, bool changed)
{
    using namespace projectstateload;
    m_editor.updateVideoFilterTimesWithFilterTimes(load->filterTimes);
    if (UndoManager *undo = m_undoManager)
        undo->removeAllActions();
    m_window.previewThumbnails();
    if (m_playback.videoFramesSetUp()) {
        m_rebuild.updateFramesLayerWithTimeRange(load->trim);
    } else {
        m_playback.setDocumentTrimTimeRange(load->trim);
        m_playback.setPending(PlaybackJob::TrimFromDocument);
    }
    if (!changed) {
        editPlayerTimeRecord(m_clock, [&](PlayerTimeRecord &record) {
            record.timeIsValid = false;
            record.timeLocked = false;
            record.timeIgnoreContext = false;
            record.timeFromDocument = true;
        });
        if (mediaFlag) {
            // A play pressed while the project opened goes on past the reload's pause, as
            // after a rebuild.
            const bool playing = m_clock.isPlaying();
            m_playback.reloadPlayerViewWithStartTime(0.0, nullptr, false);
            if (playing)
                m_clock.play();
        } else {
            // The preview shows the loaded chain once the item is ready (it follows the
            // chain); the placed effects' rectangles follow now.
            if (m_clock.playerItemIsReadyToPlay())
                m_editor.updateCompositingRectForAllFilters();
            m_playback.updateDocumentCurrentTime();
        }
    }
    keepMissingEffectMedia(load);
    // The window holds the whole project now.
    setOpening(std::nullopt);
    // The project as read is let go of on a queue of the load's own: freeing the records of
    // ten thousand clips kept the window from answering for tens of milliseconds. What the
    // window kept of them (the records of offline clips) it still holds.
    DispatchQueue::create(load->label + QStringLiteral(" release queue"))
        ->async([read = std::exchange(load->project, QVariantMap())]() mutable { read = QVariantMap(); });
    m_projectMissingItems = load->missing;
    if (!load->missing.isEmpty()) {
        // The first few are named: thousands of lines would make a message taller than any
        // screen, and laying it out took seconds.
        constexpr qsizetype named = 20;
        QStringList listed = load->missing.mid(0, named);
        if (load->missing.size() > named)
            listed << tr("… and %1 more.").arg(load->missing.size() - named);
        Alert::runAlert(m_views.videoView ? m_views.videoView->window() : nullptr,
                        tr("Some media of this project could not be found."),
                        listed.join(QLatin1Char('\n')) + QStringLiteral("\n\n")
                            + tr("They are kept in the project and play as black until the files are back."));
    }
}

void ProjectState::keepMissingEffectMedia(const std::shared_ptr<ProjectLoad> &load)
{
    using namespace projectstateload;
    const QList<FilterEntryRef> chain =
        m_editor.chain().objectValues().allFilters ? *m_editor.chain().objectValues().allFilters : QList<FilterEntryRef>();
    // The media value entries of each set index, gathered once for all the dictionaries.
    QHash<qint64, QVariantList> mediaValues;
    for (const QVariant &v : listOrEmpty(load->project.value(ParameterSet::presetValues))) {
        const QVariantMap entry = v.toMap();
        const std::optional<qint64> i = ParameterSet::index(entry.value(ParameterSet::presetFilterIndex));
        if (i && entry.value(ParameterSet::presetFilterValue).toMap().contains(ParameterSet::presetFilterMediaURL))
            mediaValues[*i].append(v);
    }
    ChainEditor::PanelIndexScope panelIndex(m_editor);
    for (const QVariant &item : listOrEmpty(load->project.value(ParameterSet::presetFilterParameters))) {
        const QVariantMap p = item.toMap();
        const QByteArray picture = dataOrEmpty(p.value(ProjectFile::parameterImageData));
        const QByteArray timed = dataOrEmpty(p.value(ParameterSet::parameterBookmarkData));
        const std::optional<qint64> i = ParameterSet::index(p.value(ParameterSet::parameterFilterIndex));
        if ((picture.isEmpty() && timed.isEmpty()) || !i || *i >= load->entryForIndex.size())
            continue;
        const qsizetype chainIndex = load->entryForIndex.at(*i);
        if (chainIndex < 0 || chainIndex >= chain.size())
            continue;
        // The well has its medium back when the effect writes one again.
        QVariantMap set;
        const QString title = m_editor.copyFilterParametersAtIndex(chainIndex, set, chainIndex, false);
        const QVariantList written = set.value(ParameterSet::presetFilterParameters).toList();
        if (std::any_of(written.begin(), written.end(),
                        [](const QVariant &w) { return w.toMap().contains(ParameterSet::parameterBookmarkData); }))
            continue;
        OfflineEffectMedium offline;
        offline.entry = chain.at(chainIndex);
        offline.index = *i;
        for (const QString &key : {ProjectFile::parameterImageData, ProjectFile::parameterImagePath,
                                   ParameterSet::parameterBookmarkData, ParameterSet::parameterTimeRange}) {
            if (p.contains(key))
                offline.keys.insert(key, p.value(key));
        }
        offline.values = mediaValues.value(*i);
        m_offlineEffectMedia.append(offline);
        QString path = BookmarkData::lastKnownPath(picture.isEmpty() ? timed : picture);
        if (path.isEmpty())
            path = p.value(ProjectFile::parameterImagePath).toString();
        load->missing << tr("Effect “%1” — %2").arg(title.isEmpty() ? tr("unnamed") : title,
                                                    path.isEmpty() ? tr("unknown place") : path);
    }
}
