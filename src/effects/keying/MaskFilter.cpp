/*
 * Composites a layer, mixed from the original and the processed frame, over the incoming frame
 * with a chosen operation, optionally through a mask. The mask is either drawn from the current
 * record or taken from the picture in the image well. With a mask the layer fills the frame and
 * the mask is moved, turned and scaled; without one the layer itself is. outputImage drives each
 * render: it gets the mask, then the position, then blends. Though const, it updates the cached
 * mask, the placement and the path index, so renders depend on what earlier ones left.
 */
#include "effects/keying/MaskFilter.h"

#include <cmath>
#include <numbers>

#include "effects/keying/KeyingEffects.h"
#include "model/CompositingOperationMenu.h"
#include "model/capabilities/FilterMediaWell.h"
#include "model/capabilities/MaskPreviewWell.h"
#include "model/capabilities/ImageWellPicture.h"
#include "platform/image/AffineTransform.h"
#include "platform/image/ColorKernel.h"
#include "platform/image/FilterAttributes.h"
#include "platform/image/FilterRegistry.h"
#include "platform/image/KernelRegistry.h"

namespace maskfilter {
namespace {

// The default doubles as the identity value, and the slider spans the whole permitted range.
FilterInput scalar(const char *key, const char *display, double minimum, double maximum, double value,
                   const char *type = kCIAttributeTypeScalar)
{
    return FilterInput::number(QString::fromLatin1(key), value, QString::fromLatin1(type))
        .range(minimum, maximum)
        .slider(minimum, maximum)
        .identity(value)
        .display(QString::fromLatin1(display));
}

// `picture` turned clockwise by `degrees` about the origin and moved back to it (unless the
// angle is exactly 0), scaled by `scale` and centred on `centre`.
Image placed(const Image &picture, double degrees, double scale, Point centre)
{
    // Turning shifts the extent away from the origin, and the centring below counts from there. A
    // 200 × 100 picture turned by 90° becomes 100 × 200; at scale 0.5 and centre (50, 60) it is
    // moved by (25, 10). An angle of 0 skips the move, so the picture must already start at the
    // origin.
    Image turned = picture;
    if (degrees != 0) {
        turned = picture.imageByApplyingTransform(AffineTransform::makeRotation(degrees * -std::numbers::pi / 180));
        const Rect e = turned.extent();
        turned = turned.imageByApplyingTransform(AffineTransform::makeTranslation(-e.x, -e.y));
    }
    const Rect e = turned.extent();
    return turned.imageByApplyingTransform(
        AffineTransform::makeScale(scale, scale)
            .concatenating(AffineTransform::makeTranslation(centre.x - e.width * scale / 2,
                                                            centre.y - e.height * scale / 2)));
}

} // namespace
} // namespace maskfilter

// The kernel is fetched once per filter; if it is missing, mixed returns a null image and
// outputImage passes the frame through.
MaskFilter::MaskFilter() : m_mixKernel(KernelRegistry::colorKernelWithName(QStringLiteral("mix")))
{
    using maskfilter::scalar;
    setName(QStringLiteral("MaskFilter"));
    declareInputs({
        FilterInput::image(kCIInputImageKey),
        FilterInput::image(QStringLiteral("inputOriginalImage")),
        scalar("inputMix", "Original frame", 0, 1, 0),
        scalar("inputYAdjust", "Y Adjust", -0.5, 0.5, 0),
        scalar("inputXAdjust", "X Adjust", -0.5, 0.5, 0),
        scalar("inputSize", "Size", 0.1, 4, 1),
        scalar("inputRotation", "Angle", 0, 360, 0, kCIAttributeTypeAngle),
        scalar("inputSmoothing", "Smoothing", 0, 50, 0),
        scalar("inputOpacity", "Opacity", 0.1, 1, 1),
        FilterInput::number(QStringLiteral("inputSelectedFilter"), 0, kCIAttributeTypeCount)
            .display(QStringLiteral("Filter")),
    });
    createMenu();
}

MaskFilter::~MaskFilter() = default;

void MaskFilter::registerFilter()
{
    FilterRegistry::registerFilterName(
        QStringLiteral("MaskFilter"), [] { return std::make_unique<MaskFilter>(); },
        {{kCIAttributeFilterDisplayName, QStringLiteral("Mask Filter")},
         {kCIAttributeFilterCategories,
          QStringList{kCICategoryColorAdjustment, kCICategoryVideo, kCICategoryStillImage}}});
}

// The two image inputs are declared but not listed here, which also keeps them out of
// customAttributes.
QStringList MaskFilter::inputKeys() const
{
    return {QStringLiteral("inputMix"),      QStringLiteral("inputYAdjust"),   QStringLiteral("inputXAdjust"),
            QStringLiteral("inputSize"),     QStringLiteral("inputRotation"),  QStringLiteral("inputSmoothing"),
            QStringLiteral("inputOpacity"),  QStringLiteral("inputSelectedFilter")};
}

