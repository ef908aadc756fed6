// The preview's drawing buffer with the medium's colour description, the window's rendering
// context and the face detector.
#include "playback/PlaybackEngine.h"

#include "playback/FirstFrameDecoder.h"

#include "platform/image/ColorSpace.h"
#include "platform/image/Detector.h"
#include "platform/image/PixelBufferPool.h"
#include "platform/image/RenderContext.h"
#include "platform/media/AVSettings.h"
#include "platform/media/Asset.h"
#include "platform/media/AssetTrack.h"
#include "platform/media/DecompressionSession.h"
#include "platform/media/MediaFormat.h"
#include "platform/media/PixelBufferAttributes.h"

namespace {

const char *const kTagKeys[] = {kCVImageBufferColorPrimariesKey, kCVImageBufferTransferFunctionKey,
                                kCVImageBufferYCbCrMatrixKey};

ColorSpaceRef attachedColorSpace(const PixelBuffer &buffer)
{
    return buffer.attachment(QLatin1String(kCVImageBufferCGColorSpaceKey)).value<ColorSpaceRef>();
}

void attachColorSpace(PixelBuffer &buffer, const ColorSpaceRef &space)
{
    if (space)
        buffer.setAttachment(QLatin1String(kCVImageBufferCGColorSpaceKey), QVariant::fromValue(space),
                             AttachmentMode::ShouldPropagate);
}

} // namespace

void PlaybackEngine::setupDrawingPixelBufferWithAsset(const std::shared_ptr<Asset> &asset)
{
    _drawingPixelBuffer =
        _pixelBufferPool ? _pixelBufferPool->createPixelBuffer() : PixelBufferRef();
    if (!_drawingPixelBuffer)
        return;

    if (colorProperties) {
        // The set-up has decided the colours: nothing needs decoding.
        const QVariantMap &properties = *colorProperties;
        const QString values[] = {properties.value(VideoColorPrimariesKey).toString(),
                                  properties.value(VideoTransferFunctionKey).toString(),
                                  properties.value(VideoYCbCrMatrixKey).toString()};
        for (int i = 0; i < 3; ++i) {
            if (!values[i].isEmpty())
                _drawingPixelBuffer->setAttachment(QLatin1String(kTagKeys[i]), values[i],
                                                              AttachmentMode::ShouldPropagate);
        }
        if (videoBaseCGColorSpace) {
            attachColorSpace(*_drawingPixelBuffer, videoBaseCGColorSpace);
            videoBaseCGColorSpace.reset();
        } else {
            attachColorSpace(*_drawingPixelBuffer,
                             ColorSpace::fromAttachments(*_drawingPixelBuffer));
        }
        videoBaseColorPrimaries = values[0];
        videoBaseTransferFunction = values[1];
        videoBaseYCbCrMatrix = values[2];
        return;
    }

    // Otherwise the first frame of the medium tells: decode one sample and copy its tags.
    if (!asset)
        return;
    const auto tracks = asset->tracksWithMediaType(MediaTypeVideo);
    if (tracks.empty() || !tracks.front())
        return;
    PixelBuffer &drawing = *_drawingPixelBuffer;
    FirstFrameDecoder::decode(
        asset, tracks.front(), trackSize(), pixelFormatType, [this, &drawing](const PixelBufferRef &image) {
            ColorSpaceRef space = attachedColorSpace(*image);
            if (!space)
                space = ColorSpace::fromAttachments(*image);
            attachColorSpace(drawing, space);
            QString *stored[] = {&videoBaseColorPrimaries, &videoBaseTransferFunction,
                                 &videoBaseYCbCrMatrix};
            for (int i = 0; i < 3; ++i) {
                const QVariant value = image->attachment(QLatin1String(kTagKeys[i]));
                if (value.isValid()) {
                    drawing.setAttachment(QLatin1String(kTagKeys[i]), value, AttachmentMode::ShouldPropagate);
                    *stored[i] = value.toString();
                } else {
                    drawing.removeAttachment(QLatin1String(kTagKeys[i]));
                }
            }
        });
}

void PlaybackEngine::coreImageContextForDrawingPixelBufferWithCVPixelBuffer(const PixelBufferRef &buffer)
{
    if (!_drawingPixelBuffer && _pixelBufferPool)
        _drawingPixelBuffer = _pixelBufferPool->createPixelBuffer();
    if (_coreImageContext)
        return;
    ColorSpaceRef working = buffer ? attachedColorSpace(*buffer) : ColorSpaceRef();
    if (!working && buffer)
        working = ColorSpace::fromAttachments(*buffer);
    if (!working)
        working = ColorSpace::named(ColorSpace::Name::GenericRGB);
    _coreImageContext = std::make_shared<RenderContext>(
        QVariantMap{{QStringLiteral("kCIContextUseSoftwareRenderer"), false},
                    {QStringLiteral("kCIContextWorkingColorSpace"), QVariant::fromValue(working)}});
}

void PlaybackEngine::coreImageDetector()
{
    if (detector)
        return;
    detector =
        Detector::detectorOfType(QLatin1String(kCIDetectorTypeFace), _coreImageContext,
                                 {{QLatin1String(kCIDetectorAccuracy), QLatin1String(kCIDetectorAccuracyHigh)},
                                  {QLatin1String(kCIDetectorTracking), true}});
}
