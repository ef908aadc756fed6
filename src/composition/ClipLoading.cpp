#include "composition/ClipLoading.h"

#include "composition/VideoCompositionController.h"
#include "model/WindowActivity.h"

#include "composition/ClipPoster.h"
#include "composition/CompositionHost.h"
#include "composition/MediaLibrary.h"
#include "controls/Alert.h"
#include "platform/foundation/AppSandboxFileAccess.h"
#include "platform/foundation/BookmarkData.h"
#include "platform/foundation/FileTypes.h"
#include "platform/foundation/RegularFile.h"
#include "platform/foundation/UndoManager.h"
#include "platform/media/Asset.h"
#include "platform/media/MediaFormat.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTimer>

#include <mutex>
#include <utility>

namespace cliploading {

// Loads the keys of `asset` and runs `then` once, on the main thread: when the loading has
// ended, or after `timeout` seconds, when it is given up (its keys then count as failed).
// The time-out belongs to the application, not to the window that asked: `then` signals
// whoever waits for the load, and must run even when that window has closed meanwhile.
void loadKeysThen(const std::shared_ptr<Asset> &asset, double timeout, std::function<void()> then)
{
    // The continuation runs once and is let go of at once, with what it holds (the asset).
    struct Pending
    {
        std::mutex lock;
        std::function<void()> then;
    };
    auto pending = std::make_shared<Pending>();
    pending->then = std::move(then);
    const auto once = [pending] {
        std::function<void()> run;
        {
            const std::lock_guard<std::mutex> guard(pending->lock);
            run.swap(pending->then);
        }
        if (run)
            run();
    };
    asset->loadValuesAsynchronouslyForKeys(ClipLoading::assetKeys(),
                                           [once] { dispatchAsyncMain(once); });
    const std::weak_ptr<Asset> loading = asset;
    const std::weak_ptr<Pending> waiting = pending;
    dispatchAsyncMain([loading, waiting, timeout] {
        QTimer::singleShot(int(std::max(0.0, timeout) * 1000.0), QCoreApplication::instance(), [loading, waiting] {
            const std::shared_ptr<Pending> still = waiting.lock();
            std::function<void()> run;
            if (still) {
                const std::lock_guard<std::mutex> guard(still->lock);
                run.swap(still->then);
            }
            if (!run)
                return;
            // A load that never ends counts as keys that failed.
            if (const std::shared_ptr<Asset> stuck = loading.lock())
                stuck->cancelLoading();
            run();
        });
    });
}

// Why a loaded asset cannot become a clip (or give its sound, with `audio`); empty when it can.
QString refusalOf(const Asset &asset, const QStringList &keys, bool audio)
{
    for (const QString &key : keys) {
        if (asset.statusOfValueForKey(key) != Asset::KeyValueStatus::Loaded)
            return QObject::tr("The file could not be read.");
    }
    // Protected media are not playable either: the more useful reason first.
    if (asset.hasProtectedContent())
        return QObject::tr("The medium is protected.");
    if (!asset.playable())
        return QObject::tr("The file could not be read.");
    if (asset.tracksWithMediaType(audio ? MediaTypeAudio : MediaTypeVideo).empty())
        return audio ? QObject::tr("The medium has no audio track.") : QObject::tr("The medium has no video track.");
    return QString();
}

// Why a file cannot even be opened as an asset.
QString unopenableReason(const QUrl &url)
{
    const QString path = url.isLocalFile() ? url.toLocalFile() : QString();
    if (FileTypes::hasUndecodableName(path))
        return FileTypes::undecodableNameReason(path);
    if (path.isEmpty() || !QFileInfo::exists(path))
        return QObject::tr("The file was not found.");
    // A pipe or a device is said to be one, not taken for a damaged movie.
    if (!QFileInfo(path).isDir() && !RegularFile::isRegularFile(path))
        return RegularFile::namedRefusalOf(path);
    // The reason opening the file as a document gives: a damaged movie is called damaged.
    if (FileTypes::isDamagedMedium(path))
        return QObject::tr("“%1” is damaged or cannot be read.").arg(QFileInfo(path).fileName());
    return QObject::tr("It is not a movie or audio file.");
}

// A new clip's poster; every path takes the black one when no frame can be taken, so that a
// project's clip never silently vanishes.
SharedImage posterFor(const std::shared_ptr<Asset> &asset)
{
    const SharedImage poster = ClipPoster::posterOfAsset(asset);
    return poster ? poster : ClipPoster::blackPoster();
}

void signal(const DispatchSemaphoreRef &semaphore)
{
    if (semaphore)
        semaphore->signal();
}

} // namespace cliploading

