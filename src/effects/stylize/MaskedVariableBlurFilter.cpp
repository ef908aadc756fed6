/*
 * Blurs the input through a mask that is built, placed and weakened anew at each render.
 * outputImage() gets the mask from placedMask(), which either takes the picture from the panel's
 * well or has gradientValues() describe a gradient, and then magnifies and moves it with the
 * transform of the point-centred base class. A null mask is the signal, all the way up, that the
 * input passes unchanged. Placing changes state shared with the pad, so the checks that can end in
 * a null mask from the inputs or the time come before it. The copy and restore methods carry the
 * preview's scaling through an export.
 */
#include "effects/stylize/MaskedVariableBlurFilter.h"

#include <algorithm>
#include <limits>

#include "effects/stylize/StylizeEffects.h"
#include "model/CompositingOperationMenu.h"
#include "model/capabilities/ImageWellPicture.h"
#include "platform/image/Color.h"
#include "platform/image/FilterAttributes.h"
#include "platform/image/Vector.h"

namespace maskedvariableblur {
namespace {

// The values are indexes into the menus, so their order must match the titles in createMaskMenu()
// and createGradientMenu().
enum MaskSource : quint64 { Gradient, Picture };
enum GradientKind : quint64 { Radial, Gaussian };

QList<FilterInput> ownInputs()
{
    using StylizeEffects::singleNumber;
    return {
        singleNumber("inputSize", "Size", 0.1, 2, 0.1, 2, 1).identity(1.0),
        singleNumber("inputGradientRadiusY", "Gradient Radius 1", 0.1, 1, 0.1, 1, 0.5).identity(0.5),
        singleNumber("inputGradientRadiusX", "Gradient Radius 0", 0.1, 1, 0.1, 1, 0.5).identity(0.5),
        singleNumber("inputMaskedVariableBlurRadius", "Blur Radius", 0, 100, 0, 100, 10).identity(10.0),
        singleNumber("inputOpacity", "Opacity", 0.1, 1, 0.1, 1, 1).identity(1.0),
    };
}

// The one list behind the declared inputs, the listed keys and their attributes, which keeps the
// three in step.
QList<FilterInput> listedInputs() { return PointCentredFilter::animationInputs() + ownInputs(); }

// A menu's index: described, stored and read like an input, but shown as a pop-up.
FilterInput countInput(const char *key, const char *displayName)
{
    FilterInput in = FilterInput::number(QString::fromLatin1(key), 0, kCIAttributeTypeCount)
                         .display(QString::fromLatin1(displayName));
    in.defaultValue = 0;
    return in;
}

// The inputs described but not listed: the two menus' indexes and the mask's slot.
QList<FilterInput> unlistedInputs()
{
    return {countInput("inputSelectedGradient", "Gradient"), countInput("inputSelectedMask", "Mask"),
            FilterInput::image(QStringLiteral("inputBlendImage"))};
}

// A menu index as the effect stores it; anything that is no index reads past every menu.
quint64 indexOf(double value)
{
    // The bounds keep the conversion defined, and NaN fails them as well. 1.7 gives 1; −1 gives
    // the largest value, which matches no mask source and no gradient kind.
    if (value >= 0 && value < 9.2e18)
        return quint64(value);
    return std::numeric_limits<quint64>::max();
}

// An input as the effect stores it, a single-precision number.
double single(const Filter &f, const char *key) { return double(float(f.numberForKey(QLatin1String(key)))); }

} // namespace
} // namespace maskedvariableblur

void MaskedVariableBlurFilter::registerFilter()
{
    StylizeEffects::registerClass(QStringLiteral("MaskedVariableBlurFilter"), QStringLiteral("Masked Variable Blur"),
                                  [] { return std::make_unique<MaskedVariableBlurFilter>(); });
}

MaskedVariableBlurFilter::MaskedVariableBlurFilter()
{
    setName(QStringLiteral("MaskedVariableBlurFilter"));
    declareInput(FilterInput::image(kCIInputImageKey));
    declareInputs(maskedvariableblur::listedInputs());
    declareInput(selectedAnimationInput());
    // Declared so that they can be set and read by key, although inputKeys() leaves them out.
    declareInputs(maskedvariableblur::unlistedInputs());
}

QStringList MaskedVariableBlurFilter::inputKeys() const
{
    return keysOf(maskedvariableblur::listedInputs());
}

QVariantMap MaskedVariableBlurFilter::customAttributes() const
{
    QVariantMap attributes = attributesOf(maskedvariableblur::listedInputs(), QStringLiteral("MaskedVariableBlurFilter"),
                                          QStringLiteral("Masked Variable Blur"));
    for (const FilterInput &in : maskedvariableblur::unlistedInputs())
        attributes.insert(in.key, in.attributes());
    return attributes;
}

void MaskedVariableBlurFilter::createMaskMenu()
{
    if (m_maskMenu.isEmpty())
        m_maskMenu = {QStringLiteral("Gradient"), QStringLiteral("Image")};
}

void MaskedVariableBlurFilter::createGradientMenu()
{
    if (m_gradientMenu.isEmpty())
        m_gradientMenu = {QStringLiteral("Radial Gradient"), QStringLiteral("Gaussian Gradient")};
}

QImage MaskedVariableBlurFilter::wellPicture() const
{
    // A well that has been destroyed, or an object that is no ImageWellPicture, counts as an empty
    // well.
    const auto *well = dynamic_cast<const ImageWellPicture *>(m_imageView.data());
    return well ? well->image() : QImage();
}

