// Opening the window's medium: the type check, the asset and its key loading, and the
// continuation on the main thread that runs the player set-up or reports why it could not.

#include "playback/MediumOpening.h"

#include "platform/foundation/FileTypes.h"
#include "platform/foundation/NotificationCenter.h"
#include "model/WindowActivity.h"
#include "platform/media/Asset.h"
#include "platform/media/AssetTrack.h"
#include "platform/media/MediaFormat.h"
#include "playback/FirstFrameDecoder.h"
#include "playback/PlaybackEngine.h"
#include "playback/PlayerColourSetup.h"
#include "playback/PlayerSetup.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <vector>

namespace mediumopening {

const QString kSetupNotCompleted = QStringLiteral("videoControllerSetupNotCompleted");

QStringList assetKeys()
{
    return {AssetKeyPlayable, AssetKeyHasProtectedContent, AssetKeyTracks, AssetKeyDuration};
}

// The window's texts, in the window controller's translation context.
QString tr(const char *text)
{
    return QCoreApplication::translate("GLVideoController", text);
}

} // namespace mediumopening

MediumOpening::MediumOpening(QObject &window, const WindowActivity &activity, PlaybackEngine &playback,
                             PlayerSetup &setup, double loadingTimeout)
    : m_window(window), m_activity(activity), m_playback(playback), m_setup(setup), m_loadingTimeout(loadingTimeout)
{
}

bool MediumOpening::setupVideoPlayerWithURL(const QUrl &url, const DispatchSemaphoreRef &semaphore)
{
    // Any thread: only the file system, the asset and the lock-guarded fields are touched
    // here. Only regular files count, so a FIFO or a device never makes the caller wait.
    const QString path = url.isLocalFile() ? url.toLocalFile() : QString();
    if (path.isEmpty() || !QFileInfo(path).isFile() || !FileTypes::isAudiovisualFile(path)) {
        // The reason opening the file as a document gives: a damaged movie is called damaged.
        QString reason = mediumopening::tr("It is not a movie or audio file.");
        if (FileTypes::hasUndecodableName(path))
            reason = FileTypes::undecodableNameReason(path);
        else if (FileTypes::isDamagedMedium(path))
            reason = mediumopening::tr("“%1” is damaged or cannot be read.").arg(QFileInfo(path).fileName());
        qWarning("Medium not opened (%s): %s", qPrintable(path), qPrintable(reason));
        m_playback.setSetupFailureReason(reason);
        return false;
    }
    return prepareVideoForURL(url, semaphore);
}

bool MediumOpening::prepareVideoForURL(const QUrl &url, const DispatchSemaphoreRef &semaphore)
{
    const std::shared_ptr<Asset> asset = Asset::assetWithURL(url);
    if (!asset) {
        const QString reason = mediumopening::tr("It is not a movie or audio file.");
        qWarning("Medium not opened (%s): %s", qPrintable(url.toLocalFile()), qPrintable(reason));
        m_playback.setSetupFailureReason(reason);
        return false;
    }
    prepareVideoForAsset(asset, semaphore);
    return true;
}

void MediumOpening::prepareVideoForAsset(const std::shared_ptr<Asset> &asset, const DispatchSemaphoreRef &semaphore)
{
    m_playback.setSetupFailureReason(QString());
    {
        std::lock_guard lock(m_valueLock);
        m_loadingAsset = asset;
    }

    // The outcome is taken once: by the loading's completion or by the time-out, whichever
    // comes first; the semaphore is signalled exactly once either way.
    auto taken = std::make_shared<std::atomic<bool>>(false);
    QPointer<QObject> self(&m_window);
    auto continuation = [self, this, asset, semaphore, taken] {
        if (taken->exchange(true))
            return;
        if (self)
            finishAssetLoading(asset);
        if (semaphore)
            semaphore->signal();
    };
    const double timeout = m_loadingTimeout;
    const std::weak_ptr<Asset> loading = asset;
    asset->loadValuesAsynchronouslyForKeys(mediumopening::assetKeys(), [loading, continuation] {
        // On the loading thread: the first frame whose colour tags the set-up reads when the
        // track does not declare them, decoded here rather than on the main thread.
        if (const std::shared_ptr<Asset> loaded = loading.lock()) {
            const std::vector<AssetTrackRef> video = loaded->tracksWithMediaType(MediaTypeVideo);
            if (!video.empty() && video.front() && !PlayerColourSetup::declaresRecognisedColourTags(*video.front()))
                FirstFrameDecoder::colourTags(loaded, video.front());
        }
        dispatchAsyncMain(continuation);
    });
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
}

void MediumOpening::finishAssetLoading(const std::shared_ptr<Asset> &asset)
{
    {
        std::lock_guard lock(m_valueLock);
        if (m_loadingAsset == asset)
            m_loadingAsset.reset();
    }
    // A window that closed meanwhile is not set up, and nobody waits for a notification.
    if (m_activity.windowIsClosing())
        return;
    if (m_setup.setUpPlaybackOfAsset(asset, mediumopening::assetKeys())) {
        m_setup.completePlaybackSetupOfAsset(asset);
        return;
    }
    qWarning("Medium not opened (%s): %s", qPrintable(asset->URL().toLocalFile()),
             qPrintable(m_playback.setupFailureReason()));
    NotificationCenter::defaultCenter().postNotificationName(mediumopening::kSetupNotCompleted, &m_window);
}

void MediumOpening::cancelAssetLoading()
{
    std::shared_ptr<Asset> asset;
    {
        std::lock_guard lock(m_valueLock);
        asset.swap(m_loadingAsset);
    }
    if (asset)
        asset->cancelLoading();
}