ClipLoading::ClipLoading(VideoCompositionController &clips)
    : m_clips(clips), m_assetMaker([](const QUrl &url) { return Asset::assetWithURL(url); })
{
}

void ClipLoading::setAssetMaker(AssetMaker maker)
{
    m_assetMaker = std::move(maker);
}

std::shared_ptr<Asset> ClipLoading::assetWithURL(const QUrl &url) const
{
    return m_assetMaker ? m_assetMaker(url) : nullptr;
}

QStringList ClipLoading::assetKeys()
{
    return {AssetKeyPlayable, AssetKeyHasProtectedContent, AssetKeyTracks, AssetKeyDuration};
}

bool ClipLoading::setUpPlaybackOfAsset(const std::shared_ptr<Asset> &asset, const QStringList &keys)
{
    return asset && cliploading::refusalOf(*asset, keys, false).isEmpty();
}

bool ClipLoading::setUpPlaybackOfAudioAsset(const std::shared_ptr<Asset> &asset,
                                                           const QStringList &keys)
{
    return asset && cliploading::refusalOf(*asset, keys, true).isEmpty();
}

QString ClipLoading::unopenableReason(const QUrl &url)
{
    return cliploading::unopenableReason(url);
}

void ClipLoading::reportUnopenable(const QUrl &url)
{
    reportLoadFailure(unopenableReason(url));
}

void ClipLoading::reportLoadFailure(const QString &reason)
{
    if (m_clips.host())
        Alert::runAlert(m_clips.alertWindow(), tr("The video could not be opened."), reason);
}

void ClipLoading::takeTrim(VideoImage &clip, VideoImage &trimSource, bool cut) const
{
    clip.startTime = trimSource.startTime;
    clip.endTime = trimSource.endTime;
    if (!cut)
        return;
    const double mark = m_clips.cuts().cutMoveStartPath() ? m_clips.cuts().cutPercentStartTime() : m_clips.cuts().cutPercentEndTime();
    clip.startTime = mark * trimSource.currentDuration + trimSource.currentStart;
    clip.endTime = trimSource.endTime;
    trimSource.endTime = clip.startTime;
    clip.scaleFactor = trimSource.scaleFactor;
}

// ---- Library items ---------------------------------------------------------------------

void ClipLoading::setupLibraryAssetWithInfo(const QString &libraryPath, const QByteArray &bookmarkData)
{
    m_clips.setVideoCompositionIsWorking(true);
    const DispatchSemaphoreRef semaphore = DispatchSemaphore::create(0);
    QPointer<VideoCompositionController> self(&m_clips);
    const auto stopWorking = [self] {
        dispatchAsyncMain([self] {
            if (self)
                self->setVideoCompositionIsWorking(false);
        });
    };
    AppSandboxFileAccess::fileAccess()->accessBookmarkData(
        bookmarkData, [self, this, libraryPath, bookmarkData, semaphore, stopWorking](const QUrl &url, bool stale) {
            // On the bookmark's own queue, with the file's access open until this returns.
            if (url.isEmpty()) {
                stopWorking();
                return;
            }
            QByteArray bookmark = bookmarkData;
            if (stale) {
                bookmark = BookmarkData::bookmarkDataWithURL(url);
                DispatchQueue::main()->sync([self, bookmark, libraryPath] {
                    if (self && self->library())
                        self->library()->updatePathsDataWithUpdatedBookmarkData(bookmark, libraryPath);
                });
            }
            if (!Asset::isAudiovisualFile(url.toLocalFile())) {
                stopWorking();
                return;
            }
            bool started = false;
            DispatchQueue::main()->sync([&] {
                started = self && setupPlayerAssetWithURL(url, bookmark, semaphore, nullptr, false, true, nullptr);
            });
            if (!started) {
                stopWorking();
                return;
            }
            semaphore->wait();
        });
}

