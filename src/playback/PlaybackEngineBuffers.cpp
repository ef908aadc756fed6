// The preview's drawing buffer with the medium's colour description, the window's rendering
// context and the face detector.
#include "playback/PlaybackEngine.h"

#include "playback/FirstFrameDecoder.h"

#include "platform/image/ColorSpace.h"
#include "platform/image/Detector.h"
#include "platform/image/PixelBufferPool.h"
#include "platform/image/PixelBufferPoolSet.h"
#include "platform/image/RenderContext.h"
#include "platform/media/AVSettings.h"
#include "platform/media/Asset.h"
#include "platform/media/AssetTrack.h"
#include "platform/media/DecompressionSession.h"
#include "platform/media/MediaFormat.h"
#include "platform/media/PixelBufferAttributes.h"
#include "platform/media/Player.h"

namespace {

// Index order is primaries, transfer function, matrix. The value arrays in
// setupDrawingPixelBufferWithAsset are paired with it by position, so a reorder here must be made
// there too.
const char *const kTagKeys[] = {kCVImageBufferColorPrimariesKey, kCVImageBufferTransferFunctionKey,
                                kCVImageBufferYCbCrMatrixKey};

// A buffer without the attachment gives an invalid variant, and so a null reference, which the
// caller tests before falling back.
ColorSpaceRef attachedColorSpace(const PixelBuffer &buffer)
{
    return buffer.attachment(QLatin1String(kCVImageBufferCGColorSpaceKey)).value<ColorSpaceRef>();
}

// A null space leaves the buffer's attachment as it was rather than clearing it.
void attachColorSpace(PixelBuffer &buffer, const ColorSpaceRef &space)
{
    if (space)
        buffer.setAttachment(QLatin1String(kCVImageBufferCGColorSpaceKey), QVariant::fromValue(space),
                             AttachmentMode::ShouldPropagate);
}

} // namespace

// Replaces the drawing buffer, then tags it from the set-up's colour properties or, without them,
// from the first decoded frame. With no pool the old buffer is still dropped and the member ends
// up null. The early returns further down leave a usable buffer with no colours added.
void PlaybackEngine::setupDrawingPixelBufferWithAsset(const std::shared_ptr<Asset> &asset)
{
    m_preview.drawingPixelBuffer =
        m_preview.pixelBufferPool ? m_preview.pixelBufferPool->createPixelBuffer() : PixelBufferRef();
    if (!m_preview.drawingPixelBuffer)
        return;

    if (m_colour.colorProperties) {
        // The set-up has decided the colours: nothing needs decoding.
        const QVariantMap &properties = *m_colour.colorProperties;
        const QString values[] = {properties.value(VideoColorPrimariesKey).toString(),
                                  properties.value(VideoTransferFunctionKey).toString(),
                                  properties.value(VideoYCbCrMatrixKey).toString()};
        for (int i = 0; i < 3; ++i) {
            if (!values[i].isEmpty())
                m_preview.drawingPixelBuffer->setAttachment(QLatin1String(kTagKeys[i]), values[i],
                                                              AttachmentMode::ShouldPropagate);
        }
        // A base colour space handed over by the set-up serves for one buffer only: it is reset
        // here, so the next call with the same properties takes the branch below.
        if (m_colour.videoBaseCGColorSpace) {
            attachColorSpace(*m_preview.drawingPixelBuffer, m_colour.videoBaseCGColorSpace);
            m_colour.videoBaseCGColorSpace.reset();
        } else {
            // The space is derived from the tags the loop above has just attached, so this has to
            // come after it.
            attachColorSpace(*m_preview.drawingPixelBuffer,
                             ColorSpace::fromAttachments(*m_preview.drawingPixelBuffer));
        }
        // Stored even when empty, so a property the set-up left out clears the earlier value. The
        // decoded path below overwrites only with tags it found.
        m_colour.videoBaseColorPrimaries = values[0];
        m_colour.videoBaseTransferFunction = values[1];
        m_colour.videoBaseYCbCrMatrix = values[2];
        return;
    }

    // Otherwise the first frame of the medium tells: its tags, decoded once.
    if (!asset)
        return;
    // Only the first video track is asked; further ones have no say in the colours.
    const auto tracks = asset->tracksWithMediaType(MediaTypeVideo);
    if (tracks.empty() || !tracks.front())
        return;
    const std::optional<FirstFrameDecoder::ColourTags> tags = FirstFrameDecoder::colourTags(asset, tracks.front());
    if (!tags)
        return;
    PixelBuffer &drawing = *m_preview.drawingPixelBuffer;
    attachColorSpace(drawing, ColorSpace::withTags(tags->primaries, tags->transfer, tags->matrix));
    const QString values[] = {tags->primaries, tags->transfer, tags->matrix};
    QString *stored[] = {&m_colour.videoBaseColorPrimaries, &m_colour.videoBaseTransferFunction,
                         &m_colour.videoBaseYCbCrMatrix};
    for (int i = 0; i < 3; ++i) {
        if (!values[i].isEmpty()) {
            drawing.setAttachment(QLatin1String(kTagKeys[i]), values[i], AttachmentMode::ShouldPropagate);
            *stored[i] = values[i];
        } else {
            // A tag the frame lacks is taken off the buffer, so that it doesn't claim a colour the
            // medium never stated. The stored base string keeps its earlier value.
            drawing.removeAttachment(QLatin1String(kTagKeys[i]));
        }
    }
}

