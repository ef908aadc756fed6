#pragma once

#include <memory>

#include "playback/PlayerInformationHost.h"

class Asset;
class MutableAudioMixInputParameters;
class QUrl;
struct Size;

// What the player set-up asks of the window, besides the labels, sliders and transport
// buttons among its outlets: the failure report, the observations the window keeps of the
// player, its item and its notifications, the player taps of the audio track, the main clip
// of the clip list, the window's own steps once the player is made and once its set-up is
// complete (the project's own state among them), and the timeline the periodic observer moves. The
// window's controller implements it.
class PlayerSetupHost : public PlayerInformationHost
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

    // What the periodic observer moves besides the position slider and the labels: the
    // timeline's and ruler's playhead stand at `seconds`; with `redraw` (the timeline shown
    // and the window idle) both are drawn again.
    virtual void moveTimelinePlayhead(double seconds, bool redraw) = 0;

    // The completion's steps of the window: the project's own state (from the window's
    // document) for a medium that came from it; then, the set-up complete, the frames
    // strip's thumbnails (a medium not from a project), the presets and the tool tips.
    virtual bool videoURLIsFromDocument() const = 0;
    virtual void loadProjectOfMedium() = 0;
    virtual void playerSetUpCompleted() = 0;

protected:
    ~PlayerSetupHost() = default;
};