// ---- Files reached through a bookmark -----------------------------------------------------

bool ClipLoading::setupPlayerAssetWithURL(const QUrl &url, const QByteArray &bookmarkData,
                                                         const DispatchSemaphoreRef &semaphore,
                                                         const VideoImageRef &trimSource, bool cutVideoComposition,
                                                         bool updateVideoComposition, const std::shared_ptr<Asset> &)
{
    const std::shared_ptr<Asset> asset = assetWithURL(url);
    if (!asset)
        return false;
    QPointer<VideoCompositionController> self(&m_clips);
    cliploading::loadKeysThen(
        asset, m_assetLoadingTimeout,
        [self, this, asset, bookmarkData, semaphore, trimSource, cutVideoComposition, updateVideoComposition] {
            if (self)
                finishBookmarkLoad(asset, bookmarkData, trimSource, cutVideoComposition, updateVideoComposition);
            cliploading::signal(semaphore);
        });
    return true;
}

void ClipLoading::finishBookmarkLoad(const std::shared_ptr<Asset> &asset,
                                                    const QByteArray &bookmarkData, const VideoImageRef &trimSource,
                                                    bool cutVideoComposition, bool updateVideoComposition)
{
    const bool closing = m_clips.activity() && m_clips.activity()->windowIsClosing();
    if (closing || !setUpPlaybackOfAsset(asset, assetKeys())) {
        if (updateVideoComposition)
            m_clips.setVideoCompositionIsWorking(false);
        return;
    }
    const VideoImageRef clip = m_clips.updateDataSourceWithArray(
        ClipSource{cliploading::posterFor(asset), asset->URL(), asset});
    if (!clip)
        return;
    clip->bookmarkData = bookmarkData;
    if (trimSource)
        takeTrim(*clip, *trimSource, cutVideoComposition);
    if (updateVideoComposition)
        m_clips.registerAddedClip(clip, true);
}

// ---- Files the user chose ---------------------------------------------------------------

bool ClipLoading::setupPlayerAssetWithURL(const QUrl &url)
{
    const std::shared_ptr<Asset> asset = assetWithURL(url);
    if (!asset) {
        setVideoIsBlackFrames(false);
        reportLoadFailure(unopenableReason(url));
        return false;
    }
    m_clips.setVideoCompositionIsWorking(true);
    QPointer<VideoCompositionController> self(&m_clips);
    cliploading::loadKeysThen(asset, m_assetLoadingTimeout, [self, this, asset] {
        if (self)
            finishFileLoad(asset);
    });
    return true;
}

void ClipLoading::finishFileLoad(const std::shared_ptr<Asset> &asset)
{
    const auto stop = [this] {
        setVideoIsBlackFrames(false);
        m_clips.setVideoCompositionIsWorking(false);
    };
    if (m_clips.activity() && m_clips.activity()->windowIsClosing()) {
        stop();
        return;
    }
    const QString refusal = cliploading::refusalOf(*asset, assetKeys(), false);
    if (!refusal.isEmpty()) {
        stop();
        reportLoadFailure(refusal);
        return;
    }
    if (m_videoIsBlackFrames && m_blackFramesPlacing)
        std::exchange(m_blackFramesPlacing, {})();
    const VideoImageRef clip = m_clips.updateDataSourceWithArray(
        ClipSource{cliploading::posterFor(asset), asset->URL(), asset});
    if (!clip) {
        stop();
        return;
    }
    clip->bookmarkData = BookmarkData::bookmarkDataWithURL(asset->URL());
    clip->isBlackFrames = m_videoIsBlackFrames;
    m_clips.registerAddedClip(clip, true);
    setVideoIsBlackFrames(false);
}

