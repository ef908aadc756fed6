#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>

class EffectChain;
class PlaybackEngine;
class Player;
class PlayerItem;
class PlayerReload;
class PlayerNeighbours;
class QObject;
class QString;

// The player's state as the window follows it: an item turning ready completes the work
// parked while it was not, playback starting and stopping ends the frame tracking and marks
// the end, a failed item is either a failed set-up or a failed playback the user can recover
// from, and a panel's well showing a new picture reaches its effect and the preview. It
// posts the window's notifications ("playerStateChanged" …) as `window`. Main thread only.
class PlayerStateFollower
{
public:
    // `playback`: the window's playback, whose time the follower reads, and the readiness
    // of its pictures' source. `reload`: the player reload, whose clip-range hand-over waits
    // for a ready item.
    PlayerStateFollower(PlaybackEngine &playback, EffectChain &chain, PlayerReload &reload,
                        QObject &window, PlayerNeighbours &host);

    // The window's video view, whose window a failed playback's alert is shown over (none:
    // the alert stands alone).
    void setVideoView(QWidget *videoView) { m_videoView = videoView; }

    // Follows the rate of `player` and the status of its current item (as `window`, whose
    // connections the player's teardown cuts).
    void followPlayer(Player &player);
    // The player item's status (PlayerItem::Status) and the player's rate changed.
    void playerItemStatusDidChange(int status);
    void playerRateDidChange(double rate);
    // A panel's image well or media view shows a new picture: the first effect whose well it
    // is takes it by its class, the held frame is re-rendered (or parked until the item is
    // ready) and the effects' rows take the new medium's name.
    void imageWellImageDidChange(QObject *well);
    // The item failed to play to its end.
    void videoFailed();

private:
    // A failed playback: paused, the window editable, the user told once per item.
    void reportPlaybackFailure(const QString &error);

    PlaybackEngine &m_playback;
    EffectChain &m_chain;
    PlayerReload &m_reload;
    QObject &m_window;
    PlayerNeighbours &m_host;
    QPointer<QWidget> m_videoView;
    std::weak_ptr<PlayerItem> m_failureReportedItem;
};
