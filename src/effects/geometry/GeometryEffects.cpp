/*
 * Registers the geometry effects by name and supplies the helpers they build on. The input helpers
 * describe sliders and colours; the image helpers all rest on run, which makes a built-in filter,
 * sets it up, takes its output and empties it again. centredOver moves an image and leaves the
 * compositing to over.
 */
#include "effects/geometry/GeometryEffects.h"

#include <mutex>

#include "effects/geometry/AffineTransformFilter.h"
#include "effects/geometry/MoveAroundFilter.h"
#include "effects/geometry/OmbrelCrop.h"
#include "effects/geometry/PerspectiveFilter.h"
#include "effects/geometry/ReflectionFilter.h"
#include "effects/geometry/ShakeFilter.h"
#include "effects/geometry/StraightenFilter.h"
#include "effects/geometry/StretchCrop.h"
#include "effects/geometry/TinyPlanet.h"
#include "effects/geometry/ZoomBlurFilter.h"
#include "effects/geometry/ZoomPointFilter.h"
#include "model/EffectRegistration.h"
#include "platform/image/Filter.h"
#include "platform/image/FilterAttributes.h"

namespace geometryeffects {
namespace {

// The registered name is independent of the C++ type, as with ShakeFilter, which goes in as
// "ShakerFilter".
template <class Effect>
void add(const char *name, const char *displayName)
{
    registerEffectClass(QString::fromLatin1(name), QString::fromUtf8(displayName),
                        [] { return std::make_unique<Effect>(); });
}

} // namespace
} // namespace geometryeffects

void registerGeometryEffects()
{
    using geometryeffects::add;
    static std::once_flag once;
    // Concurrent callers wait until the first has finished, and later calls do nothing. Should the
    // body throw, the flag stays unset and the next call runs it again.
    std::call_once(once, [] {
        add<PerspectiveTransform>("PerspectiveTransform", "Perspective Transform");
        add<PerspectiveCorrection>("PerspectiveCorrection", "Perspective Correction");
        add<StraightenFilter>("StraightenFilter", "Straighten");
        add<ShakeFilter>("ShakerFilter", "Shaker");
        add<MoveAroundFilter>("MoveAroundFilter", "Move & Zoom");
        add<ZoomPointFilter>("ZoomPointFilter", "Zooming");
        add<ZoomBlurFilter>("ZoomBlurFilter", "Zoom Blur");
        add<AffineTransformFilter>("AffineTransformFilter", "Transform");
        add<StretchCrop>("StretchCrop", "Stretch & Crop");
        add<OmbrelCrop>("OmbrelCrop", "Ombrel Crop");
        add<ReflectionFilter>("ReflectionFilter", "Specular");
        add<TinyPlanet>("TinyPlanet", "Tiny Planet");
    });
}

namespace GeometryEffects {

FilterInput number(const char *key, const char *displayName, double minimum, double maximum, double value,
                   const char *type, bool identity)
{
    FilterInput in = FilterInput::number(QString::fromLatin1(key), value, QString::fromLatin1(type))
                         .range(minimum, maximum)
                         .slider(minimum, maximum)
                         .display(QString::fromUtf8(displayName));
    // The default value doubles as the identity value.
    if (identity)
        in.identity(value);
    return in;
}

FilterInput opaqueBlack(const char *key, const char *displayName)
{
    return FilterInput::color(QString::fromLatin1(key), QVariant::fromValue(Color::black()),
                              kCIAttributeTypeOpaqueColor)
        .display(QString::fromUtf8(displayName));
}

Image run(const QString &name, const QVariantMap &values, const Image &image)
{
    const std::unique_ptr<Filter> filter = Filter::filterWithName(name);
    if (!filter)
        return {};
    // Defaults go in before the caller's values, which would otherwise be overwritten.
    filter->setDefaults();
    for (auto it = values.begin(); it != values.end(); ++it)
        filter->setValue(it.key(), it.value());
    // Set after the values, so this image wins over one passed in them under the same key.
    if (!image.isNull())
        filter->setValue(kCIInputImageKey, QVariant::fromValue(image));
    // The output has to be taken before the inputs are cleared below.
    const Image output = filter->outputImage();
    // No filter keeps a frame between renders.
    for (auto it = values.begin(); it != values.end(); ++it)
        if (it.value().userType() == qMetaTypeId<Image>())
            filter->setValue(it.key(), QVariant());
    // This image was set apart from the values, so the loop above does not reach it.
    if (!image.isNull())
        filter->setValue(kCIInputImageKey, QVariant());
    return output;
}

Image over(const Image &image, const Color &colour, const Rect &extent)
{
    // A constant colour has no bounds of its own; the crop gives it the frame's.
    const Image background = Image::imageWithColor(colour).imageByCroppingToRect(extent);
    return run(QStringLiteral("CISourceOverCompositing"),
               {{QLatin1String(kCIInputBackgroundImageKey), QVariant::fromValue(background)}}, image)
        .imageByCroppingToRect(extent);
}

Image centredOver(const Image &output, const Rect &input, const Color &colour)
{
    // A null image stays null instead of turning into a plain sheet of the colour.
    if (output.isNull())
        return {};
    const Rect o = output.extent();
    // Subtracting o.x and o.y cancels the output's own origin. An output 200 wide at x = 30, in an
    // input 400 wide, moves by 200 - 100 - 30 = 70 and so spans 100 to 300.
    const Image centred = output.imageByApplyingTransform(AffineTransform::makeTranslation(
        input.width / 2 - o.width / 2 - o.x, input.height / 2 - o.height / 2 - o.y));
    return over(centred, colour, input);
}

} // namespace GeometryEffects
