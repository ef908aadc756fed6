// Opening the document's medium: the type check, the asset and its key loading, and the
// continuation on the main thread that runs the player set-up or reports why it could not.

#include "app/GLVideoController.h"

#include "platform/foundation/FileTypes.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/Asset.h"
#include "platform/media/Player.h"
#include "playback/PlaybackEngine.h"

#include <QDebug>
#include <QFileInfo>
#include <QTimer>

namespace {

const QString kSetupNotCompleted = QStringLiteral("videoControllerSetupNotCompleted");

QStringList assetKeys()
{
    return {AssetKeyPlayable, AssetKeyHasProtectedContent, AssetKeyTracks, AssetKeyDuration};
}

} // namespace

std::shared_ptr<Asset> GLVideoController::assetWithURL(const QUrl &url) const
{
    return Asset::assetWithURL(url);
}

bool GLVideoController::setupVideoPlayerWithURL(const QUrl &url, const DispatchSemaphoreRef &semaphore)
{
    // Any thread: only the file system, the asset and the lock-guarded fields are touched
    // here. Only regular files count, so a FIFO or a device never makes the caller wait.
    const QString path = url.isLocalFile() ? url.toLocalFile() : QString();
    if (path.isEmpty() || !QFileInfo(path).isFile() || !FileTypes::isAudiovisualFile(path)) {
        const QString reason = tr("It is not a movie or audio file.");
        qWarning("Medium not opened (%s): %s", qPrintable(path), qPrintable(reason));
        setSetupFailureReason(reason);
        return false;
    }
    return prepareVideoForURL(url, semaphore);
}

bool GLVideoController::prepareVideoForURL(const QUrl &url, const DispatchSemaphoreRef &semaphore)
{
    const std::shared_ptr<Asset> asset = assetWithURL(url);
    if (!asset) {
        const QString reason = tr("It is not a movie or audio file.");
        qWarning("Medium not opened (%s): %s", qPrintable(url.toLocalFile()), qPrintable(reason));
        setSetupFailureReason(reason);
        return false;
    }
    setSetupFailureReason(QString());
    {
        std::lock_guard lock(m_valueLock);
        m_loadingAsset = asset;
    }

    // The outcome is taken once: by the loading's completion or by the time-out, whichever
    // comes first; the semaphore is signalled exactly once either way.
    auto taken = std::make_shared<std::atomic<bool>>(false);
    QPointer<GLVideoController> self(this);
    auto continuation = [self, asset, semaphore, taken] {
        if (taken->exchange(true))
            return;
        if (self)
            self->finishAssetLoading(asset);
        if (semaphore)
            semaphore->signal();
    };
    const double timeout = assetLoadingTimeout();
    asset->loadValuesAsynchronouslyForKeys(assetKeys(), [continuation] { dispatchAsyncMain(continuation); });
    dispatchAsyncMain([self, asset, taken, continuation, timeout] {
        if (!self || taken->load())
            return;
        QTimer::singleShot(int(std::max(0.0, timeout) * 1000.0), self.data(), [asset, taken, continuation] {
            if (taken->load())
                return;
            // A load that never ends counts as a key that failed.
            asset->cancelLoading();
            continuation();
        });
    });
    return true;
}

void GLVideoController::finishAssetLoading(const std::shared_ptr<Asset> &asset)
{
    {
        std::lock_guard lock(m_valueLock);
        if (m_loadingAsset == asset)
            m_loadingAsset.reset();
    }
    // A window that closed meanwhile is not set up, and nobody waits for a notification.
    if (windowIsClosing())
        return;
    if (setUpPlaybackOfAsset(asset, assetKeys())) {
        completePlaybackSetupOfAsset(asset);
        return;
    }
    qWarning("Medium not opened (%s): %s", qPrintable(asset->URL().toLocalFile()),
             qPrintable(setupFailureReason()));
    NotificationCenter::defaultCenter().postNotificationName(kSetupNotCompleted, this);
}

void GLVideoController::cancelAssetLoading()
{
    std::shared_ptr<Asset> asset;
    {
        std::lock_guard lock(m_valueLock);
        asset.swap(m_loadingAsset);
    }
    if (asset)
        asset->cancelLoading();
}

void GLVideoController::updatePlayerItemObserver()
{
    if (playback().playerRef && playback().playerRef->currentItem()) {
        PlayerItem *item = playback().playerRef->currentItem().get();
        NotificationCenter &center = NotificationCenter::defaultCenter();
        QPointer<GLVideoController> self(this);
        center.addObserver(this, PlayerItemDidPlayToEndTimeNotification, item, [self](const Notification &) {
            if (self)
                self->videoEndedFromNotification();
        });
        center.addObserver(this, PlayerItemTimeJumpedNotification, item, [self](const Notification &) {
            if (self)
                self->videoJumpedFromNotification();
        });
        center.addObserver(this, PlayerItemFailedToPlayToEndTimeNotification, item, [self](const Notification &) {
            if (self)
                self->videoFailed();
        });
    }
    // A new item plays with the mute state in force.
    muteAllAudioTracks(playback().globalAudioIsMuted);
}

void GLVideoController::removePlayerItemObserver()
{
    if (!playback().playerRef || !playback().playerRef->currentItem())
        return;
    PlayerItem *item = playback().playerRef->currentItem().get();
    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.removeObserver(this, PlayerItemDidPlayToEndTimeNotification, item);
    center.removeObserver(this, PlayerItemTimeJumpedNotification, item);
    center.removeObserver(this, PlayerItemFailedToPlayToEndTimeNotification, item);
}
