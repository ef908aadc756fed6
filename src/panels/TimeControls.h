#pragma once

#include <QAbstractButton>
#include <QList>
#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <QSlider>
#include <QVariantMap>
#include <QWidget>

#include "playback/PlayerInformation.h"

class CutCompositionController;
class FilterTimesView;
class ImageBrowserController;
class PlaybackEngine;
class PlaybackWindow;
class PlayerInformationHost;
class TimeDisplayMode;
class TimelineTimesView;
class TimelineView;
class WindowActivity;
class TimelineThumbnails;
class UndoManager;
class VideoCompositionController;
struct ProjectSettings;

// The window's views the time controls work on (any may be absent): the clip strip, the cut
// editor and the frames strip with its view, the timeline with its ruler and the effects'
// time bars, the position, rate and volume sliders, the mute and time-display switches, the
// go-to-time field, and the information labels.
struct TimeControlsViews
{
    QPointer<VideoCompositionController> videoCompositionController;
    QPointer<CutCompositionController> cutCompositionController;
    QPointer<ImageBrowserController> imagesBrowserController;
    QPointer<QWidget> imagesView;
    QPointer<TimelineView> timelineView;
    QPointer<TimelineTimesView> timelineTimesView;
    QPointer<FilterTimesView> filterTimesView;
    QPointer<QSlider> videoRateSlider;
    QPointer<QSlider> audioSlider;
    QPointer<QSlider> globalVolumeTimelineSlider;
    QPointer<QAbstractButton> muteAudioCheck;
    QPointer<QAbstractButton> timeMinutesCheck;
    QPointer<QLineEdit> gotoTimeTextField;
    // The position slider is among these.
    PlayerInformationViews information;
};

// The window's time controls: the position slider and the strips that seek, the go-to-time
// field, the rate slider with its undo, the volume sliders and mute switch, the
// time-display switch, and the window's steps of a landed seek that move the slider and
// the timeline's cursor. The seeks and the time are those of the playback's window (its
// controller, or whatever stands in for it there), the rate, volume and phase the
// playback's, the controls and views those the window hands it (TimeControlsViews).
class TimeControls : public QObject
{
public:
    // `timeDisplay`: how the window shows times, which the time-display switch sets.
    // `activity`: whether the window's controller is working (the volume then stays).
    // `undoManager`: the window's undo stack, which takes the rate's changes (null: none).
    // `thumbnails`: the frames strip's thumbnails, and how many of them each clip has.
    // `information` and `settings`: what the information labels are written with.
    TimeControls(TimeDisplayMode &timeDisplay, const WindowActivity &activity, UndoManager *undoManager,
                 PlaybackEngine &playback, const TimelineThumbnails &thumbnails,
                 PlayerInformationHost &information, const ProjectSettings &settings);
    ~TimeControls() override;

    // The window's controls and views that show or choose a time, once the window has them.
    void setViews(const TimeControlsViews &views) { m_views = views; }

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
    TimeControlsViews m_views;
    const TimelineThumbnails &m_thumbnails;
    PlaybackEngine &m_playback;
    PlayerInformationHost &m_information;
    const ProjectSettings &m_settings;
    QList<QMetaObject::Connection> m_connections;
};
