#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/media/TimeRange.h"

// What the player's audio taps read of the last composition build, as one immutable value
// published once per build: the volume ranges of transitions and fades, the composition's
// audio tracks, and where each clip lies with its audio group key. The taps read only this
// (on the audio render thread); the window's own lists hold the same contents.
struct CompositionTapState
{
    struct ContextRange
    {
        enum Kind {
            Transition, // "volumeIsMainTrack" and "volumeIsTransitionTrack": the overlap
            FadeIn,     // "volumeFadeInMainTrack"
            FadeOut,    // "volumeFadeOutMainTrack"
        };
        Kind kind = Transition;
        TimeRange range = TimeRange::zero();
    };
    struct AudioTrack
    {
        int32_t trackID = 0;
        double sampleRate = 0;
        bool isTransition = false;
    };
    struct Clip
    {
        TimeRange timeRange = TimeRange::zero();
        double audioSpecificSampleRate = 0;
    };

    std::vector<ContextRange> contextTimeRanges; // clips in list order; per clip transition, fade-in, fade-out
    std::vector<AudioTrack> audioTracks;         // in the order of the audio mix's input parameters
    std::vector<Clip> clips;                     // in list order
};
using CompositionTapStateRef = std::shared_ptr<const CompositionTapState>;
