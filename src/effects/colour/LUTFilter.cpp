/*
 * Recolours a frame through a cached colour table and blends the result over the original.
 * Rendering first honours the well's change flag, then gets a cube filter from the cache, the
 * well's own table or its decoded picture, in that order. Whenever one of these steps yields
 * nothing, the frame is returned unchanged.
 */
#include "effects/colour/LUTFilter.h"

#include "effects/colour/ColourEffects.h"
#include "effects/colour/ImageWellContents.h"
#include "effects/colour/LookCube.h"

#include "platform/image/FilterAttributes.h"

LUTFilter::LUTFilter()
{
    setName(QStringLiteral("LUTFilter"));
    declareInputs({
        FilterInput::image(kCIInputImageKey),
        colourEffectIntensity(),
    });
}

void LUTFilter::registerFilter()
{
    registerColourEffectClass(QStringLiteral("LUTFilter"), QStringLiteral("LUT Filter"),
                              [] { return std::make_unique<LUTFilter>(); });
}

QStringList LUTFilter::inputKeys() const
{
    return {QStringLiteral("inputIntensity")};
}

std::unique_ptr<Filter> LUTFilter::setupColorFilterForImage(const QImage &image) const
{
    // At 64 a 512-pixel side holds 8 tiles, and 8 × 8 tiles supply the 64 blue levels.
    int dimension = 64;
    if (m_imageView && !m_imageView->cubeData.isNull()) {
        // The size comes from the well but the bytes may come from the cache, so the well must
        // raise its change flag whenever its table is replaced.
        dimension = m_imageView->cubeSize;
        if (dimension < 1)
            return nullptr;
    }
    return colorCubeWithColorLUTImage(image, dimension, m_filterData.isEmpty() ? nullptr : &m_filterData);
}

std::unique_ptr<Filter> LUTFilter::colorCubeWithColorLUTImage(const QImage &image, int dimension,
                                                              const QByteArray *arrayData) const
{
    if (!arrayData) {
        if (m_imageView && !m_imageView->cubeData.isNull()) {
            m_filterData = m_imageView->cubeData; // the picture is then only the table's thumbnail
        } else {
            // Only a 512 × 512 lookup image is read; any other size leaves the frame as it is.
            if (image.width() != kLookupImageSide || image.height() != kLookupImageSide)
                return nullptr;
            m_filterData = LookCube::cubeFromImage(image, dimension);
        }
        // An empty result leaves the cache empty, so decoding is tried again on the next frame.
        if (m_filterData.isEmpty())
            return nullptr;
    }
    return LookCube::colorCubeFilter(m_filterData, dimension);
}

Image LUTFilter::outputImage() const
{
    const Image input = imageForKey(kCIInputImageKey);
    // Done before the null check, so a change is taken up even when there is no frame to draw.
    if (m_imageView && m_imageView->cubeDataNeedsUpdate) {
        m_filterData = QByteArray();
        m_imageView->cubeDataNeedsUpdate = false;
    }
    if (input.isNull())
        return input;
    // Without a well the null picture fails the size check, unless a table was set directly; that
    // one is read at size 64.
    auto cube = setupColorFilterForImage(m_imageView ? m_imageView->image : QImage());
    if (!cube)
        return input;
    cube->setValue(kCIInputImageKey, QVariant::fromValue(input));
    const Image recoloured = cube->outputImage();
    cube->setValue(kCIInputImageKey, QVariant());
    if (recoloured.isNull())
        return input;
    return LookCube::blendByIntensity(recoloured, input, numberOrDefault(QStringLiteral("inputIntensity")));
}
