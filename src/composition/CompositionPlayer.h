#pragma once

#include <memory>

struct CompositionBuildInput;
struct CompositionBuildResult;
class MutableAudioMix;
class MutableVideoComposition;

// The window's player as the composition's build and rebuilds see it: what the build reads
// of the main medium and of the set-up, where its results are kept (the player's compositions,
// tracks and audio mix, and the taps that read them), and the reload that follows. The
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
};