// ---- Clips from clips, reversed copies, converted sound -----------------------------------

bool ClipLoading::setupPlayerAssetWithVideoImage(const VideoImageRef &source,
                                                                const QByteArray &bookmarkData,
                                                                const DispatchSemaphoreRef &semaphore,
                                                                const VideoImageRef &trimSource,
                                                                bool cutVideoComposition, bool updateVideoComposition)
{
    const VideoImageRef clip =
        source ? m_clips.updateDataSourceWithArray(ClipSource{source->image ? std::make_shared<const QImage>(*source->image)
                                                                    : nullptr,
                                                      source->assetURL, source->asset})
               : nullptr;
    if (clip) {
        clip->bookmarkData = bookmarkData;
        if (trimSource) {
            takeTrim(*clip, *trimSource, cutVideoComposition);
            clip->customName = trimSource->customName;
        }
        // The same lists: thumbnails are made once per source.
        clip->videoFrames = source->videoFrames;
        clip->posterMadeWhenShown = source->posterMadeWhenShown;
        clip->videoTimes = source->videoTimes;
        clip->reversedVideoFrames = source->reversedVideoFrames;
        clip->reversedAsset = source->reversedAsset;
        clip->reversedBookmarkData = source->reversedBookmarkData;
        clip->isReversed = source->isReversed;
        clip->isBlackFrames = source->isBlackFrames;
        if (updateVideoComposition)
            m_clips.registerAddedClip(clip, true);
    }
    cliploading::signal(semaphore);
    return true;
}

bool ClipLoading::setupReversedAssetWithURL(const QUrl &url, const QByteArray &bookmarkData,
                                                           const VideoImageRef &clip, bool setIsReversed,
                                                           const DispatchSemaphoreRef &semaphore)
{
    const std::shared_ptr<Asset> asset = assetWithURL(url);
    if (!asset)
        return false;
    QPointer<VideoCompositionController> self(&m_clips);
    cliploading::loadKeysThen(
        asset, m_assetLoadingTimeout, [self, asset, bookmarkData, clip, setIsReversed, semaphore] {
            if (self && clip && !(self->activity() && self->activity()->windowIsClosing())
                && setUpPlaybackOfAsset(asset, assetKeys())) {
                clip->reversedAsset = asset;
                clip->reversedBookmarkData = bookmarkData;
                if (setIsReversed)
                    clip->isReversed = true;
                // A clip read reversed from a project shows its reversed copy's pictures, not
                // the forward ones the strip drew while the copy was loading.
                if (clip->isReversed)
                    self->showClipAnew(*clip);
            }
            cliploading::signal(semaphore);
        });
    return true;
}

bool ClipLoading::setupAudioAssetWithURL(const QUrl &url, const VideoImageRef &clip,
                                                        const DispatchGroupRef &group)
{
    const std::shared_ptr<Asset> asset = assetWithURL(url);
    if (!asset)
        return false;
    QPointer<VideoCompositionController> self(&m_clips);
    cliploading::loadKeysThen(asset, m_assetLoadingTimeout, [self, asset, url, clip, group] {
        if (self && clip && !(self->activity() && self->activity()->windowIsClosing())
            && setUpPlaybackOfAudioAsset(asset, assetKeys())) {
            clip->audioAsset = asset;
            clip->audioAssetURL = url;
        }
        if (group)
            group->leave();
    });
    return true;
}

