// The project file of a window: what documentStateData gathers from the window (settings,
// view state, drawn records, keyframes, clips, the effect chain with its panels' values and
// a thumbnail) and how it is written. The format itself, the clip records and the thumbnail
// are store/ProjectFile; the stored forms of paths, masks and keyframes store/ProjectStoredForms.

#include "app/GLVideoController.h"

#include <QDebug>
#include <QSaveFile>
#include <QSlider>

#include <QSet>

#include <algorithm>
#include <cmath>

#include "app/Document.h"
#include "chain/FilterPanelRecord.h"
#include "composition/VideoCompositionController.h"
#include "composition/VideoImage.h"
#include "model/EffectTraits.h"
#include "model/KeyFrame.h"
#include "model/ParameterSet.h"
#include "model/capabilities/KeyframedFilter.h"
#include "model/capabilities/MaskingFilter.h"
#include "model/capabilities/PathFilter.h"
#include "platform/foundation/BookmarkData.h"
#include "platform/foundation/FileTags.h"
#include "platform/foundation/FileTypes.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/image/Filter.h"
#include "platform/image/FilterAttributes.h"
#include "platform/image/RenderContext.h"
#include "playback/PlaybackEngine.h"
#include "store/ProjectFile.h"
#include "store/ProjectStoredForms.h"
#include "timeline/TimelineView.h"

namespace glvideocontrollerproject {

const QString pathNameKey = QStringLiteral("pathName");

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
        p.insert(ProjectFile::parameterPathName,
                 follower ? follower->currentPath().value(pathNameKey).toString() : QString(""));
    }
    if (EffectTraits::has(effect, EffectTraits::WritesMask)) {
        p.remove(ParameterSet::parameterCurrentMask);
        const auto *masking = dynamic_cast<const MaskingFilter *>(effect);
        p.insert(ProjectFile::parameterMaskName,
                 masking ? masking->currentMask().value(pathNameKey).toString() : QString(""));
    }
}

} // namespace glvideocontrollerproject

QByteArray GLVideoController::documentStateData()
{
    const QVariantMap project = projectDictionary();
    return project.isEmpty() ? QByteArray() : KeyedArchiver::archivedDataWithRootObject(project);
}

