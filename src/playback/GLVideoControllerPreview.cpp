// The preview step: one decoded frame through the active effects of the chain, onto the
// display surface.
#include "app/GLVideoController.h"

#include "model/capabilities/CurrentTimeFilter.h"
#include "model/EffectTraits.h"
#include "effects/preview/MixFilter.h"

#include "platform/image/ColorSpace.h"
#include "platform/image/Filter.h"
#include "platform/image/PixelBufferPool.h"
#include "platform/image/RenderContext.h"
#include "platform/media/Player.h"
#include "platform/media/SampleBuffer.h"
#include "platform/media/VideoFormatDescription.h"
#include "playback/PlaybackEngine.h"

#include <QWidget>

namespace {

// Used when the medium's own timescale is zero or negative. At 600, one frame at 24, 25, 30 or 60
// fps is a whole number of ticks (24 ticks at 25 fps).
constexpr int32_t kPreviewFallbackTimeScale = 600;

const QString kInputOriginalImage = QStringLiteral("inputOriginalImage");
// The mixer's image 0 takes an effect's result and image 1 the picture that effect was given; the
// weight is 1 outside both fades.
const QString kInputImage0 = QStringLiteral("inputImage0");
const QString kInputImage1 = QStringLiteral("inputImage1");
const QString kInputMix = QStringLiteral("inputMix");

// Null when the buffer carries no colour space object; the tags are not consulted here.
ColorSpaceRef attachedSpaceOf(const PixelBuffer &buffer)
{
    return buffer.attachment(QLatin1String(kCVImageBufferCGColorSpaceKey)).value<ColorSpaceRef>();
}

// Gives `target` the colour description of the decoded frame: its colour space (made from
// its tags, and then attached to the frame as well, when it carries none) and its three
// tags, each removed from the target when the frame lacks it.
void copyColorDescription(PixelBuffer &frame, PixelBuffer &target)
{
    const QString spaceKey = QLatin1String(kCVImageBufferCGColorSpaceKey);
    if (ColorSpaceRef space = attachedSpaceOf(frame)) {
        target.setAttachment(spaceKey, QVariant::fromValue(space), AttachmentMode::ShouldPropagate);
    } else if (ColorSpaceRef made = ColorSpace::fromAttachments(frame)) {
        // The frame gets the made space too, because the input image is later created with what
        // attachedSpaceOf() finds on the frame.
        frame.setAttachment(spaceKey, QVariant::fromValue(made), AttachmentMode::ShouldPropagate);
        target.setAttachment(spaceKey, QVariant::fromValue(made), AttachmentMode::ShouldPropagate);
    }
    // The target is reused from frame to frame, so a tag that this frame lacks has to be removed
    // or the previous frame's value would stay on it.
    for (const char *key : {kCVImageBufferColorPrimariesKey, kCVImageBufferTransferFunctionKey,
                            kCVImageBufferYCbCrMatrixKey}) {
        const QVariant value = frame.attachment(QLatin1String(key));
        if (value.isValid())
            target.setAttachment(QLatin1String(key), value, AttachmentMode::ShouldPropagate);
        else
            target.removeAttachment(QLatin1String(key));
    }
}

// The space a buffer's pixels are written in: its attachment, else its tags; null (no
// conversion) when neither says.
ColorSpaceRef destinationColorSpace(const PixelBuffer &buffer)
{
    // The attached space wins over the tags, so a render into a buffer prepared by
    // copyColorDescription() writes in the frame's own space.
    if (ColorSpaceRef space = attachedSpaceOf(buffer))
        return space;
    return ColorSpace::fromAttachments(buffer);
}

// The range and fades of one active effect, all in seconds of item time. The start is negative for
// an effect that began before the composition start; the fades are lengths, not times.
struct ActiveTiming
{
    double start = 0;
    double duration = 0;
    double fadeIn = 0;
    double fadeOut = 0;
};

// The mixer weight of a fading effect at item time `t` (seconds). Inside the fade-in the
// elapsed fraction of it, inside the fade-out the remaining fraction; the fade-in is tested
// first, so where both overlap it wins.
double fadeWeight(const ActiveTiming &timing, double t)
{
    // With start 10, duration 8 and a fade-in of 2, t = 11 gives (11 - 10) / 2 = 0.5. The test for
    // a positive length also keeps the division away from zero.
    if (timing.fadeIn > 0 && t <= timing.start + timing.fadeIn)
        return (t - timing.start) / timing.fadeIn;
    // With the same start and duration and a fade-out of 2, the fade begins at 16, and t = 17
    // gives (18 - 17) / 2 = 0.5.
    if (timing.fadeOut > 0 && t >= timing.start + timing.duration - timing.fadeOut)
        return (timing.start + timing.duration - t) / timing.fadeOut;
    return 1.0;
}

} // namespace