// Makes the rendering context once. While one exists, later buffers don't alter its working colour
// space; the context must be cleared first for a new space to take effect.
void PlaybackEngine::coreImageContextForDrawingPixelBufferWithCVPixelBuffer(const PixelBufferRef &buffer)
{
    // setUpPreviewBuffers passes this very member by reference, so a buffer created here is also
    // what the parameter refers to in the lines below.
    if (!m_preview.drawingPixelBuffer && m_preview.pixelBufferPool)
        m_preview.drawingPixelBuffer = m_preview.pixelBufferPool->createPixelBuffer();
    if (m_preview.coreImageContext)
        return;
    // The working space is looked for in three steps: the space attached to the buffer, one
    // derived from its colour tags, then generic RGB, so the context is given a named space even
    // without a buffer.
    ColorSpaceRef working = buffer ? attachedColorSpace(*buffer) : ColorSpaceRef();
    if (!working && buffer)
        working = ColorSpace::fromAttachments(*buffer);
    if (!working)
        working = ColorSpace::named(ColorSpace::Name::GenericRGB);
    m_preview.coreImageContext = std::make_shared<RenderContext>(
        QVariantMap{{QStringLiteral("kCIContextUseSoftwareRenderer"), false},
                    {QStringLiteral("kCIContextWorkingColorSpace"), QVariant::fromValue(working)}});
}

// Made at the first call and kept. It is bound to the context present at that moment, so
// setUpPreviewBuffers should have run before, and a context made later doesn't reach an existing
// detector.
std::shared_ptr<Detector> PlaybackEngine::coreImageDetector()
{
    if (m_preview.detector)
        return m_preview.detector;
    m_preview.detector =
        Detector::detectorOfType(QLatin1String(kCIDetectorTypeFace), m_preview.coreImageContext,
                                 {{QLatin1String(kCIDetectorAccuracy), QLatin1String(kCIDetectorAccuracyHigh)},
                                  {QLatin1String(kCIDetectorTracking), true}});
    return m_preview.detector;
}

// The order is fixed: the pool supplies the drawing buffer, and the colours attached to that
// buffer decide the context's working space.
void PlaybackEngine::setUpPreviewBuffers(const std::shared_ptr<Asset> &asset)
{
    const Size preview = currentPreviewSize();
    const QList<OSType> &formats = m_colour.pixelFormatType;
    const OSType format = formats.isEmpty() ? kCVPixelFormatType_32BGRA : formats.first();
    // The casts cut a fraction instead of rounding it: a width of 853.6 gives buffers 853 wide.
    // With a player the pool comes from the player's own set, otherwise a separate one is created.
    m_preview.pixelBufferPool = m_player.player
        ? m_player.player->pixelBufferPools()->poolFor(format, int(preview.width), int(preview.height))
        : PixelBufferPool::create(format, int(preview.width), int(preview.height));
    setupDrawingPixelBufferWithAsset(asset);
    coreImageContextForDrawingPixelBufferWithCVPixelBuffer(m_preview.drawingPixelBuffer);
}
