#pragma once

#include <memory>
#include <mutex>

#include "platform/foundation/Dispatch.h"

class Asset;
class MediumOpeningHost;
class QObject;
class QUrl;

// Opening the window's medium: the type check, the asset and its key loading, and the
// continuation on the main thread that runs the player set-up or reports why it could not.
// It posts "videoControllerSetupNotCompleted" as `window`, whose life bounds the loading's
// completions.
class MediumOpening
{
public:
    MediumOpening(QObject &window, MediumOpeningHost &host);

    // True when the set-up has begun: `semaphore` (optional) is then signalled exactly once,
    // on the main thread, when it has run or failed. False when it cannot begin; nothing is
    // signalled and the host's setupFailureReason says why. Any thread.
    bool setupVideoPlayerWithURL(const QUrl &url, const DispatchSemaphoreRef &semaphore);
    // The second half of setupVideoPlayerWithURL, without the type check.
    bool prepareVideoForURL(const QUrl &url, const DispatchSemaphoreRef &semaphore);
    // Stops the key loading under way, if any; its continuation then runs as for a failed key.
    void cancelAssetLoading();

private:
    // The main-thread continuation of the key loading (the semaphore is the caller's).
    void finishAssetLoading(const std::shared_ptr<Asset> &asset);

    QObject &m_window;
    MediumOpeningHost &m_host;
    // The asset whose keys are loading, so that a closing window can stop it.
    mutable std::mutex m_valueLock;
    std::shared_ptr<Asset> m_loadingAsset;
};
