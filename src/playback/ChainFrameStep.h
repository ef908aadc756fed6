#pragma once

#include "model/EffectFrameValues.h"
#include "model/FilterEntry.h"
#include "platform/image/Geometry.h"
#include "platform/image/Image.h"
#include "platform/media/MediaTime.h"
#include "platform/media/TimeRange.h"

#include <QList>

#include <functional>
#include <vector>

class Filter;

// The rules by which one frame goes through the active effects of a chain: which entries
// are active at the frame's time, the time each effect is told, the values its keyframes
// give it at that time, its fades and the crop to the frame. The preview's frame step and
// the export's frame step both run the chain through here; what differs between them (how
// the keyframes' values are evaluated, what an effect without output leaves, the work after
// each effect) is what the caller says in Frame. The step reads the chain: the frame's
// picture and keyframe values reach each effect for the frame alone (EffectFrameValues) and
// nothing of them stays in the effect, its entry or its panel. Main thread, as the effects
// are.
class ChainFrameStep
{
public:
    // An active effect's range and fades, in item seconds.
    struct Timing
    {
        double start = 0;
        double duration = 0;
        double fadeIn = 0;
        double fadeOut = 0;
    };

    struct ActiveEffects
    {
        QList<Filter *> filters;
        QList<Timing> timings; // one per filter
    };

    // An entry's range on the item's time axis: its composition times less
    // `compositionStart` (seconds) when that is above 0. False for an entry without a range.
    static bool itemRange(const FilterEntry &entry, double compositionStart, int32_t timeScale, MediaTime *start,
                          MediaTime *end);

    // The entries with an effect whose item range holds `time` (both ends included), in
    // chain order; paused entries are left out when `skipPaused`.
    static ActiveEffects activeEffectsAtTime(const QList<FilterEntryRef> &entries, const MediaTime &time,
                                             double compositionStart, int32_t timeScale, bool skipPaused);

    // The item ranges of the soundtrack and equaliser effects that are not paused, in chain
    // order: where their copy of the movie's sound plays in place of the clips' own.
    static std::vector<TimeRange> soundtrackRanges(const QList<FilterEntryRef> &entries, double compositionStart,
                                                   int32_t timeScale);

    // What an effect that yields no picture leaves for the next one: a black (empty)
    // picture, or the frame itself, from which the next effect starts again.
    enum class EmptyOutput { ShowsBlack, RestartsFromSource };

    struct Frame
    {
        Image source;        // the frame's picture (the "unprocessed" one too)
        Rect crop;           // the frame: every effect's output is cropped to it
        MediaTime time;      // the frame's item time
        double compositionStart = 0;
        int32_t timeScale = 600;
        EmptyOutput emptyOutput = EmptyOutput::ShowsBlack;
        // The values one effect's keyframes give it at the frame's time (may be empty).
        std::function<EffectFrameValues(Filter *effect, const MediaTime &time)> keyFrameValues;
        // Runs after each effect's output has been taken (may be empty).
        std::function<void(Filter *effect)> afterEffect;
    };

    // The frame through the active effects, in order: each effect renders with the previous
    // output (the source for the first), the unfiltered frame when it sees the original and
    // its keyframes' values, told the effect time (item time + composition start) in the
    // form its class takes; its output is mixed over its input inside its fades (its
    // keyframes' when they hold some) and cropped to the frame. The source itself when no effect is active (or, restarting from the source,
    // when the last one yields nothing). Not laid over black.
    static Image apply(const ActiveEffects &active, const Frame &frame);

    // The weight of a fading effect's output at item time `t` (seconds): inside the fade-in
    // the elapsed fraction of it, inside the fade-out the remaining fraction; the fade-in is
    // tested first, so where both overlap it wins.
    static double fadeWeight(const Timing &timing, double t);

    // `image` over opaque black within `frame`.
    static Image overOpaqueBlack(const Image &image, const Rect &frame);
};
