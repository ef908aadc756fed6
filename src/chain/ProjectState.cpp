// The project file of a window: what documentStateData gathers from the window (settings,
// view state, drawn records, keyframes, clips, the effect chain with its panels' values and
// a thumbnail) and how it is written. The format itself, the clip records and the thumbnail
// are store/ProjectFile; the stored forms of keyframes store/ProjectStoredForms, those of
// paths and masks their records' own (model/PathRecord, model/MaskRecord).

#include "chain/ProjectState.h"
#include "model/WindowActivity.h"

#include "controls/SliderDoubleValue.h"
#include "model/PlaybackClock.h"

#include <QDebug>

#include <QHash>
#include <QSet>
#include <QSlider>

#include <algorithm>
#include <cmath>
#include <vector>

#include "chain/ChainEditor.h"
#include "chain/FilterPanelRecord.h"
#include "chain/PanelRecordStore.h"
#include "composition/VideoCompositionController.h"
#include "composition/VideoImage.h"
#include "model/EffectChain.h"
#include "model/EffectTraits.h"
#include "model/KeyFrame.h"
#include "model/ParameterSet.h"
#include "model/ProjectSettings.h"
#include "model/capabilities/KeyframedFilter.h"
#include "model/capabilities/MaskingFilter.h"
#include "model/capabilities/PathFilter.h"
#include "platform/foundation/BookmarkData.h"
#include "platform/foundation/FileTags.h"
#include "platform/foundation/FileTypes.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/PropertyList.h"
#include "platform/image/Filter.h"
#include "platform/image/FilterAttributes.h"
#include "platform/image/RenderContext.h"
#include "playback/ProjectPlayback.h"
#include "playback/VideoRateStops.h"
#include "store/DocumentWindow.h"
#include "store/ProjectFile.h"
#include "store/ProjectStoredForms.h"
#include "timeline/ImageBrowserController.h"
#include "timeline/TimelineView.h"

