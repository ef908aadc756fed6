#pragma once

#include <QStringList>

#include <memory>

class Asset;
class QUrl;

// What opening the window's medium asks of the window: the asset for a file, why a set-up
// failed, whether the window is closing, how long a key loading may take, and the player
// set-up the loaded asset goes to. The window's controller implements it.
class MediumOpeningHost
{
public:
    // The asset for the medium at `url` (null when the path is not a regular file).
    virtual std::shared_ptr<Asset> assetWithURL(const QUrl &url) const = 0;
    // Why the last set-up failed, in words for the user (any thread).
    virtual QString setupFailureReason() const = 0;
    virtual void setSetupFailureReason(const QString &reason) = 0;
    // Set first thing when the window closes (any thread).
    virtual bool windowIsClosing() const = 0;
    // Seconds the key loading may take before it counts as a failed key.
    virtual double assetLoadingTimeout() const = 0;
    // The player set-up of a loaded asset: false (and the reason set) when it cannot play;
    // then its completion.
    virtual bool setUpPlaybackOfAsset(const std::shared_ptr<Asset> &asset, const QStringList &keys) = 0;
    virtual void completePlaybackSetupOfAsset(const std::shared_ptr<Asset> &asset) = 0;

protected:
    ~MediumOpeningHost() = default;
};