std::pair<QString, QVariantMap> MaskedVariableBlurFilter::gradientValues(quint64 g) const
{
    using namespace maskedvariableblur;
    const Size frame = drawingSize();
    // Both radii are fractions of the shorter side: in a 1920 × 1080 drawing 0.2 and 0.5 become
    // 216 and 540, and the centre is at (960, 540).
    const double m = std::min(frame.width, frame.height);
    const QVariant white = QVariant::fromValue(Color(1, 1, 1, 1));
    const QVariant clear = QVariant::fromValue(Color(0, 0, 0, 0));
    const QVariant centre = QVariant::fromValue(Vector{frame.width / 2, frame.height / 2});
    const double inner = single(*this, "inputGradientRadiusX"), outer = single(*this, "inputGradientRadiusY");
    switch (g) {
    case Radial:
        return {QStringLiteral("CIRadialGradient"),
                {{QStringLiteral("inputRadius0"), inner * m},
                 {QStringLiteral("inputRadius1"), outer * m},
                 {QStringLiteral("inputColor0"), white},
                 {QStringLiteral("inputColor1"), clear},
                 {QStringLiteral("inputCenter"), centre}}};
    // This gradient has a single radius, so the larger input decides: 540 in the same example,
    // whichever of the two inputs holds 0.5.
    case Gaussian:
        return {QStringLiteral("CIGaussianGradient"),
                {{QStringLiteral("inputRadius"), std::max(inner, outer) * m},
                 {QStringLiteral("inputColor0"), white},
                 {QStringLiteral("inputColor1"), clear},
                 {QStringLiteral("inputCenter"), centre}}};
    default:
        // The empty name is what placedMask() tests to leave the frame alone.
        return {};
    }
}

Image MaskedVariableBlurFilter::placedMask() const
{
    using namespace maskedvariableblur;
    const quint64 k = indexOf(numberForKey(QStringLiteral("inputSelectedMask")));
    const quint64 g = indexOf(numberForKey(QStringLiteral("inputSelectedGradient")));
    // Nothing is placed for a frame that passes, so the pad stays where it is.
    if (k == Picture && wellPicture().isNull())
        return {};
    if (!isInTimeRange())
        return {};
    const Size frame = drawingSize();

    if (k == Picture) {
        // Here the preview's scaling goes into the placement, because a picture comes in its own
        // pixel size and not in that of the drawing.
        const QImage picture = wellPicture();
        const AffineTransform t = affineTransformForRectSize(Size{double(picture.width()), double(picture.height())},
                                                             frame, m_previewScaling);
        const Image placed = Image::imageWithQImage(picture).imageByApplyingTransform(t);
        // Without saturation the picture turns grey, so its brightness and not its hue sets the
        // strength of the blur.
        return StylizeEffects::run(QStringLiteral("CIColorControls"), {{QStringLiteral("inputSaturation"), 0.0}}, placed);
    }
    // Catches the indexes past the menu, which are neither a picture nor a gradient.
    if (k != Gradient)
        return {};
    const auto [name, values] = gradientValues(g);
    if (name.isEmpty())
        return {};
    // Generated at the drawing size and only then magnified: its cost follows the frame.
    Image gradient = StylizeEffects::run(name, values, Image());
    if (gradient.isNull())
        return {};
    // Cuts the gradient to the drawing, so that a finite size can be given to the transform below.
    gradient = gradient.imageByCroppingToRect(Rect(0, 0, frame.width, frame.height));
    const Rect e = gradient.extent();
    if (e.isEmpty())
        return {};
    // The transform is told a size but no origin, so the gradient's corner has to be at (0, 0)
    // first. If the cropped extent began at x 420, this would move it by −420.
    gradient = gradient.imageByApplyingTransform(AffineTransform::makeTranslation(-e.x, -e.y));
    // The scaling is 1 because the gradient already has the size of the drawing; the preview's
    // scaling would shrink it a second time.
    return gradient.imageByApplyingTransform(affineTransformForRectSize(Size{e.width, e.height}, frame, 1));
}

Image MaskedVariableBlurFilter::outputImage() const
{
    const Image input = imageForKey(kCIInputImageKey);
    // Tested before the mask is asked for, so a render without an input places nothing.
    if (input.isNull())
        return input;
    Image mask = placedMask();
    if (mask.isNull())
        return input;
    // Opacity scales the mask's alpha, and with it (premultiplied) its grey.
    mask = CompositingOperationMenu::opacityStep(mask, float(numberForKey(QStringLiteral("inputOpacity"))));
    // The radius is in pixels of the frame drawn: an export's larger frame is blurred by as
    // many pixels as the preview.
    const Image blurred = StylizeEffects::run(
        QStringLiteral("CIMaskedVariableBlur"),
        {{QStringLiteral("inputRadius"), maskedvariableblur::single(*this, "inputMaskedVariableBlurRadius")},
         {QStringLiteral("inputMask"), QVariant::fromValue(mask)}},
        input);
    if (blurred.isNull())
        return input;
    // The blur can spread past the frame's edges; the crop gives the result the input's extent
    // again.
    return blurred.imageByCroppingToRect(input.extent());
}

void MaskedVariableBlurFilter::copyFilterParameters()
{
    PointCentredFilter::copyFilterParameters();
    // Kept beside the base class's snapshot, so that the export can change the live value and
    // restoreFilterParameters() can put it back.
    m_savedPreviewScaling = m_previewScaling;
}

void MaskedVariableBlurFilter::restoreFilterParameters()
{
    // Without a snapshot the call does nothing, and the current scaling stays.
    if (!filterParameters())
        return;
    PointCentredFilter::restoreFilterParameters();
    if (m_savedPreviewScaling)
        m_previewScaling = *m_savedPreviewScaling;
    // Emptied once used, so a later restore cannot bring back an old scaling.
    m_savedPreviewScaling.reset();
}
