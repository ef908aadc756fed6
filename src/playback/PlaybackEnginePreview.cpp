// The preview step: one decoded frame through the active effects of the chain, onto the
// display surface.
#include "playback/PlaybackEngine.h"

#include "playback/ChainFrameStep.h"
#include "model/EffectFrameSteps.h"
#include "playback/PreviewSource.h"
#include "playback/PreviewSurface.h"

#include "effects/preview/RGBParade.h"
#include "model/ChainChange.h"
#include "platform/image/Color.h"
#include "platform/image/ColorSpace.h"
#include "platform/image/PixelBufferPool.h"
#include "platform/image/RenderContext.h"
#include "platform/media/Player.h"
#include "platform/media/SampleBuffer.h"
#include "platform/media/VideoFormatDescription.h"
#include "model/FilterEntry.h"

namespace {

constexpr int32_t kPreviewFallbackTimeScale = 600;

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
        frame.setAttachment(spaceKey, QVariant::fromValue(made), AttachmentMode::ShouldPropagate);
        target.setAttachment(spaceKey, QVariant::fromValue(made), AttachmentMode::ShouldPropagate);
    }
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
    if (ColorSpaceRef space = attachedSpaceOf(buffer))
        return space;
    return ColorSpace::fromAttachments(buffer);
}

} // namespace

// What the preview step runs the frame through: the active effects in chain order with
// their ranges and fades.
struct PlaybackEngine::ActiveEffects : ChainFrameStep::ActiveEffects
{
};

bool PlaybackEngine::copyAndDisplayPixelBuffer(const PixelBufferRef &buffer, const MediaTime &time,
                                                  bool hasNewPixelBuffer, bool forceEnqueue)
{
    if (!m_with.surface->videoLayerIsReadyForMoreMediaData() && !isPending(PlaybackJob::UpdateDynamicBuffer) && !forceEnqueue)
        return false;

    holdFrame(buffer, hasNewPixelBuffer);
    const ActiveEffects active = activeEffectsAtTime(time);
    // Nothing to apply: the decoded frame itself goes to the surface, unrendered.
    const PixelBufferRef shown = active.filters.isEmpty() ? m_originalPixelBuffer : renderActiveEffects(active, time);
    enqueueShownFrame(shown, time, active.filters.isEmpty());
    return true;
}

void PlaybackEngine::showUnfilteredPixelBuffer(const PixelBufferRef &buffer, const MediaTime &time)
{
    if (!buffer)
        return;
    holdFrame(buffer, true);
    enqueueShownFrame(m_originalPixelBuffer, time, true);
}

void PlaybackEngine::holdFrame(const PixelBufferRef &buffer, bool hasNewPixelBuffer)
{
    if (hasNewPixelBuffer) {
        clearOriginalPixelBuffer();
        m_originalPixelBuffer = buffer;
        m_preview.originalCIImage = Image();
        if (m_originalPixelBuffer && m_preview.drawingPixelBuffer)
            copyColorDescription(*m_originalPixelBuffer, *m_preview.drawingPixelBuffer);
    } else if (!m_originalPixelBuffer) {
        emptyOriginalBuffer();
        m_preview.originalCIImage = Image();
    }
    setPending(PlaybackJob::UpdateDynamicBuffer, false);
}

PlaybackEngine::ActiveEffects PlaybackEngine::activeEffectsAtTime(const MediaTime &time)
{
    const int32_t timeScale = m_medium.videoTimeScale > 0 ? m_medium.videoTimeScale : kPreviewFallbackTimeScale;
    // The active effects: not paused, and the frame time inside their range (both ends
    // included). The entries keep composition times; the frame time is an item time.
    ActiveEffects active;
    if (m_chain && m_chain->allFilters)
        static_cast<ChainFrameStep::ActiveEffects &>(active) =
            ChainFrameStep::activeEffectsAtTime(*m_chain->allFilters, time, m_player.compositionStartTime, timeScale, true);
    return active;
}

