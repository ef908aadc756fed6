#pragma once

#include <QList>

#include <memory>

#include "playback/PlayerInformationHost.h"

class Asset;
class Filter;
class MutableAudioMixInputParameters;
class QObject;
class QUrl;
struct Size;

// What setting up and following the player ask of their neighbours in the window, besides
// the playback and the outlets among their views (the information labels' questions with
// them): the player taps of
// the audio track and the clip list's main clip, the window's own steps once the player is
// made and once its set-up is complete, the project file's loading the parked work
// completes, the timeline's selection and playhead, the wells of the effects and the
// editing controls' switch.
class PlayerNeighbours : public PlayerInformationHost
{
public:
    // Attaches the player tap to the main audio track's parameters unless they have one, at
    // full gain for a track of `sampleRate`; false when the parameters carry no player tap.
    virtual bool attachMainTap(const std::shared_ptr<MutableAudioMixInputParameters> &parameters, double sampleRate) = 0;

    // The clip list takes the main clip at the render size, and the taps its clips; then the
    // positions chosen on the clip strips seek.
    virtual void setUpMainClip(const Size &renderSize, const std::shared_ptr<Asset> &asset) = 0;

    // The player is set up for the medium at `url`, its labels and transport shown: the
    // window has a player and the medium's address, shows its library, and follows its own
    // "playerStateChanged" and the position slider's mirror.
    virtual void playerSetUp(const QUrl &url) = 0;

    // The set-up complete: the frames strip's thumbnails (a medium not from a project), the
    // presets and the tool tips.
    virtual void playerSetUpCompleted() = 0;

    // The window's medium came from its project file (the window's document's), which then
    // loads.
    virtual bool videoURLIsFromDocument() const = 0;
    virtual void loadProjectOfMedium() = 0;

    // The timeline's selected block and the fractions of it a trim being dragged holds, with
    // the playing lengths of the clips; `selectedBlock` is -1 without a timeline.
    struct TimelineSelection
    {
        QList<double> clipLengths;
        qsizetype selectedBlock = -1;
        double blockPercentStartTime = 0, blockPercentEndTime = 0;
    };
    virtual TimelineSelection timelineSelection() const = 0;
    virtual void updateTimelineView() = 0;
    // The timeline's and the ruler's playhead stand at `seconds`; with `redraw` (the timeline
    // shown and the window idle) both are drawn again.
    virtual void moveTimelinePlayhead(double seconds, bool redraw) = 0;

    // The well an effect holds (or, for an effect that keeps only the well's contents, the
    // well of its panel), and the effect's row taking the well's medium's name.
    virtual QObject *mediaWellOfFilter(Filter *filter) const = 0;
    virtual void updateFilterAssetNameForFilter(Filter *filter) = 0;

    // The editing controls' switch.
    virtual void setViewControlsEnabled(bool enabled) = 0;

protected:
    ~PlayerNeighbours() = default;
};
