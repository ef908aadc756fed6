/*
 * Takes one frame through the effects active at its time and works out the ranges and fades this
 * needs. The item range of an entry is the common ground: both the choice of active effects and
 * the soundtrack ranges are built on it. The active effects come out as two parallel lists, which
 * the frame step walks by index, handing each output on as the next input. Nothing is kept here
 * between calls, so whatever a frame depends on arrives in the arguments.
 */
#include "playback/ChainFrameStep.h"

#include "effects/preview/MixFilter.h"
#include "model/EffectTraits.h"
#include "model/capabilities/CurrentTimeFilter.h"
#include "platform/image/Color.h"
#include "platform/image/ColorKernel.h"
#include "platform/image/Filter.h"

#include <memory>

namespace chainframestep {

const QString kInputOriginalImage = QStringLiteral("inputOriginalImage");
const QString kInputImage0 = QStringLiteral("inputImage0");
const QString kInputImage1 = QStringLiteral("inputImage1");
const QString kInputMix = QStringLiteral("inputMix");

} // namespace chainframestep

bool ChainFrameStep::itemRange(const FilterEntry &entry, double compositionStart, int32_t timeScale,
                               MediaTime *start, MediaTime *end)
{
    // Returns before either output is written, so callers must not read start or end after a
    // false.
    if (entry.filterTime.size() < 2)
        return false;
    *start = entry.filterTime.at(0);
    *end = entry.filterTime.at(1);
    // With a composition start of 10 s, an entry at 12 to 15 s becomes 2 to 5 s. At 0 or below the
    // stored times pass through without being rebuilt in timeScale.
    if (compositionStart > 0) {
        *start = MediaTime::makeWithSeconds(start->seconds() - compositionStart, timeScale);
        *end = MediaTime::makeWithSeconds(end->seconds() - compositionStart, timeScale);
    }
    return true;
}

ChainFrameStep::ActiveEffects ChainFrameStep::activeEffectsAtTime(const QList<FilterEntryRef> &entries,
                                                                  const MediaTime &time, double compositionStart,
                                                                  int32_t timeScale, bool skipPaused)
{
    ActiveEffects active;
    for (const FilterEntryRef &entry : entries) {
        if (!entry || !entry->filterObject || (skipPaused && !entry->filterState))
            continue;
        MediaTime start, end;
        if (!itemRange(*entry, compositionStart, timeScale, &start, &end))
            continue;
        // Only strict comparisons reject, so at exactly 5 s an effect ending there and one
        // starting there are both active.
        if (MediaTime::compare(start, time) > 0 || MediaTime::compare(end, time) < 0)
            continue;
        Filter *filter = entry->filterObject.get();
        Timing timing;
        timing.start = start.seconds();
        timing.duration = end.seconds() - timing.start;
        // Transitions are percentages of the effect's own length: 25 on a range of 8 s is a fade
        // of 2 s.
        timing.fadeIn = entry->filterTransition.value(0) / 100.0 * timing.duration;
        timing.fadeOut = entry->filterTransition.value(1) / 100.0 * timing.duration;
        // Both lists grow together, which keeps index i on the same effect in each. The filter is
        // a bare pointer, so the entry's object must outlive the result.
        active.filters.append(filter);
        active.timings.append(timing);
    }
    return active;
}

std::vector<TimeRange> ChainFrameStep::soundtrackRanges(const QList<FilterEntryRef> &entries, double compositionStart,
                                                        int32_t timeScale)
{
    std::vector<TimeRange> ranges;
    for (const FilterEntryRef &entry : entries) {
        MediaTime start, end;
        // The range is asked for last, so start and end are filled whenever the body runs.
        if (entry && entry->filterState && EffectTraits::has(entry->filterObject.get(), EffectTraits::Soundtrack)
            && itemRange(*entry, compositionStart, timeScale, &start, &end))
            ranges.push_back(TimeRange::make(start, end - start));
    }
    return ranges;
}