PixelBufferRef PlaybackEngine::renderActiveEffects(const ActiveEffects &active, const MediaTime &time)
{
    if (!m_preview.coreImageContext || !m_originalPixelBuffer || !m_preview.drawingPixelBuffer)
        return nullptr;

    if (m_preview.originalCIImage.isNull()) {
        // Made once per held frame, in the frame's own colour space, or unmanaged when the
        // frame does not say which.
        QVariantMap options;
        const ColorSpaceRef space = attachedSpaceOf(*m_originalPixelBuffer);
        options.insert(QStringLiteral("kCIImageColorSpace"), space ? QVariant::fromValue(space) : QVariant());
        m_preview.originalCIImage = Image::imageWithPixelBuffer(m_originalPixelBuffer, options);
    }
    const Rect crop(0, 0, m_originalPixelBuffer->width(), m_originalPixelBuffer->height());
    ChainFrameStep::Frame frame;
    frame.source = m_preview.originalCIImage;
    frame.crop = crop;
    frame.time = time;
    frame.compositionStart = m_player.compositionStartTime;
    frame.timeScale = m_medium.videoTimeScale > 0 ? m_medium.videoTimeScale : kPreviewFallbackTimeScale;
    // An effect without output shows black, not the previous picture.
    frame.emptyOutput = ChainFrameStep::EmptyOutput::ShowsBlack;
    frame.keyFrameValues = [this](Filter *filter, const MediaTime &t) {
        return m_with.frameSteps ? m_with.frameSteps->keyFrameValuesForFilter(filter, t, EffectFrameSteps::KeyFrameFrame::Preview)
                            : EffectFrameValues();
    };
    frame.afterEffect = [this](Filter *filter) {
        if (isPending(PlaybackJob::UpdateCompositingRectWhilePlaying) && m_with.frameSteps)
            m_with.frameSteps->updateCompositingRectForFilter(filter);
    };
    m_renderedImage = ChainFrameStep::overOpaqueBlack(ChainFrameStep::apply(active, frame), crop);

    if (m_preview.splitPreviewAndOriginalImage) {
        verifySplitPixelBuffer();
        if (m_preview.splitPixelBuffer)
            copyColorDescription(*m_originalPixelBuffer, *m_preview.splitPixelBuffer);
        drawRenderedSplitImageWithCIContext(*m_preview.coreImageContext);
    } else {
        drawRenderedImageWithCIContext(*m_preview.coreImageContext);
    }

    const PixelBufferRef shown = m_preview.splitPreviewAndOriginalImage ? m_preview.splitPixelBuffer : m_preview.drawingPixelBuffer;
    // The scope reads the picture about to be shown: in split mode the split buffer
    // (the drawing buffer is not drawn then and holds an older frame).
    if (m_with.surface->rgbParadeIsShown() && !m_forceOriginalImage && shown)
        updateRGBParadeWithPixelBuffer(shown);

    if (isPending(PlaybackJob::UpdateRectForTimeChanging)) {
        if (m_with.frameSteps)
            m_with.frameSteps->updateCompositingFilterRectsForTimeChangingFilters(active.filters);
        setPending(PlaybackJob::UpdateRectForTimeChanging, false);
    }
    return shown;
}

