/*
 * Declares the inputs of the animated layer effect from one table and supplies the steps
 * LayerEffect leaves open: adjusting the layer's colours, telling whether the layer can be laid
 * down untouched, and blending it over the frame. The table kInputs feeds the declarations, the
 * key list and the attributes alike, so a new row reaches all three. The images, the compositing
 * index and the menu choices are declared outside it and do not come from those rows. The menus
 * start empty and are filled by their create methods; filterWithName fills the compositing menu,
 * while plain construction does not.
 */
#include "effects/layers/AnimationFilter.h"

#include "effects/layers/AlphaFilter.h"
#include "effects/layers/LayerInputs.h"
#include "model/CompositingOperationMenu.h"
#include "platform/image/Color.h"
#include "platform/image/FilterAttributes.h"
#include "platform/image/FilterInput.h"
#include "platform/image/FilterRegistry.h"

namespace animationfilter {
namespace {

const QString kDisplayName = QStringLiteral("Animated Composition");

using LayerInputs::InputRow;

// In the panel's order; slider range = range, identity = default.
constexpr InputRow kInputs[] = {
    {"inputBorderColor", kCIAttributeTypeOpaqueColor, "Border Color", 0, 0, 0, nullptr},
    {"inputBorderSize", kCIAttributeTypeScalar, "Border Size", 0, 0.5, 0, nullptr},
    {"inputShadowColor", kCIAttributeTypeOpaqueColor, "Shadow Color", 0, 0, 0, nullptr},
    {"inputShadowOffsetY", kCIAttributeTypeScalar, "Shadow Offset Y", -50, 50, 10, nullptr},
    {"inputShadowOffsetX", kCIAttributeTypeScalar, "Shadow Offset X", -50, 50, 10, nullptr},
    {"inputShadowBlur", kCIAttributeTypeScalar, "Shadow Blur", 0, 50, 10, "Appearance"},
    {"inputClipStarRotation", kCIAttributeTypeAngle, "Star Rotation", 0, 360, 0, nullptr},
    {"inputClipStarLength", kCIAttributeTypeScalar, "Star Length", 0, 1, 0.5, nullptr},
    {"inputClipStarSides", kCIAttributeTypeScalar, "Star Sides", 5, 12, 5, nullptr},
    {"inputClipBorderRadius", kCIAttributeTypeScalar, "Border Radius", 0, 0.5, 0.1, nullptr},
    {"inputClipRadius", kCIAttributeTypeScalar, "Clip Radius", 0, 0.5, 0.5, "Clip"},
    {"inputCircleStart", kCIAttributeTypeAngle, "Circle Start Point", 0, 360, 0, nullptr},
    {"inputCircleRadius", kCIAttributeTypeScalar, "Circle Radius", 0, 0.5, 0.25, nullptr},
    {"inputEndAnimationDuration", kCIAttributeTypeScalar, "Ending duration", 0, 1000, 5, nullptr},
    {"inputLiveAnimationDuration", kCIAttributeTypeScalar, "Live duration", 0, 1000, 5, nullptr},
    {"inputStartAnimationDuration", kCIAttributeTypeScalar, "Starting duration", 0, 1000, 5, nullptr},
    {"inputAcceleration", kCIAttributeTypeScalar, "Acceleration", 0, 1, 0, nullptr},
    {"inputSpeed", kCIAttributeTypeScalar, "Speed", 0, 1, 0.1, nullptr},
    {"inputRepeat", kCIAttributeTypeScalar, "Repeat", 0, 1000, 1, "Animation"},
    {"inputYAdjust", kCIAttributeTypeScalar, "Y Adjust", -0.5, 0.5, 0, nullptr},
    {"inputXAdjust", kCIAttributeTypeScalar, "X Adjust", -0.5, 0.5, 0, nullptr},
    {"inputSize", kCIAttributeTypeScalar, "Size", 0.1, 4, 1, nullptr},
    {"inputRotation", kCIAttributeTypeAngle, "Angle", 0, 360, 0, nullptr},
    {"inputContrast", kCIAttributeTypeScalar, "Contrast", 0.25, 4, 1, nullptr},
    {"inputBrightness", kCIAttributeTypeScalar, "Brightness", -1, 1, 0, nullptr},
    {"inputSaturation", kCIAttributeTypeScalar, "Saturation", 0, 2, 1, nullptr},
    {"inputOpacity", kCIAttributeTypeScalar, "Opacity", 0.1, 1, 1, nullptr},
    {"inputAudioMix", kCIAttributeTypeScalar, "Audio Mix", 0, 1, 0.5, nullptr},
};

// The menus' choices: inputs without attributes, read as 0 until a panel sets them.
constexpr const char *kChoices[] = {"inputSelectedStartAnimation", "inputSelectedLiveAnimation",
                                    "inputSelectedEndAnimation", "inputSelectedClip"};

using LayerInputs::inputOf;
using LayerInputs::selectedFilterInput;

float number(const Filter &effect, const char *key)
{
    return float(effect.numberOrDefault(QLatin1String(key)));
}

} // namespace
} // namespace animationfilter

using namespace animationfilter;

AnimationFilter::AnimationFilter() : AnimationFilter(Variant()) {}

