#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QSlider>
#include <QStringList>

#include "playback/PlayerInformation.h"

#include <memory>

class Asset;
class PlaybackEngine;
class PlayPauseButton;
class FirstFrameTagReader;
class PlayerNeighbours;
class PlayerStateFollower;
class QObject;
struct MediaTime;
struct ProjectSettings;
struct Size;
class TimeDisplayMode;
class WindowActivity;

// The window's views a player set-up writes (any may be absent): the information labels and
// the position slider, the two volume sliders, the transport buttons, and the timeline's
// button (while it is checked and enabled the playhead follows the play).
struct PlayerSetupViews
{
    PlayerInformationViews information;
    QPointer<QSlider> audioSlider;
    QPointer<QSlider> globalVolumeTimelineSlider;
    QPointer<PlayPauseButton> playPauseButton;
    QPointer<PlayPauseButton> fastForwardButton;
    QPointer<PlayPauseButton> rewindButton;
    QPointer<QAbstractButton> timelineButton;
};

// The player set-up of a loaded asset: the player, the composition with the main video and
// its one audio track carrying the player tap, the video composition with its colour
// handling, the player item and its video output, the periodic observer and the labels;
// then the completion that makes the preview buffers, starts the frame timer and queues a
// project's state. Its delayed work and registrations are made as `window`, whose life
// bounds them. Main thread only.
class PlayerSetup
{
public:
    // `playback`: the window's playback, which adopts the set-up; the periodic observer
    // follows the play state of its pictures' source. `tagReader`: a stand-in for the colour decision's
    // first-frame decode; null, the real one.
    // `mode`: the window's time display, which a new medium shows as a clock. `activity`:
    // whether the window is working (the timeline is then not redrawn). `follower`: follows
    // each new player (null: nobody does).
    PlayerSetup(PlaybackEngine &playback, const ProjectSettings &settings, TimeDisplayMode &mode,
                const WindowActivity &activity, PlayerStateFollower *follower, QObject &window, PlayerNeighbours &host,
                FirstFrameTagReader *tagReader = nullptr);

    // The window's views, once the window has them.
    void setViews(const PlayerSetupViews &views) { m_views = views; }

    // False, with nothing changed and the host's failure reason set, when the asset cannot
    // be played. The completion runs after a true.
    bool setUpPlaybackOfAsset(const std::shared_ptr<Asset> &asset, const QStringList &keys);
    void completePlaybackSetupOfAsset(const std::shared_ptr<Asset> &asset);
    // The periodic time observer's step (every 0.25 s of playing time): slider, labels and
    // the timeline's playhead, only while playing and continueTimeObserver.
    void periodicTimeObserverFired(const MediaTime &time);

    // The area rule: a source whose pixel area exceeds the target's is scaled by the square
    // root of the ratio of the areas, each side rounded; otherwise it is returned as it is.
    static Size resizeVideoToSize(const Size &target, const Size &source);

private:
    // The steps of setUpPlaybackOfAsset, in their order; each takes the set-up so far.
    struct PlaybackSetUp;
    // Why the asset cannot be played, in words for the user; empty when it can.
    QString checkAssetForPlayback(PlaybackSetUp &setUp, const QStringList &keys);
    void createPlayerWithObservations(PlaybackSetUp &setUp);
    void readMainTrackTiming(PlaybackSetUp &setUp);
    void computePlaybackSizes(PlaybackSetUp &setUp);
    void buildPlaybackCompositions(PlaybackSetUp &setUp);
    void buildPlaybackVideoComposition(PlaybackSetUp &setUp);
    void decidePlaybackColour(PlaybackSetUp &setUp);
    void createPlaybackItem(PlaybackSetUp &setUp);
    void observePlaybackItemAndTime();
    void resetTransportControls();
    void showMediumInformation(const PlaybackSetUp &setUp);

    PlaybackEngine &m_playback;
    const ProjectSettings &m_settings;
    TimeDisplayMode &m_mode;
    const WindowActivity &m_activity;
    PlayerStateFollower *m_follower;
    QObject &m_window;
    PlayerNeighbours &m_host;
    PlayerSetupViews m_views;
    FirstFrameTagReader *m_tagReader;
};