// Shows the held frame, or `buffer` once it has become the held frame, through the effects active
// at item time `time`. False means only that the display was busy and nothing was changed; the
// frame loop then pulls again. Every later exit returns true, even one that enqueues nothing, so
// true does not prove that a picture was shown.
bool GLVideoController::copyAndDisplayPixelBuffer(const PixelBufferRef &buffer, const MediaTime &time,
                                                  bool hasNewPixelBuffer, bool forceEnqueue)
{
    // This test comes before any state changes, so a refused frame leaves the held frame and the
    // phase flags as they were. A forced call or a pending dynamic update goes ahead even when the
    // display is not ready.
    if (!videoLayerIsReadyForMoreMediaData() && !playback().phase.needsUpdateDynamicBuffer && !forceEnqueue)
        return false;

    if (hasNewPixelBuffer) {
        // `buffer` must not refer to the held member in this branch, since the clear would empty
        // it before the assignment. updateStaticPixelBuffer() does pass that member, but with
        // `hasNewPixelBuffer` false.
        clearOriginalPixelBuffer();
        playback()._originalPixelBuffer = buffer;
        playback()._originalCIImage = Image();
        if (playback()._originalPixelBuffer && playback()._drawingPixelBuffer)
            copyColorDescription(*playback()._originalPixelBuffer, *playback()._drawingPixelBuffer);
    } else if (!playback()._originalPixelBuffer) {
        // With no frame held yet, a black one from the pool stands in, so the effects still have
        // an input. It stays null when there is no pool.
        emptyOriginalBuffer();
        playback()._originalCIImage = Image();
    }
    playback().phase.needsUpdateDynamicBuffer = false;

    const int32_t timeScale = playback().videoTimeScale > 0 ? playback().videoTimeScale : kPreviewFallbackTimeScale;
    const double compositionStart = playback().compositionStartTime;

    // The active effects: not paused, and the frame time inside their range (both ends
    // included). The entries keep composition times; the frame time is an item time.
    QList<Filter *> activeFilters;
    // Runs parallel to activeFilters: the same index belongs to the same effect, so both are
    // appended together.
    QList<ActiveTiming> timings;
    bool soundtrackActive = false;
    if (objectValues.allFilters) {
        for (const FilterEntryRef &entry : *objectValues.allFilters) {
            // The size check guards the at(0) and at(1) calls below; an entry without both a start
            // and an end has no range to test.
            if (!entry || !entry->filterObject || !entry->filterState || entry->filterTime.size() < 2)
                continue;
            MediaTime start = entry->filterTime.at(0);
            MediaTime end = entry->filterTime.at(1);
            // With a composition start of 100 s, an entry at 105 s becomes item time 5 s. At a
            // start of 0 the entry's times are compared as they are, without being rounded to the
            // timescale.
            if (compositionStart > 0) {
                start = MediaTime::makeWithSeconds(start.seconds() - compositionStart, timeScale);
                end = MediaTime::makeWithSeconds(end.seconds() - compositionStart, timeScale);
            }
            if (MediaTime::compare(start, time) > 0 || MediaTime::compare(end, time) < 0)
                continue;
            Filter *filter = entry->filterObject.get();
            ActiveTiming timing;
            timing.start = entry->filterTime.at(0).seconds() - compositionStart;
            timing.duration = entry->filterTime.at(1).seconds() - compositionStart - timing.start;
            // The transitions are percentages of the effect's duration: 25 on an effect of 8 s
            // gives a fade of 2 s. A missing value counts as 0, which means no fade.
            timing.fadeIn = entry->filterTransition.value(0) / 100.0 * timing.duration;
            timing.fadeOut = entry->filterTransition.value(1) / 100.0 * timing.duration;
            activeFilters.append(filter);
            timings.append(timing);
            soundtrackActive = soundtrackActive || EffectTraits::has(filter, EffectTraits::Soundtrack);
        }
    }
    // Stored on every step that passes the readiness test, with or without active effects, so it
    // returns to false once no soundtrack effect is in range.
    playback().assetAudioTrackDisabled.store(soundtrackActive);

    PixelBufferRef shown;
    if (activeFilters.isEmpty()) {
        // Nothing to apply: the decoded frame itself goes to the surface, unrendered.
        shown = playback()._originalPixelBuffer;
    } else {
        // Returning true counts the frame as taken although nothing is drawn; it stays held, and
        // updateStaticPixelBuffer() can draw it later.
        if (!playback()._coreImageContext || !playback()._originalPixelBuffer || !playback()._drawingPixelBuffer)
            return true;

        // One mixer per step, shared by every fading effect.
        std::shared_ptr<Filter> mixer(Filter::filterWithName(QStringLiteral("MixFilter")));
        // Falls back to constructing the mixer directly when the lookup by name yields nothing.
        if (!mixer)
            mixer = std::make_shared<MixFilter>();
        mixer->setDefaults();

        // Everything is cut to the size of the decoded frame, since an effect such as a blur can
        // return a picture larger than its input.
        const Rect crop(0, 0, playback()._originalPixelBuffer->width(), playback()._originalPixelBuffer->height());
        const double seconds = time.seconds();
        // Effects are given composition time, the reverse of the shift above: item time 5 s with a
        // composition start of 100 s is 105 s.
        const MediaTime compositionTime = MediaTime::makeWithSeconds(seconds + compositionStart, timeScale);

        // The effects form a chain in the order of allFilters: each takes the picture the one
        // before it left in _renderedImage, so reordering the entries changes the result.
        for (qsizetype i = 0; i < activeFilters.size(); ++i) {
            Filter *filter = activeFilters.at(i);
            const ActiveTiming &timing = timings.at(i);

            Image input;
            if (playback()._originalCIImage.isNull()) {
                // Made once per held frame, in the frame's own colour space, or unmanaged
                // when the frame does not say which.
                QVariantMap options;
                const ColorSpaceRef space = attachedSpaceOf(*playback()._originalPixelBuffer);
                options.insert(QStringLiteral("kCIImageColorSpace"),
                               space ? QVariant::fromValue(space) : QVariant());
                playback()._originalCIImage = Image::imageWithPixelBuffer(playback()._originalPixelBuffer, options);
                input = playback()._originalCIImage;
            } else {
                // On a redraw of the held frame the cached image already exists, and a null
                // _renderedImage marks the first effect of the step. This depends on both draw
                // methods clearing _renderedImage at the end; a leftover picture would be run
                // through the effects a second time.
                input = playback()._renderedImage.isNull() ? playback()._originalCIImage : playback()._renderedImage;
            }
            // A fade blends with the picture as it was before this effect, so the effects earlier
            // in the chain stay fully visible while this one fades.
            const Image fadeSource = input;
            filter->setValue(QLatin1String(kCIInputImageKey), QVariant::fromValue(input));

            const EffectTraits traits = EffectTraits::of(filter);
            // Such an effect gets the undecorated frame in addition to its chain input, wherever
            // it stands in the chain.
            if (traits.has(EffectTraits::SeesOriginalFrame))
                filter->setValue(kInputOriginalImage, QVariant::fromValue(playback()._originalCIImage));

            if (auto *timed = dynamic_cast<CurrentTimeFilter *>(filter)) {
                // An effect with both traits gets the media time only; one with neither gets no
                // time at all.
                if (traits.has(EffectTraits::TakesMediaTime))
                    timed->setCurrentTime(compositionTime);
                else if (traits.has(EffectTraits::TakesSeconds))
                    timed->setCurrentTime(seconds + compositionStart);
            }

            // Key frames are applied before outputImage() is read, so that the picture is made
            // with the values for this moment. They are given the item time, unlike the effect's
            // own clock above.
            applyKeyFramesToFilter(filter, time, false);

            playback()._renderedImage = filter->outputImage();
            // An effect without output shows black, not the previous picture.
            if (playback()._renderedImage.isNull())
                playback()._renderedImage = Image::emptyImage();
            // The effect outlives this step in the chain, so its input is taken away to keep it
            // from holding on to the frame.
            filter->setValue(QLatin1String(kCIInputImageKey), QVariant());

            if (timing.fadeIn > 0 || timing.fadeOut > 0) {
                mixer->setValue(kInputImage0, QVariant::fromValue(playback()._renderedImage));
                mixer->setValue(kInputImage1, QVariant::fromValue(fadeSource));
                // The weight is worked out from item time, the same base as the start and lengths
                // in `timing`.
                mixer->setValue(kInputMix, fadeWeight(timing, seconds));
                playback()._renderedImage = mixer->outputImage();
                if (playback()._renderedImage.isNull())
                    playback()._renderedImage = Image::emptyImage();
                // The mixer holds no frame between effects.
                mixer->setValue(kInputImage0, QVariant());
                mixer->setValue(kInputImage1, QVariant());
            }

            // Cropping after each effect, not only at the end, keeps an enlarged picture from
            // becoming the next effect's input.
            playback()._renderedImage = playback()._renderedImage.imageByCroppingToRect(crop);

            // The flag is cleared only after the enqueue below, so each active effect in this loop
            // is covered.
            if (playback().phase.needsUpdateCompositingRectWhilePlaying)
                updateCompositingRectForFilter(filter);
        }

        // Opaque black goes underneath, so areas an effect left transparent or empty are painted
        // over instead of showing what the reused buffer held before.
        const Image black = Image::imageWithColor(Color(0, 0, 0, 1)).imageByCroppingToRect(crop);
        playback()._renderedImage = playback()._renderedImage.imageByCompositingOverImage(black);

        if (playback().splitPreviewAndOriginalImage) {
            // The split buffer has to exist before its colour description is copied, and the
            // description has to be there before the draw, which picks its destination space from
            // it.
            verifySplitPixelBuffer();
            if (playback()._splitPixelBuffer)
                copyColorDescription(*playback()._originalPixelBuffer, *playback()._splitPixelBuffer);
            drawRenderedSplitImageWithCIContext(*playback()._coreImageContext);
        } else {
            drawRenderedImageWithCIContext(*playback()._coreImageContext);
        }

        // The split buffer may still be null here if it could not be created; the check after this
        // branch then ends the step without showing anything.
        shown = playback().splitPreviewAndOriginalImage ? playback()._splitPixelBuffer : playback()._drawingPixelBuffer;
        // The scope reads the picture about to be shown: in split mode the split buffer
        // (the drawing buffer is not drawn then and holds an older frame).
        if (rgbParadePanel && rgbParadePanel->isVisible() && !playback().forceOriginalImage && shown)
            updateRGBParadeWithPixelBuffer(shown);

        // This sits in the branch with active effects, so a request made while none is in range
        // stays pending until a step that has some.
        if (playback().phase.needsUpdateRectForTimeChanging) {
            updateCompositingFilterRectsForTimeChangingFilters(activeFilters);
            playback().phase.needsUpdateRectForTimeChanging = false;
        }
    }

    // Null when no frame is held and the pool supplied none, or when the chosen target buffer does
    // not exist.
    if (!shown)
        return true;
    // The effects have been rendered by now all the same; only the picture handed to the display
    // is exchanged for the decoded frame.
    if (playback().forceOriginalImage) {
        shown = playback()._originalPixelBuffer;
        if (!shown)
            return true;
    }
    // Covers the cases the call above leaves out, so the scope is updated at most once per step,
    // from the decoded frame here.
    if (rgbParadePanel && rgbParadePanel->isVisible() && (activeFilters.isEmpty() || playback().forceOriginalImage))
        updateRGBParadeWithPixelBuffer(playback()._originalPixelBuffer);

    // The description is kept while it matches the buffer and made anew otherwise. Turning on
    // split mode, for example, goes from a 1920 pixel wide buffer to one of 3840.
    if (!playback()._videoInfo || !VideoFormatDescription::matchesImageBuffer(*playback()._videoInfo, *shown)) {
        playback()._videoInfo = VideoFormatDescription::createForImageBuffer(shown);
        if (!playback()._videoInfo)
            return true;
    }
    // Only the presentation time is given; the duration and the decode time are left invalid.
    const SampleBufferRef sample = SampleBuffer::createForImageBuffer(
        shown, playback()._videoInfo, SampleTimingInfo{MediaTime::invalid(), time, MediaTime::invalid()});
    if (!sample)
        return true;
    // Always the latest frame at once, never a queue of them.
    sample->setAttachment(QLatin1String(kSampleAttachmentKey_DoNotDisplay), false);
    sample->setAttachment(QLatin1String(kSampleAttachmentKey_DisplayImmediately), true);
    videoLayerEnqueueSampleBuffer(sample);

    // Reached only once a sample was enqueued, so a step that gave up earlier leaves the request
    // pending for the next.
    if (playback().phase.needsUpdateCompositingRectWhilePlaying) {
        updateCompositingFilterRectsForTimeChanging();
        playback().phase.needsUpdateCompositingRectWhilePlaying = false;
    }
    return true;
}

