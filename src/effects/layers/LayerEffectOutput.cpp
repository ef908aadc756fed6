// The layer effects' output: which frames get a layer, where the layer comes from (the
// well's picture or the video's frame, drawn anew, or an export's still layer drawn once),
// and the variant's colour step and compositing over the frame.

#include "effects/layers/LayerEffect.h"

#include <cmath>

#include "model/capabilities/LayerMediaWell.h"
#include "platform/image/FilterAttributes.h"
#include "platform/image/Geometry.h"
#include "platform/image/PixelBuffer.h"

namespace layereffectoutput {
namespace {

quint64 indexOf(double value)
{
    return value > 0 && std::isfinite(value) ? quint64(value) : 0;
}

// The Y'CbCr buffer `frame` is, as it is read but for what is laid over it (an export's movie
// frame); null for anything else.
PixelBufferRef codesBeneath(const Image &frame)
{
    const std::optional<Image::BufferBeneath> beneath = frame.bufferBeneath(frame.extent());
    if (!beneath)
        return {};
    const PixelBuffer::FormatDescription *desc = PixelBuffer::formatDescription(beneath->buffer->pixelFormatType());
    return desc && desc->yCbCr ? beneath->buffer : nullptr;
}

bool even(double value)
{
    return std::fmod(value, 2.0) == 0.0;
}

} // namespace
} // namespace layereffectoutput

using layereffectoutput::codesBeneath;
using layereffectoutput::even;
using layereffectoutput::indexOf;

Image LayerEffect::imageOfLayer(const BitmapContext &layer)
{
    // A copy: the next drawing effect of the frame clears the shared layer again, and an
    // export's still layer must show this drawing for the whole export. Only the area drawn
    // is taken: the rest is transparent, and the blend then runs over the layer alone.
    return layer.drawnImage();
}

Image LayerEffect::outputImage() const
{
    const Image input = imageForKey(QLatin1String(kCIInputImageKey));
    const quint64 s = indexOf(numberForKey(QStringLiteral("inputSelectedFilter")));
    if (m_lastSelectedFilter != s)
        m_lastSelectedFilter = s;
    if (m_lastSelectedFilter == 0 || input.isNull())
        return input;
    const auto *well = dynamic_cast<const LayerMediaWell *>(m_imageView.data());
    if (!well || well->image().isNull())
        return input;
    // Both ends of the range are inside it.
    const MediaTime now = currentTime();
    if (now > animationEnd() || now < animationStart())
        return input;
    // In an export, the movie's frame a video may be laid over as its codes.
    Image layer = layerImage(m_filterParameters && laysLayerAsItIs(s) ? codesBeneath(input) : nullptr);
    if (layer.isNull())
        return input;
    layer = colourStep(layer);
    const Image result = compositeLayer(s, layer, input);
    return result.isNull() ? input : result;
}

Image LayerEffect::layerImage(const PixelBufferRef &frameCodes) const
{
    const auto *well = dynamic_cast<const LayerMediaWell *>(m_imageView.data());
    const std::shared_ptr<BitmapContext> layer = m_cgLayer.lock();
    if (!well || !layer)
        return {};
    const bool video = well->mediaType() == 1;
    const bool path = bool(m_live.currentPath());
    if (video && m_filterParameters) {
        // An export of a video: laid over directly where the drawing allows it; else drawn
        // from the whole frame, for the rest of the export once a smaller one was laid over.
        const Drawing drawing = drawingAt(path);
        if (std::optional<Image> laid = videoLaidOver(drawing, frameCodes))
            return *laid;
        if (m_video.scaledSize() || m_video.codesFormat()) {
            m_filterParameters->videoDrawnWhole = true;
            m_video.createNewAssetReaderForTime(currentTime() - animationStart(), m_currentTimeRange, std::nullopt);
        }
        const QImage source = CGImageForVideoAsset();
        if (source.isNull())
            return {};
        draw(source, m_video.frameColorSpace(), QSizeF(source.size()), drawing);
        return imageOfLayer(*layer);
    }
    if (!m_filterParameters || video) {
        const QImage source = video ? CGImageForVideoAsset() : well->image();
        if (source.isNull())
            return {};
        draw(source, video ? m_video.frameColorSpace() : ColorSpaceRef(), QSizeF(source.size()), drawingAt(path));
        return imageOfLayer(*layer);
    }
    // An export of a picture: an animated one is copied once and drawn on every frame, a
    // still one drawn on the first frame only.
    Parameters &parameters = *m_filterParameters;
    const bool animated = indexOf(numberForKey(QStringLiteral("inputSelectedStartAnimation"))) != 0
                          || indexOf(numberForKey(QStringLiteral("inputSelectedLiveAnimation"))) != 0
                          || indexOf(numberForKey(QStringLiteral("inputSelectedEndAnimation"))) != 0 || path
                          || m_filterNeedsKeyframes;
    if (animated) {
        if (parameters.processedCGVideoImage.isNull())
            parameters.processedCGVideoImage = well->image().copy();
        if (parameters.processedCGVideoImage.isNull())
            return {};
        draw(parameters.processedCGVideoImage, {}, QSizeF(parameters.processedCGVideoImage.size()), drawingAt(path));
        return imageOfLayer(*layer);
    }
    if (parameters.processedVideoImage.isNull()) {
        const QImage picture = well->image();
        if (picture.isNull())
            return {};
        draw(picture, {}, QSizeF(picture.size()), drawingAt(false));
        parameters.processedVideoImage = imageOfLayer(*layer);
    }
    return parameters.processedVideoImage;
}