QVariantMap GLVideoController::projectDictionary()
{
    if (!player())
        return {};

    // The main medium. A saved project keeps its bookmark byte for byte unless it went
    // stale; a movie window (or one without a document) makes one of its medium. No file is
    // written without it, and a bookmark that cannot be made leaves the old one in place.
    QByteArray bookmark;
    const QUrl documentURL = document ? document->fileURL() : assetURL();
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
    glvideocontrollerproject::writeSettings(projectSettings(), project);

    const double duration = filterTimeDuration();
    const FramesStripHandles handles = framesStripHandles().value_or(FramesStripHandles{});
    const auto [trimStart, trimEnd] = ProjectFile::trimTimes(handles.startX, handles.endX, handles.width, duration);
    project.insert(ProjectFile::globalTrimStart, trimStart);
    project.insert(ProjectFile::globalTrimDuration, trimEnd);
    project.insert(ProjectFile::globalVolume, volume());
    const double now = playerCurrentTime();
    project.insert(ProjectFile::globalCurrentTime, std::isfinite(now) ? now : 0.0);
    project.insert(ProjectFile::globalVideoRate, videoRateSlider ? float(sliderDoubleValue(videoRateSlider)) : 5.0f);
    if (const std::optional<QVariantList> markers = markersArray())
        project.insert(ProjectFile::globalMarkers, *markers);
    project.insert(ProjectFile::globalTimelineZoom, timelineZoomValue());
    project.insert(ProjectFile::globalPaths, convertPathArrayToDocumentData());
    project.insert(ProjectFile::globalFilterKeyFrames, convertFilterKeyFramesArrayToDocumentData());
    project.insert(ProjectFile::globalMasks, convertMaskArrayToDocumentData());

    // Clips: the main clip's fields at the root, every other clip a record.
    project.insert(ProjectFile::globalIndexOfMainTrack, qint32(0));
    QVariantList clips;
    SharedImage poster;
    const QList<VideoImageRef> videoImages =
        videoCompositionController ? videoCompositionController->videoImages() : QList<VideoImageRef>();
    for (qsizetype i = 0; i < videoImages.size(); ++i) {
        const VideoImageRef &clip = videoImages.at(i);
        if (!clip)
            continue;
        if (clip->isMainTrack) {
            project.insert(ProjectFile::globalIndexOfMainTrack, qint64(i));
            ProjectFile::writeMainClipKeys(*clip, project);
            poster = clip->image;
        } else {
            clips.append(ProjectFile::clipRecord(*clip));
        }
    }
    // Clips that could not be found when the project was opened keep their records.
    for (const QVariantMap &record : std::as_const(m_offlineClipRecords))
        clips.append(record);
    project.insert(ProjectFile::globalVideoArray, clips);

    // Effects: one name per panel (a companion's name is its main effect's), one dictionary
    // per panel entry, value entries in panel control order.
    if (objectValues().allFilters) {
        const QList<FilterEntryRef> entries = *objectValues().allFilters;
        QSet<const FilterEntry *> companions;
        for (const auto &[view, panel] : std::as_const(panelRecords)) {
            if (panel && panel->filters.size() == 2 && panel->filters.first())
                companions.insert(panel->filters.first().get());
        }
        QVariantList names, parameters, values;
        bool hasValues = false;
        for (qsizetype i = 0; i < entries.size(); ++i) {
            const FilterEntryRef &entry = entries.at(i);
            Filter *effect = entry ? entry->filterObject.get() : nullptr;
            if (!effect)
                continue;
            if (!companions.contains(entry.get()))
                names.append(effect->attributes().value(QString::fromLatin1(kCIAttributeFilterName)).toString());
            QVariantMap set;
            copyFilterParametersAtIndex(i, set, 0, false);
            const QVariantList setValues = set.value(ParameterSet::presetValues).toList();
            hasValues = hasValues || set.contains(ParameterSet::presetValues);
            for (const QVariant &item : set.value(ParameterSet::presetFilterParameters).toList()) {
                QVariantMap p = item.toMap();
                glvideocontrollerproject::makeProjectParameters(p, *entry, duration, setValues);
                parameters.append(p);
            }
            values.append(setValues);
        }
        if (!entries.isEmpty()) {
            project.insert(ParameterSet::presetFilters, names);
            project.insert(ParameterSet::presetFilterParameters, parameters);
            if (hasValues)
                project.insert(ParameterSet::presetValues, values);
        }
    }

    QImage picture = imageForDocument();
    if (picture.isNull() && poster)
        picture = *poster;
    project.insert(ProjectFile::globalVideoThumbnail, ProjectFile::thumbnailData(picture));
    return project;
}

bool GLVideoController::saveDocumentStateToURL(const QVariantList &arguments)
{
    if (arguments.isEmpty())
        return false;
    const QUrl url = arguments.first().toUrl();
    const QString path = url.toLocalFile();
    const QByteArray data = path.isEmpty() ? QByteArray() : documentStateData();
    if (data.isEmpty())
        return false;
    // Atomically: a failed write leaves the previous file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        return false;
    if (arguments.size() > 1)
        FileTags::setTags(path, arguments.at(1).toStringList());
    if (document)
        document->didSaveToURL(url);
    return true;
}

QImage GLVideoController::imageForDocument() const
{
    const bool hasEffects = objectValues().allFilters && !objectValues().allFilters->isEmpty();
    const PixelBufferRef buffer = hasEffects && playback()._drawingPixelBuffer ? playback()._drawingPixelBuffer
                                                                              : playback()._originalPixelBuffer;
    if (!buffer)
        return {};
    const Image image = Image::imageWithPixelBuffer(buffer);
    const Rect extent = image.extent();
    if (extent.isEmpty() || extent.isInfinite())
        return {};
    RenderContext context;
    return context.createQImage(image, extent);
}