// Redraws the held frame without pulling a new one, for instance after an effect's setting changed
// while paused. The held buffer and its cached image are reused, and forcing the enqueue gets past
// a display that is not ready.
void GLVideoController::updateStaticPixelBuffer()
{
    const int32_t timeScale = playback().videoTimeScale > 0 ? playback().videoTimeScale : kPreviewFallbackTimeScale;
    const MediaTime now = playback().playerRef ? playback().playerRef->currentTime()
                                               : MediaTime::makeWithSeconds(playerCurrentTime(), timeScale);
    copyAndDisplayPixelBuffer(playback()._originalPixelBuffer, now, false, true);
    updateCompositingFilterRectsForTimeChanging();
}

// The buffer and the image made from it go together: the image is only made when null, so a
// leftover one would feed the old frame to the effects.
void GLVideoController::clearOriginalPixelBuffer()
{
    playback()._originalPixelBuffer.reset();
    playback()._originalCIImage = Image();
}

// Puts a black buffer from the pool in place of the held frame. The held frame is null afterwards
// if the pool fails, and unchanged if there is no pool. The cached image is not touched; the
// caller clears it.
void GLVideoController::emptyOriginalBuffer()
{
    if (!playback()._pixelBufferPool)
        return;
    playback()._originalPixelBuffer = playback()._pixelBufferPool->createPixelBuffer();
    if (!playback()._originalPixelBuffer)
        return;
    const Rect bounds(0, 0, playback()._originalPixelBuffer->width(), playback()._originalPixelBuffer->height());
    const Image black = Image::imageWithColor(Color(0, 0, 0, 1)).imageByCroppingToRect(bounds);
    // A pooled buffer keeps whatever was drawn into it last: it must be painted even
    // before the window has a context of its own.
    if (playback()._coreImageContext) {
        playback()._coreImageContext->render(black, *playback()._originalPixelBuffer, bounds,
                                             destinationColorSpace(*playback()._originalPixelBuffer));
    } else {
        RenderContext context;
        context.render(black, *playback()._originalPixelBuffer, bounds,
                       destinationColorSpace(*playback()._originalPixelBuffer));
    }
}

