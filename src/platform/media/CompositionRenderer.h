#pragma once

#include "platform/media/Asset.h"
#include "platform/media/FrameTimeList.h"
#include "platform/media/TimeRange.h"
#include "platform/media/VideoComposition.h"

#include <memory>

class SampleTable;
#include <vector>

// The one composition renderer: what every render of an asset or a composition (readers,
// the image generator, the export session, the player) shares. A render is
// - video: segments → decoders (TrackFrameSource) → compositor (VideoRenderPipeline),
// - audio: segments → decoders → resampler → stretcher (TrackAudioSource) → taps →
//   volume → mix (AudioRenderPipeline).
// This class holds the timeline arithmetic those parts agree on: which source span plays
// at a composition time, which frames a video composition produces and which instruction
// governs each.
class CompositionRenderer
{
public:
    // One span of a track: `source` played over `targetRange`, scaled when the ranges'
    // durations differ; a gap when `source` is null.
    struct Segment
    {
        std::shared_ptr<const AssetTrack> source;
        TimeRange sourceRange;
        TimeRange targetRange;
        bool isEmpty() const { return !source; }
        bool isScaled() const { return !isEmpty() && sourceRange.duration != targetRange.duration; }
        // Source time for a composition time (linear across the span).
        double sourceSecondsAt(double targetSeconds) const;
        // Composition time for a source time.
        double targetSecondsAt(double sourceSeconds) const;
    };

    // A composition track's segments (nested compositions already flattened by their
    // insertion); a file track as one segment over its own time range. Segments whose
    // ranges are unusable are left out.
    static std::vector<Segment> segmentsOfTrack(const std::shared_ptr<const AssetTrack> &track);

    // The render range: `requested` (invalid or infinite: everything) clipped to [0, duration).
    static TimeRange renderRange(const Asset &asset, const TimeRange &requested);

    // Output frame times of `videoComposition` inside `range`: the sample times of its
    // timing track (frame-duration steps through that track's gaps), else multiples of its
    // frame duration from zero. Empty when neither gives a usable timing. Made in runs, one or
    // a few per span, not a time per frame (see FrameTimeList).
    static FrameTimeList frameTimes(const Asset &asset, const VideoComposition &videoComposition,
                                             const TimeRange &range);

private:
    static bool addWholeSteps(const MediaTime &step, const MediaTime &from, const MediaTime &to,
                              FrameTimeList &times);
    static bool addUnscaledSpan(const SampleTable &table, size_t firstPosition, const Segment &segment,
                                const MediaTime &sourceEnd, const TimeRange &range, FrameTimeList &times);

public:
    // The instruction whose range holds `t` (the last one when several do); null when none.
    static VideoCompositionInstructionRef instructionAtTime(const VideoComposition &videoComposition,
                                                            const MediaTime &t);
};