Image ChainFrameStep::apply(const ActiveEffects &active, const Frame &frame)
{
    using namespace chainframestep;
    if (active.filters.isEmpty())
        return frame.source;

    // One mixer per step, shared by every fading effect.
    std::shared_ptr<Filter> mixer(Filter::filterWithName(QStringLiteral("MixFilter")));
    // Fades need a mixer even when none is found under that name, so one is then made directly.
    if (!mixer)
        mixer = std::make_shared<MixFilter>();
    mixer->setDefaults();

    const double seconds = frame.time.seconds();
    // Effects are told composition time, the reverse of the shift in itemRange: item time 2 s with
    // a composition start of 10 s gives 12 s.
    const MediaTime effectTime = MediaTime::makeWithSeconds(seconds + frame.compositionStart, frame.timeScale);
    Image current;
    for (qsizetype i = 0; i < active.filters.size(); ++i) {
        Filter *filter = active.filters.at(i);
        Timing timing = active.timings.at(i);

        // The frame's values of the effect: its keyframes', and the pictures it renders.
        EffectFrameValues values = frame.keyFrameValues ? frame.keyFrameValues(filter, frame.time) : EffectFrameValues();
        // Fades from keyframes replace the entry's, again as percentages of the duration. The
        // timing is a copy, so the caller's list keeps its own values.
        if (values.fades) {
            timing.fadeIn = values.fades->value(0) / 100.0 * timing.duration;
            timing.fadeOut = values.fades->value(1) / 100.0 * timing.duration;
        }
        // A null current means that no output stands yet, either at the first effect or after a
        // restart from the source.
        const Image input = current.isNull() ? frame.source : current;
        values.inputs.insert(QLatin1String(kCIInputImageKey), QVariant::fromValue(input));
        const EffectTraits traits = EffectTraits::of(filter);
        if (traits.has(EffectTraits::SeesOriginalFrame))
            values.inputs.insert(kInputOriginalImage, QVariant::fromValue(frame.source));
        // An effect with both traits gets the media time; one with neither is not told the time.
        if (auto *timed = dynamic_cast<CurrentTimeFilter *>(filter)) {
            if (traits.has(EffectTraits::TakesMediaTime))
                timed->setCurrentTime(effectTime);
            else if (traits.has(EffectTraits::TakesSeconds))
                timed->setCurrentTime(seconds + frame.compositionStart);
        }

        Image output;
        {
            // The values apply to the filter while this scope lives, so the output has to be taken
            // inside the braces.
            const EffectFrameValues::Scope scope(*filter, values);
            output = filter->outputImage();
        }
        if (output.isNull()) {
            if (frame.emptyOutput == EmptyOutput::RestartsFromSource) {
                // Drops what the earlier effects made as well; the continue also skips the fade
                // and the crop, for which there is no output.
                current = Image();
                if (frame.afterEffect)
                    frame.afterEffect(filter);
                continue;
            }
            // Empty rather than null, because a null current would send the next effect back to
            // the source. The fades below still apply to it.
            output = Image::emptyImage();
        }

        if (timing.fadeIn > 0 || timing.fadeOut > 0) {
            mixer->setValue(kInputImage0, QVariant::fromValue(output));
            mixer->setValue(kInputImage1, QVariant::fromValue(input));
            // The weight belongs to the effect's output: at 0 the input shows alone, at 1 the
            // output does.
            mixer->setValue(kInputMix, fadeWeight(timing, seconds));
            output = mixer->outputImage();
            if (output.isNull())
                output = Image::emptyImage();
            // The mixer outlives this pass of the loop, so it is made to let go of the effect's
            // pictures here.
            mixer->setValue(kInputImage0, QVariant());
            mixer->setValue(kInputImage1, QVariant());
        }
        current = output.imageByCroppingToRect(frame.crop);
        if (frame.afterEffect)
            frame.afterEffect(filter);
    }
    return current.isNull() ? frame.source : current;
}

double ChainFrameStep::fadeWeight(const Timing &timing, double t)
{
    // With start 2, duration 8, fadeIn 2 and fadeOut 4, t = 3 gives 1/2 = 0.5, t = 9 gives (10 -
    // 9)/4 = 0.25, and t = 5 gives 1. The tests above 0 also keep a missing fade from dividing by
    // zero.
    if (timing.fadeIn > 0 && t <= timing.start + timing.fadeIn)
        return (t - timing.start) / timing.fadeIn;
    if (timing.fadeOut > 0 && t >= timing.start + timing.duration - timing.fadeOut)
        return (timing.start + timing.duration - t) / timing.fadeOut;
    return 1.0;
}

Image ChainFrameStep::overOpaqueBlack(const Image &image, const Rect &frame)
{
    // Where the image covers the whole frame this is one colour kernel (colour times alpha,
    // alpha one), which joins the chain's run of colour kernels before it rather than
    // filling a black picture and blending over it; otherwise black fills what the image
    // leaves out.
    if (!image.isNull() && image.extent().containsRect(frame) && frame.integral() == frame)
        return ColorKernel::overOpaqueBlack()->applyWithExtent(frame, {image});
    // Also the way for a null image and for a frame with fractional edges, such as a width of
    // 100.5, which differs from its integral rectangle.
    const Image black = Image::imageWithColor(Color(0, 0, 0, 1)).imageByCroppingToRect(frame);
    return image.imageByCompositingOverImage(black);
}