namespace projectstate {

// The project's settings keys, each only when the window holds a value.
void writeSettings(const ProjectSettings &settings, QVariantMap &project)
{
    if (settings.preferencesWantsCustomSettings) {
        project.insert(QStringLiteral("preferencesWantsCustomSettings"), true);
        if (settings.preferencesFPS)
            project.insert(QStringLiteral("preferencesFPS"), *settings.preferencesFPS);
        if (settings.preferencesWidth)
            project.insert(QStringLiteral("preferencesWidth"), qint64(*settings.preferencesWidth));
        if (settings.preferencesHeight)
            project.insert(QStringLiteral("preferecensHeight"), qint64(*settings.preferencesHeight));
        if (settings.preferencesColorSpace)
            project.insert(QStringLiteral("preferencesColorSpace"), qint64(*settings.preferencesColorSpace));
        if (settings.preferencesColor.isValid()) {
            const QColor rgb = settings.preferencesColor.toRgb();
            project.insert(QStringLiteral("preferencesColor"), QVariantList{rgb.redF(), rgb.greenF(), rgb.blueF()});
        }
    }
    if (settings.previewMaxSizeIndex)
        project.insert(QStringLiteral("preferencesPreviewMaxSize"), qint64(*settings.previewMaxSizeIndex));
    project.insert(QStringLiteral("timelineMouseMoved"), settings.preferencesTimelineMouseMoved);
}

const QString keyFrameFilterKey = QStringLiteral("filterKeyFrameFilter");
const QString keyFrameTimeKey = QStringLiteral("filterKeyFrameTime");

// The records with the chain index under `key` moved by `delta` (unchanged when 0).
QVariantList reindexed(const QVariantList &records, const QString &key, qint64 delta)
{
    if (delta == 0)
        return records;
    QVariantList moved;
    for (const QVariant &item : records) {
        QVariantMap record = item.toMap();
        const std::optional<qint64> i = ParameterSet::index(record.value(key));
        if (i && *i != ParameterSet::notFound)
            record.insert(key, qint64(*i + delta));
        moved.append(record);
    }
    return moved;
}

// The keyframe records in time order, those of one time in their order here. Each time is
// read from its record once, before the sort: read in the comparison, every one of the
// n log n comparisons took two records out of their variants and looked their times up.
QVariantList sortedByTime(QVariantList records)
{
    std::vector<std::pair<double, qsizetype>> order;
    order.reserve(size_t(records.size()));
    for (qsizetype i = 0; i < records.size(); ++i)
        order.emplace_back(ProjectFile::finiteNumber(records.at(i).toMap().value(keyFrameTimeKey)).value_or(0), i);
    std::stable_sort(order.begin(), order.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    QVariantList sorted;
    sorted.reserve(records.size());
    for (const auto &[time, i] : order)
        sorted.append(std::move(records[i]));
    return sorted;
}

// An effect whose well holds a picture (stored as "parameterImageData" and its path), as
// opposed to a timed medium (stored with its time range).
bool keepsPictureMedium(const Filter *effect)
{
    return EffectTraits::has(effect, EffectTraits::WritesMediaFile)
        && !EffectTraits::has(effect, EffectTraits::WritesTimeRange);
}

// The media path of value entries of set index `index`, or a null string.
QString mediaPathOfEntries(const QVariantList &values, qint64 index)
{
    for (const QVariant &v : values) {
        const QVariantMap entry = v.toMap();
        if (ParameterSet::index(entry.value(ParameterSet::presetFilterIndex)) != index)
            continue;
        const QVariantMap value = entry.value(ParameterSet::presetFilterValue).toMap();
        if (value.contains(ParameterSet::presetFilterMediaURL))
            return value.value(ParameterSet::presetFilterMediaURL).toString();
    }
    return {};
}

// A parameter-set dictionary turned into the project's per-filter dictionary: the time
// range as fractions of the composition, pictures under their own keys, and the path and
// mask named rather than embedded.
void makeProjectParameters(QVariantMap &p, const FilterEntry &entry, double duration, const QVariantList &values)
{
    Filter *effect = entry.filterObject.get();
    const qint64 index = ParameterSet::index(p.value(ParameterSet::parameterFilterIndex)).value_or(0);
    double start = 0.0, end = 1.0;
    if (entry.filterTime.size() == 2 && duration > 0) {
        const double s = entry.filterTime.at(0).seconds(), e = entry.filterTime.at(1).seconds();
        if (std::isfinite(s) && std::isfinite(e)) {
            start = s / duration;
            end = e / duration;
        }
    }
    p.insert(ProjectFile::parameterFilterTimes, QVariantList{start, end});

    if (p.contains(ParameterSet::parameterBookmarkData)) {
        if (keepsPictureMedium(effect)) {
            p.insert(ProjectFile::parameterImageData, p.take(ParameterSet::parameterBookmarkData));
            p.insert(ProjectFile::parameterImagePath, mediaPathOfEntries(values, index));
        }
    } else {
        p.remove(ParameterSet::parameterTimeRange); // only with a medium in the well
    }
    if (EffectTraits::has(effect, EffectTraits::WritesPath)) {
        p.remove(ParameterSet::parameterCurrentPath);
        const auto *follower = dynamic_cast<const PathFilter *>(effect);
        const PathRecordRef path = follower ? follower->currentPath() : nullptr;
        p.insert(ProjectFile::parameterPathName, path ? path->name() : QString(""));
    }
    if (EffectTraits::has(effect, EffectTraits::WritesMask)) {
        p.remove(ParameterSet::parameterCurrentMask);
        const auto *masking = dynamic_cast<const MaskingFilter *>(effect);
        const MaskRecordRef mask = masking ? masking->currentMask() : nullptr;
        p.insert(ProjectFile::parameterMaskName, mask ? mask->name() : QString(""));
    }
}

} // namespace projectstate

ProjectState::ProjectState(ChainEditor &editor, const PanelRecordStore &panels, DocumentWindow &window, WindowActivity &activity,
                           UndoManager *undoManager, PlaybackClock &clock, ProjectPlayback &playback,
                           CompositionRebuild &rebuild, const ProjectSettings &settings)
    : m_editor(editor), m_panels(panels), m_window(window), m_activity(activity), m_undoManager(undoManager), m_clock(clock),
      m_playback(playback), m_rebuild(rebuild), m_settings(settings)
{
}

ProjectState::~ProjectState() = default;

QByteArray ProjectState::playerBookmarkData() const
{
    std::lock_guard lock(m_bookmarkLock);
    return m_playerBookmarkData;
}

void ProjectState::setPlayerBookmarkData(const QByteArray &data)
{
    std::lock_guard lock(m_bookmarkLock);
    m_playerBookmarkData = data;
}

std::optional<std::pair<double, double>> ProjectState::framesStripSelection() const
{
    if (const ImageBrowserController *strip = m_views.imagesBrowserController)
        return strip->selectedTimes();
    return std::nullopt;
}

std::optional<QVariantList> ProjectState::markersArray() const
{
    if (const ImageBrowserController *strip = m_views.imagesBrowserController)
        return strip->storedMarkers();
    return std::nullopt;
}

double ProjectState::timelineZoomValue() const
{
    return m_views.timelineView ? m_views.timelineView->zoomValue() : 1.0;
}

float ProjectState::videoRateStop() const
{
    QSlider *slider = m_views.videoRateSlider;
    return slider ? float(sliderDoubleValue(slider)) : 5.0f;
}

void ProjectState::setVolumeWithSliders(float volume)
{
    m_playback.setVolume(volume);
    setSliderDoubleValue(m_views.audioSlider, volume);
    setSliderDoubleValue(m_views.globalVolumeTimelineSlider, volume);
}

void ProjectState::setVideoRateStop(double stop)
{
    // The stored rate is the one the next play uses: the window opens paused, so only the
    // value is kept and the player is left as it stands.
    setSliderDoubleValue(m_views.videoRateSlider, stop);
    m_playback.setVideoRate(double(videoRateForStop(stop)));
}

EffectChain &ProjectState::chain() const
{
    return m_editor.chain();
}

QByteArray ProjectState::documentStateData()
{
    const QVariantMap project = projectDictionary();
    return project.isEmpty() ? QByteArray() : KeyedArchiver::archivedDataWithRootObject(project);
}

bool ProjectState::canSaveProject() const
{
    return m_opening || m_window.player();
}

QVariantMap ProjectState::projectDictionary()
{
    // Until the opening completes the window holds only part of the project (its clips come
    // in at the end, the main clip's trim and the saved time with them, and before its main
    // medium has opened, nothing of it): the project goes back whole, as read.
    if (m_opening)
        return m_opening->project;
    if (!m_window.player())
        return {};

    // The main medium. A saved project keeps its bookmark byte for byte unless it went
    // stale; a movie window (or one without a document) makes one of its medium. No file is
    // written without it, and a bookmark that cannot be made leaves the old one in place.
    QByteArray bookmark;
    const QUrl documentURL = m_window.projectDocumentURL();
    if (documentURL.isLocalFile() && FileTypes::isProjectFile(documentURL.toLocalFile())) {
        bool stale = false;
        const QString path = BookmarkData::resolve(playerBookmarkData(), &stale);
        bookmark = playerBookmarkData();
        if (stale) {
            bookmark = BookmarkData::bookmarkDataWithPath(path);
            if (bookmark.isEmpty())
                return {};
            setPlayerBookmarkData(bookmark);
        }
    } else {
        bookmark = BookmarkData::bookmarkDataWithURL(documentURL);
        if (!bookmark.isEmpty())
            setPlayerBookmarkData(bookmark);
    }
    if (bookmark.isEmpty())
        return {};

    QVariantMap project;
    project.insert(ProjectFile::fileURL, bookmark);
    projectstate::writeSettings(m_settings, project);

    const double duration = m_clock.assetDuration();
    // A window without a frames strip writes back the selection and markers it read.
    const auto [trimStart, trimEnd] =
        framesStripSelection().value_or(m_readTrim.value_or(std::make_pair(0.0, 0.0)));
    project.insert(ProjectFile::globalTrimStart, trimStart);
    project.insert(ProjectFile::globalTrimDuration, trimEnd);
    project.insert(ProjectFile::globalVolume, m_playback.volume());
    const double now = m_clock.playerCurrentTime();
    project.insert(ProjectFile::globalCurrentTime, std::isfinite(now) ? now : 0.0);
    project.insert(ProjectFile::globalVideoRate, videoRateStop());
    if (const std::optional<QVariantList> markers = markersArray())
        project.insert(ProjectFile::globalMarkers, *markers);
    else if (m_readMarkers)
        project.insert(ProjectFile::globalMarkers, *m_readMarkers);
    project.insert(ProjectFile::globalTimelineZoom, timelineZoomValue());
    project.insert(ProjectFile::globalPaths, convertPathArrayToDocumentData());
    project.insert(ProjectFile::globalMasks, convertMaskArrayToDocumentData());

    // Clips: the main clip's fields at the root, every other clip a record.
    project.insert(ProjectFile::globalIndexOfMainTrack, qint32(0));
    QVariantList clips;
    QImage poster;
    // The record each offline clip was read from (the last one when a clip has two).
    QHash<const VideoImage *, const OfflineClip *> offlineRecords;
    offlineRecords.reserve(m_offlineClipRecords.size());
    for (const OfflineClip &offline : std::as_const(m_offlineClipRecords)) {
        if (const VideoImageRef clip = offline.clip.lock())
            offlineRecords.insert(clip.get(), &offline);
    }
    const QList<VideoImageRef> videoImages =
        m_views.videoCompositionController ? m_views.videoCompositionController->videoImages() : QList<VideoImageRef>();
    for (qsizetype i = 0; i < videoImages.size(); ++i) {
        const VideoImageRef &clip = videoImages.at(i);
        if (!clip)
            continue;
        if (clip->isMainTrack) {
            project.insert(ProjectFile::globalIndexOfMainTrack, qint64(i));
            ProjectFile::writeMainClipKeys(*clip, project);
            poster = clip->imageRepresentation();
        } else if (clip->isOffline) {
            // A clip whose file was missing goes back as it was read, in its place.
            const OfflineClip *stored = offlineRecords.value(clip.get());
            clips.append(stored ? ProjectFile::offlineClipRecord(*clip, stored->record, stored->placed)
                                : ProjectFile::clipRecord(*clip));
        } else {
            clips.append(ProjectFile::clipRecord(*clip));
        }
    }
    project.insert(ProjectFile::globalVideoArray, clips);

    // Effects: one name per panel (a companion's name is its main effect's), one dictionary
    // per panel entry, value entries in panel control order. Effects the last load kept as
    // stored records take their indexes before the entry that followed them, so the chain's
    // indexes in the file count them too.
    QVariantList keyFrames = convertFilterKeyFramesArrayToDocumentData();
    const QList<FilterEntryRef> entries = chain().objectValues().allFilters ? *chain().objectValues().allFilters : QList<FilterEntryRef>();
    if (!entries.isEmpty() || !m_storedEffects.isEmpty()) {
        using projectstate::reindexed;
        QSet<const FilterEntry *> companions;
        for (const auto &[view, panel] : m_panels.panelRecords()) {
            if (panel && panel->filters.size() == 2 && panel->filters.first())
                companions.insert(panel->filters.first().get());
        }
        QVariantList names, parameters, values, storedKeyFrames;
        bool hasValues = false;
        qsizetype next = 0;
        QList<qsizetype> fileIndex(entries.size(), -1);
        const auto writeStored = [&](const StoredEffect &stored) {
            const qint64 delta = qint64(next - stored.first);
            names.append(stored.name);
            parameters.append(reindexed(stored.parameters, ParameterSet::parameterFilterIndex, delta));
            values.append(reindexed(stored.values, ParameterSet::presetFilterIndex, delta));
            storedKeyFrames.append(reindexed(stored.keyFrames, projectstate::keyFrameFilterKey, delta));
            hasValues = hasValues || !stored.values.isEmpty();
            next += stored.slotCount;
        };
        QList<bool> written(m_storedEffects.size(), false);
        // The stored effects that go before each entry, and the missing medium of each entry
        // (the last one kept for it), looked up once: a search per entry made this quadratic.
        QHash<const FilterEntry *, QList<qsizetype>> storedBefore;
        for (qsizetype k = 0; k < m_storedEffects.size(); ++k) {
            const FilterEntryRef before = m_storedEffects.at(k).before.lock();
            if (!m_storedEffects.at(k).atEnd && before)
                storedBefore[before.get()].append(k);
        }
        QHash<const FilterEntry *, const OfflineEffectMedium *> offlineMedia;
        for (const OfflineEffectMedium &medium : std::as_const(m_offlineEffectMedia)) {
            if (const FilterEntryRef owner = medium.entry.lock())
                offlineMedia.insert(owner.get(), &medium);
        }
        ChainEditor::PanelIndexScope panelIndex(m_editor);
        for (qsizetype i = 0; i < entries.size(); ++i) {
            const FilterEntryRef &entry = entries.at(i);
            for (const qsizetype k : storedBefore.value(entry.get())) {
                if (!written.at(k)) {
                    writeStored(m_storedEffects.at(k));
                    written[k] = true;
                }
            }
            fileIndex[i] = next++;
            Filter *effect = entry ? entry->filterObject.get() : nullptr;
            if (!effect)
                continue;
            if (!companions.contains(entry.get()))
                names.append(effect->attributes().value(QString::fromLatin1(kCIAttributeFilterName)).toString());
            QVariantMap set;
            m_editor.copyFilterParametersAtIndex(i, set, 0, false);
            const qint64 shift = qint64(fileIndex.at(i) - i);
            QVariantList setValues = reindexed(set.value(ParameterSet::presetValues).toList(), ParameterSet::presetFilterIndex, shift);
            hasValues = hasValues || set.contains(ParameterSet::presetValues);
            const OfflineEffectMedium *offline = offlineMedia.value(entry.get());
            for (const QVariant &item : set.value(ParameterSet::presetFilterParameters).toList()) {
                QVariantMap p = item.toMap();
                projectstate::makeProjectParameters(p, *entry, duration, setValues);
                p = reindexed({p}, ParameterSet::parameterFilterIndex, shift).first().toMap();
                // A medium that was missing at the load stays in the file while the well is empty.
                if (offline && !p.contains(ParameterSet::parameterBookmarkData) && !p.contains(ProjectFile::parameterImageData)) {
                    for (auto it = offline->keys.begin(); it != offline->keys.end(); ++it)
                        p.insert(it.key(), it.value());
                    setValues.append(reindexed(offline->values, ParameterSet::presetFilterIndex, fileIndex.at(i) - offline->index));
                    hasValues = hasValues || !offline->values.isEmpty();
                    offline = nullptr;
                }
                parameters.append(p);
            }
            values.append(setValues);
        }
        for (qsizetype k = 0; k < m_storedEffects.size(); ++k) {
            if (!written.at(k))
                writeStored(m_storedEffects.at(k));
        }
        project.insert(ParameterSet::presetFilters, names);
        project.insert(ParameterSet::presetFilterParameters, parameters);
        if (hasValues)
            project.insert(ParameterSet::presetValues, values);

        // Keyframes name their effect by its index in the file.
        for (QVariant &item : keyFrames) {
            QVariantMap k = item.toMap();
            const std::optional<qint64> i = ParameterSet::index(k.value(projectstate::keyFrameFilterKey));
            if (i && *i >= 0 && *i < fileIndex.size() && fileIndex.at(*i) != *i) {
                k.insert(projectstate::keyFrameFilterKey, qint64(fileIndex.at(*i)));
                item = k;
            }
        }
        if (!storedKeyFrames.isEmpty()) {
            keyFrames.append(storedKeyFrames);
            keyFrames = projectstate::sortedByTime(std::move(keyFrames));
        }
    }
    project.insert(ProjectFile::globalFilterKeyFrames, keyFrames);

    QImage picture = imageForDocument();
    if (picture.isNull())
        picture = poster;
    project.insert(ProjectFile::globalVideoThumbnail, ProjectFile::thumbnailData(picture));
    return project;
}

bool ProjectState::saveDocumentStateToURL(const QVariantList &arguments)
{
    if (arguments.isEmpty())
        return false;
    const QUrl url = arguments.first().toUrl();
    const QString path = url.toLocalFile();
    const QByteArray data = path.isEmpty() ? QByteArray() : documentStateData();
    if (data.isEmpty())
        return false;
    // Atomically: a failed write leaves the previous file as it was.
    if (!PropertyList::writeFileAtomically(data, path))
        return false;
    if (arguments.size() > 1)
        FileTags::setTags(path, arguments.at(1).toStringList());
    m_window.documentDidSaveToURL(url);
    return true;
}

QImage ProjectState::imageForDocument() const
{
    const bool hasEffects = chain().objectValues().allFilters && !chain().objectValues().allFilters->isEmpty();
    const PixelBufferRef drawn = m_playback.drawingPixelBuffer();
    const PixelBufferRef buffer = hasEffects && drawn ? drawn : m_playback.originalPixelBuffer();
    if (!buffer)
        return {};
    const Image image = Image::imageWithPixelBuffer(buffer);
    const Rect extent = image.extent();
    if (extent.isEmpty() || extent.isInfinite())
        return {};
    RenderContext context;
    return context.createQImage(image, extent);
}

void ProjectState::resetDocumentFilterStateFrom(QObject *)
{
    if (!m_activity.isIdle())
        return;
    if (m_clock.playerRate() != 0.0)
        m_clock.pausePlayer();
    chain().setIgnoreUpdateStaticBuffer(true);
    const int removed = m_editor.removeAllFilterPanels();
    chain().setIgnoreUpdateStaticBuffer(false);
    if (removed > 0) {
        if (m_views.timelineView)
            m_views.timelineView->drag().indexOfSelectedFilter = TimelineView::NotFound;
    }
}

QVariantList ProjectState::convertPathArrayToDocumentData() const
{
    QVariantList stored;
    for (const PathRecordRef &path : std::as_const(chain().pathsArray())) {
        if (path)
            stored.append(path->storedRecord());
    }
    return stored;
}

QVariantList ProjectState::convertMaskArrayToDocumentData() const
{
    QVariantList stored;
    for (const MaskRecordRef &mask : std::as_const(chain().masksArray())) {
        if (mask)
            stored.append(mask->storedRecord());
    }
    return stored;
}

QVariantList ProjectState::convertFilterKeyFramesArrayToDocumentData()
{
    const ProjectStoredForms::ChainIndexes indexes = ProjectStoredForms::chainIndexes(chain().objectValues().allFilters);
    QVariantList stored;
    stored.reserve(chain().filterKeyFrames().size());
    for (const std::shared_ptr<KeyFrame> &k : std::as_const(chain().filterKeyFrames())) {
        if (k)
            stored.append(ProjectStoredForms::storedKeyFrame(*k, indexes));
    }
    return stored;
}

// A damaged record is left out with its reason; the others are read.
void ProjectState::loadPathArrayFromDocumentData(const QVariantList &paths)
{
    for (qsizetype i = 0; i < paths.size(); ++i) {
        QString reason;
        if (std::optional<PathRecord> path = PathRecord::fromStoredRecord(paths.at(i), &reason))
            chain().pathsArray().append(std::make_shared<PathRecord>(std::move(*path)));
        else
            qWarning() << "The project's path" << i << "is left out:" << reason;
    }
}

void ProjectState::loadMaskArrayFromDocumentData(const QVariantList &masks)
{
    for (qsizetype i = 0; i < masks.size(); ++i) {
        QString reason;
        if (std::optional<MaskRecord> mask = MaskRecord::fromStoredRecord(masks.at(i), &reason))
            chain().masksArray().append(std::make_shared<MaskRecord>(std::move(*mask)));
        else
            qWarning() << "The project's mask" << i << "is left out:" << reason;
    }
}

void ProjectState::loadFilterKeyFramesArrayFromDocumentData(
    const QVariantList &keyFrames, const std::function<FilterEntryRef(qint64)> &entryForIndex)
{
    const int32_t scale = m_clock.videoTimeScale() > 0 ? m_clock.videoTimeScale() : 600;
    QList<std::shared_ptr<KeyFrame>> loaded = chain().filterKeyFrames();
    for (const QVariant &stored : keyFrames) {
        std::shared_ptr<KeyFrame> k =
            ProjectStoredForms::keyFrame(stored, entryForIndex, scale, chain().angleInterpolationDirection());
        if (!k)
            continue;
        if (auto *keyframed = dynamic_cast<KeyframedFilter *>(k->filterKeyFrameFilter.data()))
            keyframed->setFilterNeedsKeyframes(true);
        loaded.append(k);
    }
    // The list is kept in time order; keyframes of one time keep their file order.
    std::stable_sort(loaded.begin(), loaded.end(), [](const std::shared_ptr<KeyFrame> &a, const std::shared_ptr<KeyFrame> &b) {
        return MediaTime::compare(a->filterKeyFrameTime, b->filterKeyFrameTime) < 0;
    });
    chain().setKeyFrames(loaded, nullptr);
}
