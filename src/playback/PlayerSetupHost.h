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
// of the clip list, the medium's address and the library's state, the project's own state
// and presets once the player is made, and the timeline the periodic observer moves. The
// window's controller implements it.
class PlayerSetupHost : public PlayerInformationHost
{
public:
    // The window follows its own "playerStateChanged" and the position slider's mirror.
    virtual void observePlayerStateAndPresets() = 0;

    // Attaches the player tap to the main audio track's parameters unless they have one, at
    // full gain for a track of `sampleRate`; false when the parameters carry no player tap.
    virtual bool attachMainTap(const std::shared_ptr<MutableAudioMixInputParameters> &parameters, double sampleRate) = 0;

    // The clip list takes the main clip at the render size, and the taps its clips; then the
    // positions chosen on the clip strips seek.
    virtual void setUpMainClip(const Size &renderSize, const std::shared_ptr<Asset> &asset) = 0;

    virtual void setAssetURL(const QUrl &url) = 0;
    // The window has a player (a medium set up).
    virtual void setHasPlayer(bool hasPlayer) = 0;
    virtual void setLibraryViewIsHidden(bool hidden) = 0;

    // What the periodic observer moves besides the position slider and the labels: the
    // timeline's and ruler's playhead, and, while the timeline is shown and the window idle,
    // their drawing.
    virtual void setTimelinePlayheadTime(double seconds) = 0;
    virtual bool timelineIsShown() const = 0;
    virtual void redrawTimelineAndRuler() = 0;

    // The completion's steps of the window: the trim range, the frames strip's thumbnails (a
    // medium not from a project), the project's own state (from the window's document), the
    // presets and the tool tips.
    virtual void setDocumentTrimTimeRange(const TimeRange &range) = 0;
    virtual bool videoURLIsFromDocument() const = 0;
    virtual void previewThumbnails() = 0;
    virtual QUrl documentFileURL() const = 0;
    virtual bool loadDocumentStateFromURL(const QUrl &url) = 0;
    virtual void loadPresets() = 0;
    virtual void setupTooltips() = 0;

protected:
    ~PlayerSetupHost() = default;
};
