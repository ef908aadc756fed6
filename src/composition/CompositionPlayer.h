#pragma once

#include <memory>

struct CompositionBuildInput;
struct CompositionBuildResult;
class MutableAudioMix;
class MutableVideoComposition;
class VideoImage;

// The window's player as the composition's build and rebuilds, the clip list and the timeline
// see it: what the build reads of the main medium and of the set-up, where its results are
// kept (the player's compositions, tracks and audio mix, and the taps that read them), the
// reload that follows, the clips the taps silence, and whether a hover may seek it now. The
// playback keeps all of it beside this layer; the window answers it, tests fake it. Main
// thread.
class CompositionPlayer
{
public:
    virtual ~CompositionPlayer();

    // The video composition the player plays; null before the player is set up.
    virtual std::shared_ptr<MutableVideoComposition> currentVideoComposition() const = 0;
    // The build's input as far as the player sets it: the main medium's sound, the working
    // pixel format, the compositor's needs, the global volume, the layers' rendering context
    // and the taps' set-up on each audio track (the clips and the installed compositor are
    // the build's own).
    virtual CompositionBuildInput buildInput() const = 0;
    // Keeps a build: its track ids, wide colour, audio track and context range lists, its
    // compositions (the main one and the player's asset), and the taps' view of it published
    // with the muted clips at their new ranges.
    virtual void keepBuild(const CompositionBuildResult &built) = 0;
    // The audio mix the player plays (null before the first build) and its replacement.
    virtual std::shared_ptr<MutableAudioMix> currentAudioMix() const = 0;
    virtual void setCurrentAudioMix(const std::shared_ptr<MutableAudioMix> &mix) = 0;

    virtual void reloadPlayerViewWithStartTime(double startTime, bool modifiedComposition) = 0;

    // The clips whose sound the player's taps silence: whether `clip` is one, and adding or
    // taking it out (the taps hear of it at once).
    virtual bool clipIsMuted(const std::shared_ptr<VideoImage> &clip) const = 0;
    virtual void setClipMuted(const std::shared_ptr<VideoImage> &clip, bool muted) = 0;
    // Whether the timeline's hover scrub may seek the player now (the document's preference
    // "Change frame by moving mouse" on, the window neither working nor exporting).
    virtual bool hoverMaySeek() const = 0;
};
