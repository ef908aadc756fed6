#pragma once

#include <QList>
#include <QObject>
#include <QVariantMap>

class PlaybackEngine;
class PlaybackWindow;
class PlayerInformationHost;
class QAbstractButton;
class QLineEdit;
class QSlider;
class TimeDisplayMode;
class WindowActivity;
class TimelineThumbnails;
class UndoManager;
struct ProjectSettings;
struct WindowOutlets;

// The window's time controls: the position slider and the strips that seek, the go-to-time
// field, the rate slider with its undo, the volume sliders and mute switch, the
// time-display switch, and the window's steps of a landed seek that move the slider and
// the timeline's cursor. The seeks and the time are those of the playback's window (its
// controller, or whatever stands in for it there), the rate, volume and phase the
// playback's, the controls and views the window's outlets.
class TimeControls : public QObject
{
public:
    // `timeDisplay`: how the window shows times, which the time-display switch sets.
    // `activity`: whether the window's controller is working (the volume then stays).
    // `undoManager`: the window's undo stack, which takes the rate's changes (null: none).
    // `outlets`: the window's controls and views that show or choose a time (any may be absent).
    // `thumbnails`: the frames strip's thumbnails, and how many of them each clip has.
    // `information` and `settings`: what the information labels are written with.
    TimeControls(TimeDisplayMode &timeDisplay, const WindowActivity &activity, UndoManager *undoManager,
                 PlaybackEngine &playback, const WindowOutlets &outlets, const TimelineThumbnails &thumbnails,
                 PlayerInformationHost &information, const ProjectSettings &settings);
    ~TimeControls() override;

    // ---- Seeking ----------------------------------------------------------------------

    // The position slider's action (a plain seek to its value) and the go-to-time field's
    // (its number; anything else counts as not a number).
    void setCurrentTimeFrom(QSlider *slider);
    void gotoTimeFrom(QLineEdit *field);
    // A position on one of the strips (`sender`'s "currentPercentTime", 0 to 1) as a precise
    // seek: the clip strip gives each clip an equal share, the frames strip each clip as
    // many thumbnails as it has, the cut editor's strip the clip being cut (or, on an
    // effect's own video, that video alone, whose player moves instead); the moving
    // handle's field shows the time in the clip. Any other sender: nothing.
    void setCurrentTimeFromBrowserView(const QObject *sender);
    // Follows "setCurrentTimeFromBrowserView" from the clip strip, the cut editor's strip and
    // the frames strip, each separately (the strips present); registering again replaces the
    // registrations.
    void observeTimeFromBrowserViews();
    // The window's steps of a landed seek (see PlaybackWindow).
    void takeTimelineMouseSeekTime(double seconds);
    void moveVideoSliderTo(double seconds);
    void updateTimelineCursorWithTime(double seconds);

    // ---- Time display, rate and volume ------------------------------------------------

    // The time-display check box: seconds or hours-minutes-seconds everywhere at once.
    void audioTimeDateFrom(QAbstractButton *box);
    // The rate slider's eleven stops, with undo (an unchanged stop registers nothing);
    // `changeVideoRateFromUndoRecord` is the undo and redo action.
    void changeVideoRateFrom(QSlider *slider);
    void changeVideoRateFromUndoRecord(const QVariantMap &record);
    // The two volume sliders move together; while the composition is being rebuilt they
    // snap back to the volume in force.
    void setAudioVolumeFrom(QSlider *slider);
    void muteAllAudioTracksFrom(QAbstractButton *box);

    // Connects the window's time, rate, volume, mute and go-to-time controls (those
    // present) to their actions; connecting again replaces the earlier connections.
    void connectTransportControls();

private:
    void applyVideoRateStop(double stop);
    // The PlaybackEngine's volume became the gain of the player tap on every composition audio
    // track (the composition build gives each new tap the volume in force, so it holds across
    // rebuilds).
    void updatePlayerTapGains();
    PlaybackWindow &window() const;

    TimeDisplayMode &m_timeDisplay;
    const WindowActivity &m_activity;
    UndoManager *const m_undoManager;
    const WindowOutlets &m_outlets;
    const TimelineThumbnails &m_thumbnails;
    PlaybackEngine &m_playback;
    PlayerInformationHost &m_information;
    const ProjectSettings &m_settings;
    QList<QMetaObject::Connection> m_connections;
};