// Renders the chain's result into the drawing buffer, in the space copyColorDescription() gave it.
void GLVideoController::drawRenderedImageWithCIContext(RenderContext &context)
{
    if (playback()._drawingPixelBuffer && !playback()._renderedImage.isNull()) {
        const Rect bounds(0, 0, playback()._drawingPixelBuffer->width(), playback()._drawingPixelBuffer->height());
        context.render(playback()._renderedImage, *playback()._drawingPixelBuffer, bounds,
                       destinationColorSpace(*playback()._drawingPixelBuffer));
    }
    // Cleared even when nothing was drawn, because the next step takes a null image as the sign to
    // start from the original frame.
    playback()._renderedImage = Image();
}

// Creates the split buffer once and keeps it; later calls return at once.
void GLVideoController::verifySplitPixelBuffer()
{
    if (playback()._splitPixelBuffer || !playback()._originalPixelBuffer)
        return;
    // Uses the first of the configured pixel formats, or 32-bit BGRA when none is configured.
    const OSType format =
        playback().pixelFormatType.isEmpty() ? kCVPixelFormatType_32BGRA : playback().pixelFormatType.first();
    // Twice the width for two pictures side by side: a frame of 1920 x 1080 gives 3840 x 1080.
    playback()._splitPixelBuffer = PixelBuffer::create(2 * playback()._originalPixelBuffer->width(),
                                                       playback()._originalPixelBuffer->height(), format);
}

// Draws the original on the left and the result of the effects on the right.
void GLVideoController::drawRenderedSplitImageWithCIContext(RenderContext &context)
{
    if (playback()._splitPixelBuffer && !playback()._renderedImage.isNull()) {
        // The result moves right by the original's width, so for a frame 1920 wide it covers x
        // from 1920 to 3840 and the original laid over it fills 0 to 1920.
        const double shift = playback()._originalCIImage.isNull() ? 0.0 : playback()._originalCIImage.extent().width;
        Image picture = playback()._renderedImage.imageByApplyingTransform(AffineTransform::makeTranslation(shift, 0));
        if (!playback()._originalCIImage.isNull())
            picture = playback()._originalCIImage.imageByCompositingOverImage(picture);
        const Rect bounds(0, 0, playback()._splitPixelBuffer->width(), playback()._splitPixelBuffer->height());
        context.render(picture, *playback()._splitPixelBuffer, bounds,
                       destinationColorSpace(*playback()._splitPixelBuffer));
    }
    // Ends the step as the unsplit draw does, so that the next one starts from the original again.
    playback()._renderedImage = Image();
}