void GLVideoController::resetDocumentFilterStateFrom(QObject *)
{
    if (!viewControlsEnabled || controllerIsWorking
        || (videoCompositionController && videoCompositionController->videoCompositionIsWorking))
        return;
    if (playerRate() != 0.0)
        pausePlayer();
    setIgnoreUpdateStaticBuffer(true);
    QList<QPointer<QWidget>> views;
    for (const auto &[view, panel] : std::as_const(panelRecords)) {
        if (view && panel)
            views.append(view);
    }
    int removed = 0;
    for (const QPointer<QWidget> &view : std::as_const(views)) {
        if (!view)
            continue; // went with an earlier panel
        removeFilterFrom(view.data());
        ++removed;
    }
    setIgnoreUpdateStaticBuffer(false);
    if (removed > 0) {
        if (timelineView)
            timelineView->indexOfSelectedFilter = TimelineView::NotFound;
        updateStaticPixelBuffer();
    }
}

QVariantList GLVideoController::convertPathArrayToDocumentData() const
{
    QVariantList stored;
    for (const QVariant &path : m_chain->pathsArray())
        stored.append(ProjectStoredForms::storedPath(path.toMap()));
    return stored;
}

QVariantList GLVideoController::convertMaskArrayToDocumentData() const
{
    QVariantList stored;
    for (const QVariant &mask : m_chain->masksArray())
        stored.append(ProjectStoredForms::storedMask(mask.toMap()));
    return stored;
}

QVariantList GLVideoController::convertFilterKeyFramesArrayToDocumentData()
{
    QVariantList stored;
    for (const std::shared_ptr<KeyFrame> &k : std::as_const(filterKeyFrames())) {
        if (k)
            stored.append(ProjectStoredForms::storedKeyFrame(*k, objectValues().allFilters));
    }
    return stored;
}

void GLVideoController::loadPathArrayFromDocumentData(const QVariantList &paths)
{
    for (const QVariant &stored : paths) {
        if (const std::optional<QVariantMap> path = ProjectStoredForms::path(stored))
            pathsArray().append(*path);
    }
}

void GLVideoController::loadMaskArrayFromDocumentData(const QVariantList &masks)
{
    for (const QVariant &stored : masks) {
        if (const std::optional<QVariantMap> mask = ProjectStoredForms::mask(stored))
            masksArray().append(*mask);
    }
}

void GLVideoController::loadFilterKeyFramesArrayFromDocumentData(
    const QVariantList &keyFrames, const std::function<FilterEntryRef(qint64)> &entryForIndex)
{
    const int32_t scale = playback().videoTimeScale > 0 ? playback().videoTimeScale : 600;
    for (const QVariant &stored : keyFrames) {
        std::shared_ptr<KeyFrame> k =
            ProjectStoredForms::keyFrame(stored, entryForIndex, scale, angleInterpolationDirection());
        if (!k)
            continue;
        if (auto *keyframed = dynamic_cast<KeyframedFilter *>(k->filterKeyFrameFilter.data()))
            keyframed->setFilterNeedsKeyframes(true);
        filterKeyFrames().append(k);
    }
    // The list is kept in time order; keyframes of one time keep their file order.
    std::stable_sort(filterKeyFrames().begin(), filterKeyFrames().end(),
                     [](const std::shared_ptr<KeyFrame> &a, const std::shared_ptr<KeyFrame> &b) {
                         return MediaTime::compare(a->filterKeyFrameTime, b->filterKeyFrameTime) < 0;
                     });
}

double GLVideoController::timelineZoomValue() const
{
    return timelineView ? timelineView->zoomValue : 1.0;
}

void GLVideoController::setTimelineZoomValue(double zoom)
{
    if (timelineView)
        timelineView->setZoomValue(zoom);
}