// Each key from inputKeys must be declared in the constructor, since the lookup result is
// dereferenced unchecked.
QVariantMap MaskFilter::customAttributes() const
{
    QVariantMap attributes;
    for (const QString &key : inputKeys())
        attributes.insert(key, declaredInput(key)->attributes());
    attributes.insert(kCIAttributeFilterName, QStringLiteral("MaskFilter"));
    attributes.insert(kCIAttributeFilterDisplayName, QStringLiteral("Mask Filter"));
    return attributes;
}

void MaskFilter::createMenu()
{
    if (m_menu.isEmpty())
        m_menu = CompositingOperationMenu::titles();
}

// No well, or a well without a picture, clears the mask image. Forgetting the drawn mask makes
// maskForRender draw the current record again.
void MaskFilter::updateInputMaskImageFromImageView()
{
    const auto *well = dynamic_cast<const ImageWellPicture *>(m_imageView.data());
    const QImage picture = well ? well->image() : QImage();
    m_inputMaskImage = picture.isNull() ? Image() : Image::imageWithQImage(picture);
    m_drawnMask.reset();
}

// Keeps one set of values; a second call before a restore overwrites the first. The path index
// starts over here and on restore, so the next lookup does not continue from an old position.
void MaskFilter::copyFilterParameters()
{
    m_parameters = Parameters{m_previewScaling, m_placement.imageRect()};
    m_lastPathIndex = LiveAnimation::notFound;
}

// The saved values are used up by the restore, so a second call without a new copy does nothing.
void MaskFilter::restoreFilterParameters()
{
    if (!m_parameters)
        return;
    m_previewScaling = m_parameters->previewScaling;
    m_placement.setImageRect(m_parameters->imageRect);
    m_parameters.reset();
    m_lastPathIndex = LiveAnimation::notFound;
}

Image MaskFilter::mixed(const Image &a, const Image &b, double amount) const
{
    if (!m_mixKernel || a.isNull() || b.isNull())
        return {};
    return m_mixKernel->applyWithExtent(a.extent(), {a, b, amount});
}

// Returns the mask for this frame and reports whether it was drawn from a record. A null result
// means no mask, and outputImage then places the layer instead.
Image MaskFilter::maskForRender(const Rect &extent, bool *drawn) const
{
    *drawn = false;
    QObject *wellObject = m_imageView.data();
    if (!m_currentMask) {
        // The preview of an earlier drawn mask has no file: it goes with "No mask".
        const auto *file = dynamic_cast<const FilterMediaWell *>(wellObject);
        const auto *picture = dynamic_cast<const ImageWellPicture *>(wellObject);
        // A picture without a file address is a leftover preview. It is cleared before outputImage
        // looks at the well, where it could otherwise be picked up as a mask.
        if (file && picture && file->mediaURL().isEmpty() && !picture->image().isNull()) {
            m_drawnMask.reset();
            if (auto *preview = dynamic_cast<MaskPreviewWell *>(wellObject))
                preview->clearMaskPreview();
        }
        return m_inputMaskImage;
    }
    const Image &rendered = m_drawing.customMaskImage();
    // Drawing is repeated only for another record, another frame size or when the last attempt
    // left no image.
    if (m_currentMask != m_drawnMask || rendered.isNull() || rendered.extent().width != extent.width
        || rendered.extent().height != extent.height) {
        const QImage picture = m_drawing.drawNewMask(*m_currentMask, extent);
        ++m_maskRenderings;
        m_drawnMask = m_currentMask;
        // Drops the well's picture, so it does not come back as the mask once the record is
        // removed.
        m_inputMaskImage = {};
        if (auto *preview = dynamic_cast<MaskPreviewWell *>(wellObject))
            preview->showMaskPreview(picture);
    }
    *drawn = !m_drawing.customMaskImage().isNull();
    return m_drawing.customMaskImage();
}

QPointF MaskFilter::placementPoint(double seconds, bool drawn) const
{
    if (!m_currentPath)
        return m_placement.padPoint();
    // The index is carried from frame to frame only in this state; otherwise each lookup works on
    // a copy and leaves the member alone.
    const bool exporting = m_placement.filterHasBlockedParameters();
    quint64 index = m_lastPathIndex;
    const QPointF sample = LiveAnimation::dueSample(*m_currentPath, seconds, exporting, &index);
    if (exporting)
        m_lastPathIndex = index;
    // Without a drawn mask the layer's or picture's centre follows the sample.
    const QPointF centroid = drawn ? m_drawing.pathCentroid() : QPointF(0.5, 0.5);
    // A drawn mask is as large as the frame and is placed by its middle, so the offset brings its
    // centroid to the sample. With sample (0.7, 0.5) and centroid (0.3, 0.6) the point is (0.9,
    // 0.4): the mask shifts by (0.4, −0.1) and the centroid lands on (0.7, 0.5). This holds for
    // size 1 and angle 0.
    return sample + QPointF(0.5, 0.5) - centroid;
}