void PlaybackEngine::enqueueShownFrame(PixelBufferRef shown, const MediaTime &time, bool noActiveEffect)
{
    if (!shown)
        return;
    if (m_forceOriginalImage) {
        shown = m_originalPixelBuffer;
        if (!shown)
            return;
    }
    if (m_with.surface->rgbParadeIsShown() && (noActiveEffect || m_forceOriginalImage))
        updateRGBParadeWithPixelBuffer(m_originalPixelBuffer);

    if (!m_videoInfo || !VideoFormatDescription::matchesImageBuffer(*m_videoInfo, *shown)) {
        m_videoInfo = VideoFormatDescription::createForImageBuffer(shown);
        if (!m_videoInfo)
            return;
    }
    const SampleBufferRef sample = SampleBuffer::createForImageBuffer(
        shown, m_videoInfo, SampleTimingInfo{MediaTime::invalid(), time, MediaTime::invalid()});
    if (!sample)
        return;
    // Always the latest frame at once, never a queue of them.
    sample->setAttachment(QLatin1String(kSampleAttachmentKey_DoNotDisplay), false);
    sample->setAttachment(QLatin1String(kSampleAttachmentKey_DisplayImmediately), true);
    m_with.surface->videoLayerEnqueueSampleBuffer(sample);
    emit previewFrameShown();

    if (isPending(PlaybackJob::UpdateCompositingRectWhilePlaying)) {
        if (m_with.frameSteps)
            m_with.frameSteps->updateCompositingFilterRectsForTimeChanging();
        setPending(PlaybackJob::UpdateCompositingRectWhilePlaying, false);
    }
}

Size PlaybackEngine::currentPreviewSize() const
{
    return m_sizes.currentPreviewSize;
}

const PixelBufferRef &PlaybackEngine::originalPixelBuffer() const
{
    return m_originalPixelBuffer;
}

const PixelBufferRef &PlaybackEngine::drawingPixelBuffer() const
{
    return m_preview.drawingPixelBuffer;
}

bool PlaybackEngine::forceOriginalImage() const
{
    return m_forceOriginalImage;
}

void PlaybackEngine::setForceOriginalImage(bool force)
{
    m_forceOriginalImage = force;
}

bool PlaybackEngine::isReadyForMoreMediaData() const
{
    return m_with.surface->videoLayerIsReadyForMoreMediaData();
}

void PlaybackEngine::updateRGBParadeWithPixelBuffer(const PixelBufferRef &buffer)
{
    auto *parade = dynamic_cast<RGBParade *>(m_preview.rgbParadeFilter.get());
    if (!parade)
        return;
    parade->setCIContext(m_preview.coreImageContext);
    parade->setCVPixelBuffer(buffer);
    const Image scope = parade->outputImage();
    parade->setCVPixelBuffer(nullptr);
    m_with.surface->showRGBParadeImage(scope);
}

void PlaybackEngine::updateStaticPixelBuffer()
{
    const int32_t timeScale = m_medium.videoTimeScale > 0 ? m_medium.videoTimeScale : kPreviewFallbackTimeScale;
    const MediaTime now = m_player.player ? m_player.player->currentTime()
                                               : MediaTime::makeWithSeconds(m_with.source->playerCurrentTime(), timeScale);
    ++m_preview.staticPixelBufferUpdates;
    copyAndDisplayPixelBuffer(m_originalPixelBuffer, now, false, true);
    if (m_with.frameSteps)
        m_with.frameSteps->updateCompositingFilterRectsForTimeChanging();
}

void PlaybackEngine::chainDidChange(const ChainChange &change)
{
    // The rectangles of the effects whose range changed follow at the next frame shown.
    if (change.kind == ChainChange::Kind::TimeRange)
        setPending(PlaybackJob::UpdateRectForTimeChanging);
    if (m_with.source->isPlaying()) {
        switch (change.kind) {
        case ChainChange::Kind::Parameter:
        case ChainChange::Kind::Fades: {
            // A colour never moves a placed effect's rectangle.
            const bool colour = change.kind == ChainChange::Kind::Parameter && change.effect && !change.key.isEmpty()
                                && change.effect->valueForKey(change.key).metaType() == QMetaType::fromType<Color>();
            if (!colour)
                setPending(PlaybackJob::UpdateCompositingRectWhilePlaying);
            return;
        }
        case ChainChange::Kind::TimeRange:
        case ChainChange::Kind::KeyFrames:
            return;
        case ChainChange::Kind::Entries:
            break;
        }
    }
    updateStaticPixelBufferLater();
}