std::optional<Image> LayerEffect::videoLaidOver(const Drawing &d, const PixelBufferRef &frameCodes) const
{
    const std::shared_ptr<BitmapContext> layer = m_cgLayer.lock();
    if (!layer || !m_filterParameters || m_filterParameters->videoDrawnWhole || !m_video.framesAreUpright())
        return std::nullopt;
    if (d.finished || d.shadow || d.clip != 0 || d.border || d.reveals || (d.alpha && *d.alpha != 1.0)
        || d.rotation != 0.0f || d.turn != 0.0)
        return std::nullopt;
    // Where the drawing puts the whole frame, in the layer's pixels (y up), as it draws it.
    const Size whole = m_video.wholeFrameSize();
    const double WL = layer->width(), HL = layer->height();
    const double k = d.k, W = whole.width, H = whole.height;
    const double x = d.centre.x() * WL - k * W / 2, y = d.centre.y() * HL - k * H / 2;
    const double w = k * W, h = k * H;
    const auto onWholePixels = [](double v) { return std::isfinite(v) && std::abs(v - std::round(v)) < 1e-6; };
    if (!onWholePixels(x) || !onWholePixels(y) || !onWholePixels(w) || !onWholePixels(h) || std::round(w) < 1
        || std::round(h) < 1 || std::round(w) > W || std::round(h) > H)
        return std::nullopt;
    const Size drawn{std::round(w), std::round(h)};
    const std::optional<Size> wanted = drawn == whole ? std::nullopt : std::optional<Size>(drawn);
    const Rect placed(std::round(x), std::round(y), drawn.width, drawn.height);
    // The frame's codes may be copied where it covers whole chroma blocks of the frame beneath.
    const bool onChromaBlocks = frameCodes && frameCodes->width() == int(WL) && frameCodes->height() == int(HL)
                                && even(HL) && even(placed.x) && even(placed.y) && even(placed.width)
                                && even(placed.height) && placed.x >= 0 && placed.y >= 0
                                && placed.x + placed.width <= WL && placed.y + placed.height <= HL;
    const OSType codes = onChromaBlocks && !m_filterParameters->videoCodesDropped && m_video.decodesToCodesOf(*frameCodes)
                             ? frameCodes->pixelFormatType()
                             : 0;
    const MediaTime elapsed = currentTime() - animationStart();
    if (m_video.codesFormat() && !codes && m_video.scaledSize() == wanted) {
        // Laid as codes until now: pictures of the same size from now on.
        m_filterParameters->videoCodesDropped = true;
        if (!m_video.createNewAssetReaderForTime(elapsed, m_currentTimeRange, wanted))
            return std::nullopt;
    }
    if (m_video.scaledSize() != wanted || m_video.codesFormat() != codes) {
        // Once a size (and a kind): a drawing that asks for another goes back to the whole
        // frames.
        if (m_video.scaledSize() || m_video.codesFormat())
            return std::nullopt;
        if (!m_video.createNewAssetReaderForTime(elapsed, m_currentTimeRange, wanted, codes))
            return std::nullopt;
    }
    const auto place = [&] {
        m_live.placement().setImageRect(placed);
        if (d.moves)
            m_live.giveFeedback(d.point);
    };
    if (codes) {
        // The codes in the video's own colour, which is the frame's.
        const PixelBufferRef frame = m_video.codesForVideoAsset(elapsed);
        if (!frame || frame->width() != int(drawn.width) || frame->height() != int(drawn.height))
            return std::nullopt;
        place();
        return Image::imageWithPixelBuffer(frame)
            .imageByApplyingTransform(AffineTransform::makeTranslation(placed.x, placed.y))
            .imageByCroppingToRect(Rect(0, 0, WL, HL));
    }
    const QImage frame = m_video.CGImageForVideoAsset(elapsed);
    if (frame.isNull() || frame.width() != int(drawn.width) || frame.height() != int(drawn.height))
        return std::nullopt;
    place();
    // What the drawing layer would hold: the frame on its pixels, cut to the layer. The frame
    // is the reader's until the next, and stays with the image as it is, in its own colour:
    // the render matches it to the frame's as it reads its codes. A video that tells no
    // colour is taken as the layer's generic RGB, as its drawing would.
    const ColorSpaceRef space = m_video.frameColorSpace() ? m_video.frameColorSpace() : layer->colorSpace();
    return Image::imageHoldingQImage(frame, space)
        .imageByApplyingTransform(AffineTransform::makeTranslation(placed.x, placed.y))
        .imageByCroppingToRect(Rect(0, 0, WL, HL));
}
