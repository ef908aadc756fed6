/*
 * Supplies the inputs and the two image steps of a layer effect that keys its layer. The kInputs
 * table drives the declarations, the key list and the attributes alike, so a row changed there
 * changes all three. For an image, colourStep passes the layer through a temporary
 * ChromaKeyImageFilter, and compositeLayer then combines the result with the frame by the chosen
 * operation. Instances meant for use come from filterWithName, which also builds the menu.
 */
#include "effects/keying/ChromaKeyVideoFilter.h"

#include "effects/keying/ChromaKeyImageFilter.h"
#include "model/CompositingOperationMenu.h"
#include "platform/image/FilterAttributes.h"
#include "platform/image/FilterInput.h"
#include "platform/image/FilterRegistry.h"

namespace chromakeyvideo {
namespace {

// A QString constructed at static initialisation, so registerFilter must not be called from
// another file's static initialiser, which might run earlier.
const QString kDisplayName = QStringLiteral("Chroma Key (Video)");

// One row of the input table. Text is kept as plain C strings so that the table can be constexpr;
// it becomes QString when a declaration is built.
struct KeyInput
{
    const char *key, *type, *displayName;
    double minimum, maximum, value;
    // Without `bounded` the limits apply to the slider alone; with `identity` the default value is
    // also declared as the neutral one.
    bool bounded, identity;
    const char *group; // "parameterGroup", on the last input of its run
};

// In the panel's order; the slider spans the range (0 to 360 for the unbounded centre);
// the key's own five inputs have no identity.
constexpr KeyInput kInputs[] = {
    {"inputCircleStart", kCIAttributeTypeAngle, "Circle Start Point", 0, 360, 0, true, true, nullptr},
    {"inputCircleRadius", kCIAttributeTypeScalar, "Circle Radius", 0, 0.5, 0.25, true, true, nullptr},
    {"inputEndAnimationDuration", kCIAttributeTypeScalar, "Ending duration", 0, 1000, 5, true, true, nullptr},
    {"inputLiveAnimationDuration", kCIAttributeTypeScalar, "Live duration", 0, 1000, 5, true, true, nullptr},
    {"inputStartAnimationDuration", kCIAttributeTypeScalar, "Starting duration", 0, 1000, 5, true, true, nullptr},
    {"inputAcceleration", kCIAttributeTypeScalar, "Acceleration", 0, 1, 0, true, true, nullptr},
    {"inputSpeed", kCIAttributeTypeScalar, "Speed", 0, 1, 0.1, true, true, nullptr},
    {"inputRepeat", kCIAttributeTypeScalar, "Repeat", 0, 1000, 1, true, true, "Animation"},
    {"inputCubeDimension", kCIAttributeTypeDistance, "Accuracy", 2, 64, 32, true, false, nullptr},
    {"inputAlphaValue", kCIAttributeTypeScalar, "Alpha value", 0, 1, 0.6, true, false, nullptr},
    {"inputBlendRadius", kCIAttributeTypeScalar, "Smoothing", 0, 10, 1, true, false, nullptr},
    {"inputAngleWidth", kCIAttributeTypeAngle, "Angle width", 0, 360, 30, true, false, nullptr},
    {"inputCenterAngle", kCIAttributeTypeAngle, "Center angle", 0, 360, 120, false, false, "Chroma Key"},
    {"inputYAdjust", kCIAttributeTypeScalar, "Y Adjust", -0.5, 0.5, 0, true, true, nullptr},
    {"inputXAdjust", kCIAttributeTypeScalar, "X Adjust", -0.5, 0.5, 0, true, true, nullptr},
    {"inputSize", kCIAttributeTypeScalar, "Size", 0.1, 4, 1, true, true, nullptr},
    {"inputRotation", kCIAttributeTypeAngle, "Angle", 0, 360, 0, true, true, nullptr},
    {"inputOpacity", kCIAttributeTypeScalar, "Opacity", 0.1, 1, 1, true, true, nullptr},
    {"inputAudioMix", kCIAttributeTypeScalar, "Audio Mix", 0, 1, 0.5, true, true, nullptr},
};

// The keys handed to the picture key, in the order they are set on it.
constexpr const char *kKeyed[] = {"inputCubeDimension", "inputBlendRadius", "inputAlphaValue", "inputCenterAngle",
                                  "inputAngleWidth"};

// Called by both the constructor and customAttributes, which keeps the stored inputs and the
// described ones equal. For example, "inputSpeed" gets range and slider 0 to 1 and identity 0.1,
// while "inputCenterAngle" gets a slider of 0 to 360, no range, no identity and the group "Chroma
// Key".
FilterInput declarationOf(const KeyInput &row)
{
    FilterInput in = FilterInput::number(QString::fromLatin1(row.key), row.value, QString::fromLatin1(row.type));
    if (row.bounded)
        in.range(row.minimum, row.maximum);
    in.slider(row.minimum, row.maximum);
    if (row.identity)
        in.identity(row.value);
    in.display(QString::fromLatin1(row.displayName));
    if (row.group)
        in.with(QLatin1String(kParameterGroup), QString::fromLatin1(row.group));
    return in;
}

// Kept apart from kInputs because it is described in customAttributes but must not appear in
// inputKeys.
FilterInput selectedItem()
{
    return FilterInput::number(QStringLiteral("inputSelectedFilter"), 0, kCIAttributeTypeCount)
        .display(QStringLiteral("Filter"));
}

} // namespace
} // namespace chromakeyvideo

