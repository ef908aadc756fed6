#pragma once

#include <QLabel>
#include <QPointer>
#include <QSlider>
#include <QtGlobal>

struct MediaTime;
class PlaybackEngine;
class PlayerInformationHost;
class QString;
struct ProjectSettings;
class TimeDisplayMode;

// The window's information labels and position slider (any may be absent): the start, end
// and length labels, the slider, and the size, rate and colour-space labels.
struct PlayerInformationViews
{
    QPointer<QLabel> labelStart;
    QPointer<QLabel> labelEnd;
    QPointer<QLabel> infoTimeTextField;
    QPointer<QSlider> videoSlider;
    QPointer<QLabel> videoInfoTextField;
    QPointer<QLabel> additionalVideoInfoTextField;
    QPointer<QLabel> colorSpaceTextField;
};

// The information labels' values and texts: the medium's colour-space name, an untitled
// project's size, rate and colour space, and the time labels of the playing composition.
// The labels are the window's (each left alone while null); the frames strip's
// selection and the slider's mirror are the host's. Made for the call; main thread only.
class PlayerInformation
{
public:
    // `mode`: the window's time display (a clock or seconds).
    PlayerInformation(PlaybackEngine &playback, const ProjectSettings &settings, const TimeDisplayMode &mode,
                      PlayerInformationHost &host, const PlayerInformationViews &views);

    // The label of the medium's colour space, from the playback's colour properties.
    static QString getColorSpaceInfoName(const PlaybackEngine &playback);
    // The label of an untitled project's colour space ("--" without a custom one).
    static QString getColorSpaceInfoNameForUntitledDocument(const ProjectSettings &settings);
    // The name of a colour-space index (1 to 7); "--" for any other.
    static QString colorSpaceNameForIndex(qint64 index);
    // The size, rate and colour-space labels among `views` of an untitled project's
    // settings, and without settings of their own ("--").
    static void setupInfoTextFieldForUntitledDocument(const ProjectSettings &settings, const PlayerInformationViews &views);
    static void clearInfoTextFields(const PlayerInformationViews &views);

    // The start and end labels at `time` of the ready item, the slider's mirror and the
    // length label; nothing without a ready item.
    void updateLabelsTimeWithCurrentTime(const MediaTime &time);
    // The length label: the selection's length (or the composition's) over the composition's.
    void updateInfoTimeTextField();
    // The composition's start time; with `update`, the labels from it.
    void setupLabelsWithStartTime(double startTime, bool update);
    // The position slider over `total` standing at `current` (to single precision).
    void setupVideoSliderWithTotalTime(const MediaTime &total, const MediaTime &current);

private:
    PlaybackEngine &m_playback;
    const ProjectSettings &m_settings;
    const TimeDisplayMode &m_mode;
    PlayerInformationHost &m_host;
    const PlayerInformationViews m_views;
};
