#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "platform/foundation/Dispatch.h"
#include "playback/MediumOpener.h"

class Asset;
class PlaybackEngine;
class PlayerSetup;
class QObject;
class QUrl;
class WindowActivity;

// Opening the window's medium: the type check, the asset and its key loading, and the
// continuation on the main thread that hands the loaded asset to the player set-up or
// reports why it could not. Why a set-up failed is kept by the playback. It posts
// "videoControllerSetupNotCompleted" as `window`, whose life bounds the loading's
// completions. It is the opener its window's document asks.
class MediumOpening final : public MediumOpener
{
public:
    // `activity`: whether the window is closing (a loading that completes afterwards sets
    // nothing up and reports nothing). `loadingTimeout`: seconds the key loading may take
    // before it counts as a failed key.
    MediumOpening(QObject &window, const WindowActivity &activity, PlaybackEngine &playback, PlayerSetup &setup,
                  double loadingTimeout = 60.0);

    // True when the set-up has begun: `semaphore` (optional) is then signalled exactly once,
    // on the main thread, when it has run or failed. False when it cannot begin; nothing is
    // signalled and the playback's setupFailureReason says why. Any thread.
    bool setupVideoPlayerWithURL(const QUrl &url, const DispatchSemaphoreRef &semaphore) override;
    // The second half of setupVideoPlayerWithURL, without the type check.
    bool prepareVideoForURL(const QUrl &url, const DispatchSemaphoreRef &semaphore);
    // The key loading and set-up of `asset` (not null), as for a file's.
    void prepareVideoForAsset(const std::shared_ptr<Asset> &asset, const DispatchSemaphoreRef &semaphore);
    // Stops the key loading under way, if any; its continuation then runs as for a failed key.
    void cancelAssetLoading();

private:
    // The main-thread continuation of the key loading (the semaphore is the caller's).
    void finishAssetLoading(const std::shared_ptr<Asset> &asset);

    QObject &m_window;
    const WindowActivity &m_activity;
    PlaybackEngine &m_playback;
    PlayerSetup &m_setup;
    const double m_loadingTimeout;
    // The asset whose keys are loading, so that a closing window can stop it.
    mutable std::mutex m_valueLock;
    std::shared_ptr<Asset> m_loadingAsset;
};