using namespace chromakeyvideo;

ChromaKeyVideoFilter::ChromaKeyVideoFilter()
    : LayerEffect(Variant{.shadow = false, .clip = false, .border = false, .videoTimeScaleFromTrack = true})
{
    setName(QStringLiteral("ChromaKeyVideoFilter"));
    declareInput(FilterInput::image(kCIInputImageKey));
    declareInput(FilterInput::image(QStringLiteral("inputBlendImage")));
    declareInput(selectedItem());
    // These three selections exist as stored values only: neither inputKeys nor customAttributes
    // lists them.
    for (const char *key : {"inputSelectedStartAnimation", "inputSelectedLiveAnimation", "inputSelectedEndAnimation"})
        declareInput(FilterInput::number(QString::fromLatin1(key), 0, kCIAttributeTypeCount));
    for (const KeyInput &row : kInputs)
        declareInput(declarationOf(row));
}

ChromaKeyVideoFilter::~ChromaKeyVideoFilter() = default;

void ChromaKeyVideoFilter::registerFilter()
{
    // The factory goes through filterWithName rather than the constructor, so an effect made by
    // the registry has its menu too.
    FilterRegistry::registerFilterName(
        QStringLiteral("ChromaKeyVideoFilter"), [] { return ChromaKeyVideoFilter::filterWithName(QString()); },
        {{kCIAttributeFilterDisplayName, kDisplayName},
         {kCIAttributeFilterCategories,
          QStringList{kCICategoryColorAdjustment, kCICategoryVideo, kCICategoryStillImage}}});
}

std::unique_ptr<ChromaKeyVideoFilter> ChromaKeyVideoFilter::filterWithName(const QString &)
{
    // The constructor does not build the menu, so a plain make_unique would leave that step to the
    // caller.
    auto effect = std::make_unique<ChromaKeyVideoFilter>();
    effect->createMenu();
    return effect;
}

QStringList ChromaKeyVideoFilter::inputKeys() const
{
    QStringList keys;
    for (const KeyInput &row : kInputs)
        keys.append(QString::fromLatin1(row.key));
    return keys;
}

QVariantMap ChromaKeyVideoFilter::customAttributes() const
{
    // Starts from an empty map, not the base class's, so an input is described only if it is
    // inserted here.
    QVariantMap attributes;
    for (const KeyInput &row : kInputs)
        attributes.insert(QString::fromLatin1(row.key), declarationOf(row).attributes());
    attributes.insert(QStringLiteral("inputSelectedFilter"), selectedItem().attributes());
    attributes.insert(QStringLiteral("inputBlendImage"), FilterInput::image(QStringLiteral("inputBlendImage")).attributes());
    attributes.insert(kCIAttributeFilterName, QStringLiteral("ChromaKeyVideoFilter"));
    attributes.insert(kCIAttributeFilterDisplayName, kDisplayName);
    return attributes;
}

void ChromaKeyVideoFilter::createMenu()
{
    // An existing menu is kept, which makes repeated calls harmless.
    if (m_menu.isEmpty())
        m_menu = CompositingOperationMenu::menuFor(QStringLiteral("ChromaKeyVideoFilter"));
}

Image ChromaKeyVideoFilter::colourStep(const Image &layer) const
{
    // A new key for each call means that no setting or image carries over from one layer image to
    // the next.
    const auto key = ChromaKeyImageFilter::filterWithName(QStringLiteral("ChromaKeyImageFilter"));
    // Defaults must come first; set after the loop below, they would overwrite this effect's
    // values.
    key->setDefaults();
    // Both flags are needed. The first lets the key run without a background, where it would
    // otherwise look for a well, find none and return the layer unkeyed; the second returns the
    // keyed layer before the key's own compositing, which is left to compositeLayer.
    key->setGetImageFromInputBackgroundVideo(true);
    key->setFilterIsForVideo(true);
    for (const char *input : kKeyed)
        key->setValue(QString::fromLatin1(input), numberOrDefault(QString::fromLatin1(input)));
    key->setValue(QLatin1String(kCIInputBackgroundImageKey), QVariant());
    key->setValue(QLatin1String(kCIInputImageKey), QVariant::fromValue(layer));
    const Image keyed = key->outputImage();
    // Releases the key's reference to the layer; the result is already held in `keyed`.
    key->setValue(QLatin1String(kCIInputImageKey), QVariant());
    return keyed.isNull() ? layer : keyed;
}

Image ChromaKeyVideoFilter::compositeLayer(quint64 index, const Image &layer, const Image &frame) const
{
    // The index is unsigned, so the lower test excludes just 0. An index outside the range gives a
    // null image, not the frame, and the caller has to handle that.
    if (index < 1 || index > CompositingOperationMenu::lastOperation)
        return {};
    return CompositingOperationMenu::composite(index, layer, frame, float(numberOrDefault(QStringLiteral("inputOpacity"))));
}
