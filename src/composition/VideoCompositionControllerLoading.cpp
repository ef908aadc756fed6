// Media into clips: library items, chosen and dropped files, files reached through a
// bookmark, clips made again from clips, reversed copies and converted sound; and the undo
// pair of clips inserted or removed as a set.
#include "composition/VideoCompositionController.h"
#include "model/WindowActivity.h"

#include "composition/ClipPoster.h"
#include "composition/CompositionHost.h"
#include "composition/MediaLibrary.h"
#include "controls/Alert.h"
#include "platform/foundation/AppSandboxFileAccess.h"
#include "platform/foundation/BookmarkData.h"
#include "platform/foundation/FileTypes.h"
#include "platform/foundation/UndoManager.h"
#include "platform/media/Asset.h"
#include "platform/media/MediaFormat.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTimer>

#include <mutex>

namespace videocompositioncontrollerloading {

// Loads the keys of `asset` and runs `then` once, on the main thread: when the loading has
// ended, or after `timeout` seconds, when it is given up (its keys then count as failed).
// The time-out belongs to the application, not to the window that asked: `then` signals
// whoever waits for the load, and must run even when that window has closed meanwhile.
void loadKeysThen(const std::shared_ptr<Asset> &asset, double timeout, std::function<void()> then)
{
    // The continuation runs once and is let go of at once, with what it holds (the asset).
    struct Pending
    {
        // Guards `then` between the two ways out, the end of the load and the time-out. Whichever
        // swaps it out first runs it; the other finds an empty function and does nothing.
        std::mutex lock;
        std::function<void()> then;
    };
    auto pending = std::make_shared<Pending>();
    pending->then = std::move(then);
    // `once` keeps `pending` alive, and `pending` keeps the continuation with its captures, for as
    // long as the load holds its callback. Emptying `then` breaks that chain, so a callback held
    // longer keeps just an empty shell and not the asset.
    const auto once = [pending] {
        // Swapped into a local and called after the guard's scope has closed, so the continuation
        // runs without the lock. Code reached from it that came back here on the same thread would
        // otherwise block on a mutex it already holds.
        std::function<void()> run;
        {
            const std::lock_guard<std::mutex> guard(pending->lock);
            run.swap(pending->then);
        }
        if (run)
            run();
    };
    // No thread is assumed for the end of the load: the callback does nothing but hand `once` to
    // the main thread, where the continuations touch the controller and its clips.
    asset->loadValuesAsynchronouslyForKeys(VideoCompositionController::assetKeys(),
                                           [once] { dispatchAsyncMain(once); });
    // The timer gets weak references, so a load that ended long before the time-out does not keep
    // its asset and continuation in memory until the timer fires.
    const std::weak_ptr<Asset> loading = asset;
    const std::weak_ptr<Pending> waiting = pending;
    // A QTimer needs a thread with an event loop, so it is started from the main thread whichever
    // thread asked. The seconds become whole milliseconds: 2.5 gives 2500, and a negative time-out
    // gives 0, which fires as soon as the event loop gets to it.
    dispatchAsyncMain([loading, waiting, timeout] {
        QTimer::singleShot(int(std::max(0.0, timeout) * 1000.0), QCoreApplication::instance(), [loading, waiting] {
            const std::shared_ptr<Pending> still = waiting.lock();
            std::function<void()> run;
            if (still) {
                const std::lock_guard<std::mutex> guard(still->lock);
                run.swap(still->then);
            }
            // An empty `run` means the load got there first. Otherwise `then` has been taken out
            // before the load is cancelled, so if cancelling makes the load report its end, `once`
            // finds nothing left and the continuation does not run a second time.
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
    // One key that failed, was cancelled or has not finished is enough to refuse. This is where a
    // timed-out load turns into a refusal, and it comes first because the questions below rely on
    // loaded values.
    for (const QString &key : keys) {
        if (asset.statusOfValueForKey(key) != Asset::KeyValueStatus::Loaded)
            return QObject::tr("The file could not be read.");
    }
    // Protected media are not playable either: the more useful reason first.
    if (asset.hasProtectedContent())
        return QObject::tr("The medium is protected.");
    if (!asset.playable())
        return QObject::tr("The file could not be read.");
    // Which track is needed depends on the use. A playable file with sound alone is refused as
    // having no video track when `audio` is false, and gives the empty string, which means
    // accepted, when it is true.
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
    // An empty path, which is what a URL that is not a local file leaves, also counts as not
    // found. The test for damage comes after this one, so it is asked about a file that exists.
    if (path.isEmpty() || !QFileInfo::exists(path))
        return QObject::tr("The file was not found.");
    // The reason opening the file as a document gives: a damaged movie is called damaged.
    if (FileTypes::isDamagedMedium(path))
        return QObject::tr("“%1” is damaged or cannot be read.").arg(QFileInfo(path).fileName());
    // What remains is a file that exists, has a readable name and is not known to be damaged, yet
    // gave no asset.
    return QObject::tr("It is not a movie or audio file.");
}

// A new clip's poster; every path takes the black one when no frame can be taken, so that a
// project's clip never silently vanishes.
SharedImage posterFor(const std::shared_ptr<Asset> &asset)
{
    const SharedImage poster = ClipPoster::posterOfAsset(asset);
    return poster ? poster : ClipPoster::blackPoster();
}

// A null semaphore means that nobody waits, so the loading paths can call this without checking
// first.
void signal(const DispatchSemaphoreRef &semaphore)
{
    if (semaphore)
        semaphore->signal();
}

} // namespace videocompositioncontrollerloading

std::shared_ptr<Asset> VideoCompositionController::assetWithURL(const QUrl &url) const
{
    return Asset::assetWithURL(url);
}

QStringList VideoCompositionController::assetKeys()
{
    // The same list serves twice: loadKeysThen loads these keys and refusalOf demands that each of
    // them is loaded. A key added here therefore becomes a condition for every clip, and a
    // property that refusalOf reads belongs here so that it is loaded before it is asked for.
    return {AssetKeyPlayable, AssetKeyHasProtectedContent, AssetKeyTracks, AssetKeyDuration};
}

bool VideoCompositionController::setUpPlaybackOfAsset(const std::shared_ptr<Asset> &asset, const QStringList &keys)
{
    // The null test comes first because refusalOf takes a reference. An empty reason is what
    // counts as usable; callers that need to show the reason call refusalOf themselves.
    return asset && videocompositioncontrollerloading::refusalOf(*asset, keys, false).isEmpty();
}

bool VideoCompositionController::setUpPlaybackOfAudioAsset(const std::shared_ptr<Asset> &asset,
                                                           const QStringList &keys)
{
    // Asks for an audio track in place of a video track, so a pure sound file passes here and a
    // silent movie does not.
    return asset && videocompositioncontrollerloading::refusalOf(*asset, keys, true).isEmpty();
}

QString VideoCompositionController::unopenableReason(const QUrl &url)
{
    return videocompositioncontrollerloading::unopenableReason(url);
}

void VideoCompositionController::reportLoadFailure(const QString &reason)
{
    // Without a host no alert is shown and the failure passes silently.
    if (m_host)
        Alert::runAlert(alertWindow(), tr("The video could not be opened."), reason);
}

void VideoCompositionController::registerAddedClip(const VideoImageRef &clip, bool rebuild)
{
    // The index is looked up here, so the clip must already be in the list when this is called.
    // The record pairs the clip with that position, which lets a later redo put it back in the
    // same place.
    const qsizetype index = m_clips->indexOf(clip.get());
    if (UndoManager *undo = undoManager())
        undo->registerUndoWithTarget(this, [this](const QVariant &record) { this->removeVideoUndoOperation(record); },
                                     clipSetRecord(ClipSet{{clip}, {index}}));
    // With `rebuild` false the undo step is still recorded, but bringing the composition up to
    // date is left to the caller.
    if (rebuild && m_host)
        m_host->rearrangeCompositionWithNewAssetTracks();
}

void VideoCompositionController::takeTrim(VideoImage &clip, VideoImage &trimSource, bool cut) const
{
    // Without a cut this copy is the whole job: both clips end up with the same range and
    // `trimSource` is unchanged.
    clip.startTime = trimSource.startTime;
    clip.endTime = trimSource.endTime;
    if (!cut)
        return;
    // The mark is a fraction of the source's current duration. With currentStart 2,
    // currentDuration 10, endTime 12 and a mark of 0.4, the new clip starts at 0.4 * 10 + 2 = 6
    // and runs to 12, while the source is shortened to end at 6. The two then meet without gap or
    // overlap.
    const double mark = m_cutMoveStartPath ? m_cutPercentStartTime : m_cutPercentEndTime;
    clip.startTime = mark * trimSource.currentDuration + trimSource.currentStart;
    // The source's end must be read before the next line moves it to the cut; the other way round
    // the new clip would start and end at the same time.
    clip.endTime = trimSource.endTime;
    trimSource.endTime = clip.startTime;
    clip.scaleFactor = trimSource.scaleFactor;
}

// ---- Library items ---------------------------------------------------------------------

void VideoCompositionController::setupLibraryAssetWithInfo(const QString &libraryPath, const QByteArray &bookmarkData)
{
    m_videoCompositionIsWorking = true;
    // Starts at 0, so the wait at the end of the callback blocks until the load's continuation has
    // signalled.
    const DispatchSemaphoreRef semaphore = DispatchSemaphore::create(0);
    QPointer<VideoCompositionController> self(this);
    // Called from the bookmark's queue, so it hops to the main thread and tests there whether the
    // controller still exists. Each early return below has to call it, or the controller would
    // stay marked as working.
    const auto stopWorking = [self] {
        dispatchAsyncMain([self] {
            if (self)
                self->setVideoCompositionIsWorking(false);
        });
    };
    AppSandboxFileAccess::fileAccess()->accessBookmarkData(
        bookmarkData, [self, libraryPath, bookmarkData, semaphore, stopWorking](const QUrl &url, bool stale) {
            // On the bookmark's own queue, with the file's access open until this returns.
            if (url.isEmpty()) {
                stopWorking();
                return;
            }
            QByteArray bookmark = bookmarkData;
            // A stale bookmark is made anew while the file can be reached. The library entry for
            // `libraryPath` is updated with it, and the clip created below gets the renewed data
            // too, not the data passed in.
            if (stale) {
                bookmark = BookmarkData::bookmarkDataWithURL(url);
                DispatchQueue::main()->sync([self, bookmark, libraryPath] {
                    if (self && self->m_neighbours.library)
                        self->m_neighbours.library->updatePathsDataWithUpdatedBookmarkData(bookmark, libraryPath);
                });
            }
            if (!Asset::isAudiovisualFile(url.toLocalFile())) {
                stopWorking();
                return;
            }
            bool started = false;
            // The call is synchronous, so capturing the locals by reference is sound: `started`
            // has its value, and the block has ended, before this queue goes on. A controller that
            // is gone leaves it false.
            DispatchQueue::main()->sync([&] {
                started = self && self->setupPlayerAssetWithURL(url, bookmark, semaphore, nullptr, false, true, nullptr);
            });
            // When nothing was started there is no continuation to signal the semaphore, so
            // waiting here would block for good.
            if (!started) {
                stopWorking();
                return;
            }
            // Keeps the callback from returning, and with it the file's access open, until the
            // load has finished or timed out. The continuation signals even if the controller has
            // gone. It needs the main thread, so this wait must not take place there.
            semaphore->wait();
        });
}

// ---- Files reached through a bookmark -----------------------------------------------------

bool VideoCompositionController::setupPlayerAssetWithURL(const QUrl &url, const QByteArray &bookmarkData,
                                                         const DispatchSemaphoreRef &semaphore,
                                                         const VideoImageRef &trimSource, bool cutVideoComposition,
                                                         bool updateVideoComposition, const std::shared_ptr<Asset> &)
{
    const std::shared_ptr<Asset> asset = assetWithURL(url);
    // False means that no load was started and the semaphore will not be signalled; a caller must
    // not wait on it then. True means that a load is under way, not that a clip exists.
    if (!asset)
        return false;
    QPointer<VideoCompositionController> self(this);
    videocompositioncontrollerloading::loadKeysThen(
        asset, m_assetLoadingTimeout,
        [self, asset, bookmarkData, semaphore, trimSource, cutVideoComposition, updateVideoComposition] {
            if (self)
                self->finishBookmarkLoad(asset, bookmarkData, trimSource, cutVideoComposition, updateVideoComposition);
            // Outside the test of `self` and after the clip has been set up: whoever waits is
            // released in every case, and finds the result already in place.
            videocompositioncontrollerloading::signal(semaphore);
        });
    return true;
}

void VideoCompositionController::finishBookmarkLoad(const std::shared_ptr<Asset> &asset,
                                                    const QByteArray &bookmarkData, const VideoImageRef &trimSource,
                                                    bool cutVideoComposition, bool updateVideoComposition)
{
    const bool closing = m_neighbours.activity && m_neighbours.activity->windowIsClosing();
    if (closing || !setUpPlaybackOfAsset(asset, assetKeys())) {
        // The working flag is touched just for a caller that asked for the composition to be
        // updated; for others it stays as they set it.
        if (updateVideoComposition)
            m_videoCompositionIsWorking = false;
        return;
    }
    const VideoImageRef clip = updateDataSourceWithArray(
        ClipSource{videocompositioncontrollerloading::posterFor(asset), asset->URL(), asset});
    if (!clip)
        return;
    clip->bookmarkData = bookmarkData;
    // The range is set before registerAddedClip, whose rebuild would otherwise lay out the clip
    // untrimmed.
    if (trimSource)
        takeTrim(*clip, *trimSource, cutVideoComposition);
    if (updateVideoComposition)
        registerAddedClip(clip, true);
}

// ---- Files the user chose ---------------------------------------------------------------

bool VideoCompositionController::setupPlayerAssetWithURL(const QUrl &url)
{
    const std::shared_ptr<Asset> asset = assetWithURL(url);
    // Nothing is loading yet, so the working flag has not been set and needs no clearing.
    // m_videoIsBlackFrames is dropped so that it does not mark the next file chosen.
    if (!asset) {
        m_videoIsBlackFrames = false;
        reportLoadFailure(unopenableReason(url));
        return false;
    }
    m_videoCompositionIsWorking = true;
    QPointer<VideoCompositionController> self(this);
    videocompositioncontrollerloading::loadKeysThen(asset, m_assetLoadingTimeout, [self, asset] {
        if (self)
            self->finishFileLoad(asset);
    });
    return true;
}

void VideoCompositionController::finishFileLoad(const std::shared_ptr<Asset> &asset)
{
    const auto stop = [this] {
        m_videoIsBlackFrames = false;
        m_videoCompositionIsWorking = false;
    };
    if (m_neighbours.activity && m_neighbours.activity->windowIsClosing()) {
        stop();
        return;
    }
    // Uses refusalOf directly, not setUpPlaybackOfAsset, because the alert needs the reason. The
    // flags are cleared before the alert goes up.
    const QString refusal = videocompositioncontrollerloading::refusalOf(*asset, assetKeys(), false);
    if (!refusal.isEmpty()) {
        stop();
        reportLoadFailure(refusal);
        return;
    }
    const VideoImageRef clip = updateDataSourceWithArray(
        ClipSource{videocompositioncontrollerloading::posterFor(asset), asset->URL(), asset});
    if (!clip) {
        stop();
        return;
    }
    // The clip's own fields are filled before registerAddedClip rebuilds the composition, and
    // m_videoIsBlackFrames is handed over before it is reset for the next file.
    clip->bookmarkData = BookmarkData::bookmarkDataWithURL(asset->URL());
    clip->isBlackFrames = m_videoIsBlackFrames;
    registerAddedClip(clip, true);
    m_videoIsBlackFrames = false;
}

// ---- Clips from clips, reversed copies, converted sound -----------------------------------

bool VideoCompositionController::setupPlayerAssetWithVideoImage(const VideoImageRef &source,
                                                                const QByteArray &bookmarkData,
                                                                const DispatchSemaphoreRef &semaphore,
                                                                const VideoImageRef &trimSource,
                                                                bool cutVideoComposition, bool updateVideoComposition)
{
    // No load is needed: the new clip shares the source's asset, and all is done before this
    // returns. The poster is a separate QImage object, so replacing one clip's picture leaves the
    // other's alone; a missing poster stays missing.
    const VideoImageRef clip =
        source ? updateDataSourceWithArray(ClipSource{source->image ? std::make_shared<const QImage>(*source->image)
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
        // The reversed copy goes along with the flag, so a duplicate of a reversed clip does not
        // need a copy of its own.
        clip->reversedAsset = source->reversedAsset;
        clip->reversedBookmarkData = source->reversedBookmarkData;
        clip->isReversed = source->isReversed;
        clip->isBlackFrames = source->isBlackFrames;
        if (updateVideoComposition)
            registerAddedClip(clip, true);
    }
    // Signalled with or without a clip, and before the caller gets control back, so a wait on the
    // semaphore afterwards does not block.
    videocompositioncontrollerloading::signal(semaphore);
    return true;
}

bool VideoCompositionController::setupReversedAssetWithURL(const QUrl &url, const QByteArray &bookmarkData,
                                                           const VideoImageRef &clip, bool setIsReversed,
                                                           const DispatchSemaphoreRef &semaphore)
{
    const std::shared_ptr<Asset> asset = assetWithURL(url);
    if (!asset)
        return false;
    QPointer<VideoCompositionController> self(this);
    videocompositioncontrollerloading::loadKeysThen(
        asset, m_assetLoadingTimeout, [self, asset, bookmarkData, clip, setIsReversed, semaphore] {
            // The continuation holds `clip` itself, so it stays valid even if it has left the list
            // meanwhile. If the window is closing or the copy is refused, the clip keeps the
            // reversed copy it had.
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
            // The signal tells that the load is over, not that it succeeded; the clip's
            // reversedAsset shows that.
            videocompositioncontrollerloading::signal(semaphore);
        });
    return true;
}

bool VideoCompositionController::setupAudioAssetWithURL(const QUrl &url, const VideoImageRef &clip,
                                                        const DispatchGroupRef &group)
{
    const std::shared_ptr<Asset> asset = assetWithURL(url);
    // On false the group is not left, so a caller that entered it must leave it itself. On true
    // the continuation leaves it once, whatever became of the load.
    if (!asset)
        return false;
    QPointer<VideoCompositionController> self(this);
    videocompositioncontrollerloading::loadKeysThen(asset, m_assetLoadingTimeout, [self, asset, url, clip, group] {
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

// ---- The clip-set undo pair ---------------------------------------------------------------

QVariantMap VideoCompositionController::clipSetRecord(const ClipSet &set)
{
    // Two parallel lists: entry i of the indexes is the position of entry i of the clips. The
    // record holds the clip refs themselves, so undo brings back the same clip objects with their
    // settings, not copies.
    QVariantList images, indexes;
    for (const VideoImageRef &clip : set.images)
        images.append(QVariant::fromValue(clip));
    for (const qsizetype index : set.indexes)
        indexes.append(qlonglong(index));
    return {{QStringLiteral("vUndoImages"), images}, {QStringLiteral("vUndoIndexes"), indexes}};
}

ClipSet VideoCompositionController::clipSetOfRecord(const QVariant &record)
{
    // The keys must match those clipSetRecord writes. A key that is not there reads as an empty
    // list, so an empty record gives an empty set.
    const QVariantMap map = record.toMap();
    ClipSet set;
    for (const QVariant &image : map.value(QStringLiteral("vUndoImages")).toList())
        set.images.append(image.value<VideoImageRef>());
    for (const QVariant &index : map.value(QStringLiteral("vUndoIndexes")).toList())
        set.indexes.append(qsizetype(index.toLongLong()));
    return set;
}

void VideoCompositionController::removeVideoUndoOperation(const QVariant &record)
{
    applyClipSetEdit(record, false);
}

void VideoCompositionController::addVideoUndoOperation(const QVariant &record)
{
    applyClipSetEdit(record, true);
}

void VideoCompositionController::applyClipSetEdit(const QVariant &record, bool insert)
{
    m_popovers->closeVideoPopovers();
    const ClipSet recorded = clipSetOfRecord(record);
    // The inverse is built from what the edit returns, not from the record passed in. Removing a
    // clip at index 2, for instance, registers an insertion with the set that was removed, and
    // running that registers a removal again, so undo and redo can alternate without end.
    const ClipSet handled = insert ? m_clips->insertRecordedClips(recorded) : m_clips->removeRecordedClips(recorded);
    // Each edit's inverse is the other, with the clips it handled.
    if (UndoManager *undo = undoManager())
        undo->registerUndoWithTarget(this, insert ? UndoManager::Action([this](const QVariant &record) { this->removeVideoUndoOperation(record); }) : UndoManager::Action([this](const QVariant &record) { this->addVideoUndoOperation(record); }),
                                     clipSetRecord(handled));
    // The clip list and the undo step are complete by now, so the strip and the composition are
    // both rebuilt from the final state.
    if (m_host) {
        m_host->reloadClipStrip();
        m_host->rearrangeCompositionWithNewAssetTracks();
    }
}
