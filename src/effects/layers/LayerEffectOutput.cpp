// The layer effects' output: which frames get a layer, where the layer comes from (the
// well's picture or the video's frame, drawn anew, or an export's still layer drawn once),
// and the variant's colour step and compositing over the frame.

#include "effects/layers/LayerEffect.h"

#include <cmath>

#include "model/capabilities/LayerMediaWell.h"
#include "platform/image/FilterAttributes.h"

namespace layereffectoutput {
namespace {

quint64 indexOf(double value)
{
    return value > 0 && std::isfinite(value) ? quint64(value) : 0;
}

} // namespace
} // namespace layereffectoutput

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
    Image layer = layerImage();
    if (layer.isNull())
        return input;
    layer = colourStep(layer);
    const Image result = compositeLayer(s, layer, input);
    return result.isNull() ? input : result;
}

Image LayerEffect::layerImage() const
{
    const auto *well = dynamic_cast<const LayerMediaWell *>(m_imageView.data());
    const std::shared_ptr<BitmapContext> layer = m_cgLayer.lock();
    if (!well || !layer)
        return {};
    const bool video = well->mediaType() == 1;
    const bool path = bool(m_live.currentPath());
    if (!m_filterParameters || video) {
        const QImage source = video ? CGImageForVideoAsset() : well->image();
        if (source.isNull())
            return {};
        draw(source, path);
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
        draw(parameters.processedCGVideoImage, path);
        return imageOfLayer(*layer);
    }
    if (parameters.processedVideoImage.isNull()) {
        const QImage picture = well->image();
        if (picture.isNull())
            return {};
        draw(picture, false);
        parameters.processedVideoImage = imageOfLayer(*layer);
    }
    return parameters.processedVideoImage;
}