Image MaskFilter::outputImage() const
{
    const Image input = imageForKey(kCIInputImageKey);
    const Image original = imageForKey(QStringLiteral("inputOriginalImage"));
    if (original.isNull() || input.isNull())
        return input;
    const double selected = numberForKey(QStringLiteral("inputSelectedFilter"));
    // Fractions are cut off, so 2.7 selects operation 2; negative numbers and NaN become 0, which
    // passes the frame through.
    const quint64 k = selected > 0 ? quint64(selected) : 0;
    if (k != m_lastSelectedFilter)
        m_lastSelectedFilter = k;
    if (m_lastSelectedFilter == 0 || k > CompositingOperationMenu::lastOperation)
        return input;

    const Rect extent = input.extent();
    const double seconds = m_currentTime.seconds() - m_animationStart.seconds();
    const double size = numberForKey(QStringLiteral("inputSize"));
    const double angle = numberForKey(QStringLiteral("inputRotation"));
    const double mix = numberForKey(QStringLiteral("inputMix"));
    const Image source = mixed(original, input, mix);
    if (source.isNull())
        return input;

    bool drawn = false;
    // Must run before placementPoint, which needs both `drawn` and the centroid of the mask just
    // rendered.
    Image mask = maskForRender(extent, &drawn);
    const QPointF point = placementPoint(seconds, drawn);
    // A drawn mask already has the frame's size; only a picture from the well is scaled for the
    // preview.
    const double maskScale = drawn ? 1 : m_previewScaling;
    // Fractions become pixels: point 0.5 with an adjustment of 0.25 in a frame 1920 wide gives x =
    // 1440.
    const Point centre{(point.x() + numberForKey(QStringLiteral("inputXAdjust"))) * extent.width,
                       (point.y() + numberForKey(QStringLiteral("inputYAdjust"))) * extent.height};
    Image layer;
    if (!mask.isNull()) {
        layer = source.imageByCroppingToRect(extent);
        mask = maskfilter::placed(mask, angle, maskScale * size, centre).imageByCroppingToRect(extent);
    } else {
        layer = maskfilter::placed(source, angle, size, centre).imageByCroppingToRect(extent);
    }
    m_placement.setImageRect(layer.extent());
    // The pad follows the animation only while a path is set and the parameters are not blocked.
    if (m_currentPath && !m_placement.filterHasBlockedParameters()) {
        m_placement.publishImageRect();
        m_placement.movePadTo(point);
    }
    const float opacity = float(numberForKey(QStringLiteral("inputOpacity")));
    // Opacity goes to the mask if there is one, otherwise to the layer, so it is applied once.
    if (!mask.isNull())
        mask = CompositingOperationMenu::opacityStep(mask, opacity);
    else
        layer = CompositingOperationMenu::opacityStep(layer, opacity);

    // A picture put into the well becomes the mask from the next render on.
    const auto *well = dynamic_cast<const ImageWellPicture *>(m_imageView.data());
    // Skipped while a record is current, because the well may then be showing that record's
    // preview.
    if (well && !well->image().isNull() && m_inputMaskImage.isNull() && !m_currentMask)
        const_cast<MaskFilter *>(this)->updateInputMaskImageFromImageView();

    const Image composite = CompositingOperationMenu::composite(k, layer, input, 1.0f);
    if (composite.isNull())
        return input;
    // Smoothing acts on the mask alone, so without one it has no effect.
    if (mask.isNull())
        return composite;
    const double smoothing = numberForKey(QStringLiteral("inputSmoothing"));
    // Clamping repeats the border pixels outwards, so the blur does not fade the mask at the
    // frame's edge; the crop then cuts the endless image back. Smoothing 10 at preview scaling 0.5
    // blurs with radius 5.
    if (smoothing > 0)
        mask = KeyingEffects::run(QStringLiteral("CIGaussianBlur"),
                                  {{QStringLiteral("inputRadius"), smoothing * m_previewScaling}},
                                  mask.imageByClampingToExtent())
                   .imageByCroppingToRect(extent);
    // The amounts complement each other: a mix of 0.25 for the layer means 0.75 for the background
    // behind the mask.
    const Image background = mixed(original, input, 1 - mix).imageByCroppingToRect(extent);
    const Image out = KeyingEffects::blend(QStringLiteral("CIBlendWithMask"), composite, background, mask);
    return out.isNull() ? input : out;
}
