#pragma once

#include "platform/media/Asset.h"
#include "platform/media/AudioMix.h"
#include "platform/media/PlayerItemTrack.h"
#include "platform/media/PlayerItemVideoOutput.h"
#include "platform/media/VideoCompositing.h"
#include "platform/media/VideoComposition.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class Player;
class PlayerItem;
class PlayerVideoRenderer;
using PlayerItemRef = std::shared_ptr<PlayerItem>;

// Posted through NotificationCenter, object = the item.
inline const QString PlayerItemDidPlayToEndTimeNotification = QStringLiteral("PlayerItemDidPlayToEndTimeNotification");
// Every seek and every item replacement.
inline const QString PlayerItemTimeJumpedNotification = QStringLiteral("PlayerItemTimeJumpedNotification");
// A decode failure or a vanished file; the item's error() says which.
inline const QString PlayerItemFailedToPlayToEndTimeNotification =
    QStringLiteral("PlayerItemFailedToPlayToEndTimeNotification");

// What a Player plays: an asset (a file or an immutable composition) with its audio mix,
// its video composition and its outputs. Main thread only; its signals and notifications
// arrive there, never inside the call that caused them.
class PlayerItem : public QObject
{
    Q_OBJECT

public:
    enum Status { StatusUnknown = 0, StatusReadyToPlay = 1, StatusFailed = 2 };

    // Starts loading the asset's tracks and duration (plus `automaticallyLoadedAssetKeys`)
    // at once; the status changes when they are in. Null for a null asset.
    static PlayerItemRef playerItemWithAsset(const AssetRef &asset,
                                             const QStringList &automaticallyLoadedAssetKeys = {});
    ~PlayerItem() override;

    const AssetRef &asset() const { return m_asset; }
    Status status() const { return m_status; }
    // One line; empty unless the status is Failed.
    QString error() const { return m_error; }
    // Indefinite until ready; 0 for an empty composition.
    MediaTime duration() const;
    // The time of its player when it is the current item, else where it was left.
    MediaTime currentTime() const;

    // Settable at any time; while playing the new mix applies from the next audio slice.
    AudioMixRef audioMix() const { return m_audioMix; }
    void setAudioMix(const AudioMixRef &audioMix);

    // Set before playing. Makes the custom compositor when the composition names a class.
    VideoCompositionRef videoComposition() const { return m_videoComposition; }
    void setVideoComposition(const VideoCompositionRef &videoComposition);
    // This item's compositor for its whole life; null without a custom class.
    VideoCompositingRef customVideoCompositor() const { return m_customVideoCompositor; }

    QString audioTimePitchAlgorithm() const { return m_audioTimePitchAlgorithm; }
    void setAudioTimePitchAlgorithm(const QString &algorithm) { m_audioTimePitchAlgorithm = algorithm; }

    // One per asset track once ready (empty before).
    const std::vector<PlayerItemTrackRef> &tracks() const { return m_tracks; }

    // Adding an output attached to another item detaches it from that item first.
    void addOutput(const PlayerItemVideoOutputRef &output);
    void removeOutput(const PlayerItemVideoOutputRef &output);
    const std::vector<PlayerItemVideoOutputRef> &outputs() const { return m_outputs; }

signals:
    void statusChanged(int status);
    void durationChanged();
    // The mix was replaced (the player republishes its audio render state).
    void audioMixChanged();

private:
    friend class Player;
    friend class PlayerItemVideoOutput;
    PlayerItem() = default;
    void loadingFinished();
    void fail(const QString &error);
    // From the player, main thread: new frames are in / the frames were flushed.
    void framesArrived();
    void sequenceFlushed();

    AssetRef m_asset;
    Status m_status = StatusUnknown;
    QString m_error;
    MediaTime m_duration = MediaTime::indefinite();
    AudioMixRef m_audioMix;
    VideoCompositionRef m_videoComposition;
    VideoCompositingRef m_customVideoCompositor;
    QString m_customVideoCompositorClass;
    QString m_audioTimePitchAlgorithm = AudioTimePitchAlgorithmSpectral;
    std::vector<PlayerItemTrackRef> m_tracks;
    std::vector<PlayerItemVideoOutputRef> m_outputs;
    // Where the item was left when no player moves it.
    MediaTime m_currentTime = MediaTime::zero();
    // Set while a Player plays this item.
    QPointer<Player> m_player;
    // The item's video thread, made by the player while the item is current.
    std::unique_ptr<PlayerVideoRenderer> m_video;
};