// The base class gets the variant first; the inputs are then the same whatever the variant says,
// so a derived effect drawn differently still answers to every key in the table.
AnimationFilter::AnimationFilter(const Variant &variant) : LayerEffect(variant)
{
    setName(QStringLiteral("AnimationFilter"));
    declareInput(FilterInput::image(kCIInputImageKey));
    declareInput(FilterInput::image(QStringLiteral("inputBlendImage")));
    declareInput(selectedFilterInput());
    for (const char *key : kChoices)
        declareInput(FilterInput::number(QString::fromLatin1(key), 0, kCIAttributeTypeCount));
    for (const InputRow &row : kInputs)
        declareInput(inputOf(row));
}

AnimationFilter::~AnimationFilter() = default;

void AnimationFilter::registerFilter()
{
    // The factory goes through filterWithName instead of constructing directly, so an instance
    // made by the registry already has its compositing menu.
    FilterRegistry::registerFilterName(
        QStringLiteral("AnimationFilter"), [] { return AnimationFilter::filterWithName(QString()); },
        {{kCIAttributeFilterDisplayName, kDisplayName},
         {kCIAttributeFilterCategories,
          QStringList{kCICategoryColorAdjustment, kCICategoryVideo, kCICategoryStillImage}}});
}

std::unique_ptr<AnimationFilter> AnimationFilter::filterWithName(const QString &)
{
    auto effect = std::make_unique<AnimationFilter>();
    effect->createMenu();
    return effect;
}

QStringList AnimationFilter::inputKeys() const
{
    return LayerInputs::keysOf(kInputs);
}

QVariantMap AnimationFilter::customAttributes() const
{
    return LayerInputs::attributesOf(kInputs, QStringLiteral("AnimationFilter"), kDisplayName);
}

void AnimationFilter::createMenu()
{
    // An already filled menu is kept, so calling this again is harmless.
    if (m_menu.isEmpty())
        m_menu = CompositingOperationMenu::menuFor(QStringLiteral("AnimationFilter"));
}

const QStringList &AnimationFilter::clipMenuTitles()
{
    static const QStringList titles{QStringLiteral("Rectangle"), QStringLiteral("Rounded Rectangle"),
                                    QStringLiteral("Circle"),    QStringLiteral("Ellipse"),
                                    QStringLiteral("Triangle"),  QStringLiteral("Star")};
    return titles;
}

// Nothing in construction or in filterWithName calls this; clipMenu() is an empty list until
// someone does.
void AnimationFilter::createClipMenu()
{
    if (m_clipMenu.isEmpty())
        m_clipMenu = clipMenuTitles();
}

// Returns the very layer it was given when all three values are neutral, and also when the
// platform filter cannot be made or yields nothing. The caller thus gets a usable image in each
// case, at worst without the adjustment.
Image AnimationFilter::colourStep(const Image &layer) const
{
    const float saturation = number(*this, "inputSaturation");
    const float brightness = number(*this, "inputBrightness");
    const float contrast = number(*this, "inputContrast");
    if (saturation == 1.0f && brightness == 0.0f && contrast == 1.0f)
        return layer;
    const auto controls = Filter::filterWithName(QStringLiteral("CIColorControls"));
    if (!controls)
        return layer;
    // The defaults go in before the values, otherwise they would overwrite the three settings made
    // below.
    controls->setDefaults();
    controls->setValue(QLatin1String(kCIInputImageKey), QVariant::fromValue(layer));
    controls->setValue(QStringLiteral("inputSaturation"), double(saturation));
    controls->setValue(QStringLiteral("inputBrightness"), double(brightness));
    controls->setValue(QStringLiteral("inputContrast"), double(contrast));
    const Image result = controls->outputImage();
    // The result is already in hand, so the filter's hold on the layer is released.
    controls->setValue(QLatin1String(kCIInputImageKey), QVariant());
    return result.isNull() ? layer : result;
}

// True only if colourStep would return the layer itself and compositeLayer would be a plain
// source-over at full opacity. The neutral values here must match the ones colourStep tests: if an
// adjustment is added there but not here, this still answers true while the layer needs changing.
// An opacity of 0.9 alone is enough to make it false.
bool AnimationFilter::laysLayerAsItIs(quint64 index) const
{
    return index == CompositingOperationMenu::sourceOver && number(*this, "inputOpacity") == 1.0f
           && number(*this, "inputSaturation") == 1.0f && number(*this, "inputBrightness") == 0.0f
           && number(*this, "inputContrast") == 1.0f;
}

// Indexes from 1 to lastOperation go to the shared compositing menu, blackToAlpha takes its own
// route, and anything else, 0 included, gives a null image.
Image AnimationFilter::compositeLayer(quint64 index, const Image &layer, const Image &frame) const
{
    const float opacity = number(*this, "inputOpacity");
    // This range is tested first, so blackToAlpha is reached only as long as it lies above
    // lastOperation.
    if (index >= 1 && index <= CompositingOperationMenu::lastOperation)
        return CompositingOperationMenu::composite(index, layer, frame, opacity);
    if (index != blackToAlpha)
        return {};
    // A fresh AlphaFilter is made for each call through the class itself, so this works without
    // the filter being registered.
    const auto alpha = AlphaFilter::filterWithName(QStringLiteral("AlphaFilter"));
    alpha->setValue(QLatin1String(kCIInputImageKey), QVariant::fromValue(layer));
    const Image transparent = alpha->outputImage();
    alpha->setValue(QLatin1String(kCIInputImageKey), QVariant());
    if (transparent.isNull())
        return {};
    // Opacity is applied after black has become transparent, because the kernel derives
    // transparency from brightness and should see the layer's full colours. The faded result is
    // then laid over the frame.
    return CompositingOperationMenu::opacityStep(transparent, opacity).imageByCompositingOverImage(frame);
}