void PlaybackEngine::updateStaticPixelBufferLater()
{
    if (m_staticPixelBufferUpdatePosted)
        return;
    m_staticPixelBufferUpdatePosted = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!m_staticPixelBufferUpdatePosted)
                return;
            m_staticPixelBufferUpdatePosted = false;
            // A bulk change under way ends by releasing the lock, which shows it.
            if (playerCurrentTimeRecord().timeLocked) {
                m_staticPixelBufferUpdateHeld = true;
                return;
            }
            // An item not ready yet shows its own first frame; the re-render waits for it.
            if (!m_with.source->playerItemIsReadyToPlay()) {
                setPending(PlaybackJob::UpdateStaticPixelBuffer);
                return;
            }
            updateStaticPixelBuffer();
        },
        Qt::QueuedConnection);
}

void PlaybackEngine::clearOriginalPixelBuffer()
{
    m_originalPixelBuffer.reset();
    m_preview.originalCIImage = Image();
}

void PlaybackEngine::emptyOriginalBuffer()
{
    if (!m_preview.pixelBufferPool)
        return;
    m_originalPixelBuffer = m_preview.pixelBufferPool->createPixelBuffer();
    if (!m_originalPixelBuffer)
        return;
    const Rect bounds(0, 0, m_originalPixelBuffer->width(), m_originalPixelBuffer->height());
    const Image black = Image::imageWithColor(Color(0, 0, 0, 1)).imageByCroppingToRect(bounds);
    // A pooled buffer keeps whatever was drawn into it last: it must be painted even
    // before the window has a context of its own.
    if (m_preview.coreImageContext) {
        m_preview.coreImageContext->render(black, *m_originalPixelBuffer, bounds,
                                   destinationColorSpace(*m_originalPixelBuffer));
    } else {
        RenderContext context;
        context.render(black, *m_originalPixelBuffer, bounds,
                       destinationColorSpace(*m_originalPixelBuffer));
    }
}

void PlaybackEngine::drawRenderedImageWithCIContext(RenderContext &context)
{
    if (m_preview.drawingPixelBuffer && !m_renderedImage.isNull()) {
        const Rect bounds(0, 0, m_preview.drawingPixelBuffer->width(), m_preview.drawingPixelBuffer->height());
        context.render(m_renderedImage, *m_preview.drawingPixelBuffer, bounds,
                       destinationColorSpace(*m_preview.drawingPixelBuffer));
    }
    m_renderedImage = Image();
}

void PlaybackEngine::verifySplitPixelBuffer()
{
    if (m_preview.splitPixelBuffer || !m_originalPixelBuffer)
        return;
    const OSType format =
        m_colour.pixelFormatType.isEmpty() ? kCVPixelFormatType_32BGRA : m_colour.pixelFormatType.first();
    m_preview.splitPixelBuffer = PixelBuffer::create(2 * m_originalPixelBuffer->width(),
                                             m_originalPixelBuffer->height(), format);
}

void PlaybackEngine::drawRenderedSplitImageWithCIContext(RenderContext &context)
{
    if (m_preview.splitPixelBuffer && !m_renderedImage.isNull()) {
        const double shift = m_preview.originalCIImage.isNull() ? 0.0 : m_preview.originalCIImage.extent().width;
        Image picture = m_renderedImage.imageByApplyingTransform(AffineTransform::makeTranslation(shift, 0));
        if (!m_preview.originalCIImage.isNull())
            picture = m_preview.originalCIImage.imageByCompositingOverImage(picture);
        const Rect bounds(0, 0, m_preview.splitPixelBuffer->width(), m_preview.splitPixelBuffer->height());
        context.render(picture, *m_preview.splitPixelBuffer, bounds,
                       destinationColorSpace(*m_preview.splitPixelBuffer));
    }
    m_renderedImage = Image();
}
