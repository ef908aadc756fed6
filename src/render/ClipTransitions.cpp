/*
 * Draws one frame of a clip transition from the outgoing image, the incoming image and a progress
 * value. The kind number is looked up in fixed tables that name a filter and its angle; the filter
 * is created, given its inputs, asked for its output and then emptied of its images. Kinds without
 * a filter go to the drawn operations, and the outgoing image is the last resort. The shading
 * images are the one thing kept between calls, in a cache behind a mutex. The kind ranges in the
 * lookup, the set-up and the clearing depend on each other and have to change together.
 */
#include "render/ClipTransitions.h"

#include "render/DrawnTransitions.h"

#include "platform/image/Color.h"
#include "platform/image/Vector.h"

#include <cmath>
#include <limits>
#include <map>
#include <mutex>
#include <numbers>
#include <utility>

namespace cliptransitions {
namespace {

constexpr double kPi = std::numbers::pi;

const QString kInputExtent = QStringLiteral("inputExtent");
const QString kInputAngle = QStringLiteral("inputAngle");
const QString kInputCenter = QStringLiteral("inputCenter");
const QString kInputBackside = QStringLiteral("inputBacksideImage");
const QString kInputShading = QStringLiteral("inputShadingImage");
const QString kInputTarget = QStringLiteral("inputTargetImage");
const QString kInputTime = QStringLiteral("inputTime");

// The filter each filter kind is made of, and the angle it sets (NaN: the filter's own).
struct Kind {
    const char *filter;
    double angle;
};

// NaN marks "no angle" because 0 is a real one, used by kind 17. It never compares equal, even to
// itself, so it has to be tested with std::isnan.
constexpr double kDefault = std::numeric_limits<double>::quiet_NaN();

// The result points into static tables and is not to be freed; null means the kind has no filter.
// A row's position is its kind number less the first kind of its table, so inserting or reordering
// rows changes what existing kinds draw.
const Kind *kindOf(unsigned kind)
{
    // Kinds 8 to 14 take multiples of π/4 in this order, which is not sorted by angle.
    static const Kind swipes[] = {{"CISwipeTransition", kDefault}, {"CISwipeTransition", kPi},
                                  {"CISwipeTransition", -kPi / 2},  {"CISwipeTransition", kPi / 2},
                                  {"CISwipeTransition", -kPi / 4},  {"CISwipeTransition", kPi / 4},
                                  {"CISwipeTransition", 5 * kPi / 4}, {"CISwipeTransition", 3 * kPi / 4}};
    // Kind 16 is row 1 here, an angle of 3π/2.
    static const Kind bars[] = {{"CIBarsSwipeTransition", kPi / 2}, {"CIBarsSwipeTransition", 3 * kPi / 2},
                                {"CIBarsSwipeTransition", 0}, {"CIBarsSwipeTransition", kDefault}};
    static const Kind curls[] = {{"CIPageCurlTransition", -kPi / 4}, {"CIPageCurlTransition", kPi / 4},
                                 {"CIPageCurlTransition", 5 * kPi / 4}, {"CIPageCurlTransition", 3 * kPi / 4}};
    static const Kind shadowed[] = {{"CIPageCurlWithShadowTransition", -kPi / 4}, {"CIPageCurlWithShadowTransition", 5 * kPi / 4},
                                    {"CIPageCurlWithShadowTransition", kDefault}, {"CIPageCurlWithShadowTransition", kPi}};
    static const Kind others[] = {{"CIRippleTransition", kDefault}, {"CIFlashTransition", kDefault},
                                  {"CICopyMachineTransition", kDefault}, {"CIModTransition", kDefault}};
    static const Kind dissolve{"CIDissolveTransition", kDefault};
    if (kind == 0)
        return &dissolve;
    // Each range is tested before its subtraction, as an unsigned kind below the first one would
    // wrap round to a huge index.
    if (kind >= 7 && kind <= 14)
        return &swipes[kind - 7];
    if (kind >= 15 && kind <= 18)
        return &bars[kind - 15];
    if (kind >= 27 && kind <= 30)
        return &curls[kind - 27];
    if (kind >= 31 && kind <= 34)
        return &shadowed[kind - 31];
    if (kind >= 35 && kind <= 38)
        return &others[kind - 35];
    return nullptr;
}

// The shading images of the kinds, made once for each pair of opacities: every frame of
// every transition uses the same ones.
Image sharedShading(double alpha0, double alpha1)
{
    static std::mutex mutex;
    static std::map<std::pair<double, double>, Image> made;
    // Held while the image is made as well, so two threads wanting the same pair don't both build
    // it. The function called below does not come back here, so it cannot deadlock.
    const std::lock_guard lock(mutex);
    // Keys match only on exactly equal doubles. That works because the callers pass constants, but
    // 0.3f widened to double is about 0.3000000119 and a different key from 0.3.
    const auto key = std::pair{alpha0, alpha1};
    if (const auto it = made.find(key); it != made.end())
        return it->second;
    const Image image = ClipTransitions::shadingImageWithAlpha0(alpha0, alpha1);
    if (!image.isNull()) // kept once the filters that make it are there
        made.emplace(key, image);
    return image;
}

} // namespace
} // namespace cliptransitions

// Null also comes back when no filter of the table's name can be made, so a caller can't take it
// to mean a drawn kind.
std::unique_ptr<Filter> ClipTransitions::transitionForIndex(unsigned kind, const Rect &extent, const Image &backsideImage)
{
    using namespace cliptransitions;
    const Kind *k = kindOf(kind);
    if (!k)
        return nullptr;
    std::unique_ptr<Filter> filter = Filter::filterWithName(QString::fromLatin1(k->filter));
    if (!filter)
        return nullptr;
    // Has to precede the inputs below, which it would otherwise reset.
    filter->setDefaults();
    const QVariant rectangle = QVariant::fromValue(Vector::withRect(extent));
    // An extent of 1920 × 1080 gives (960, 540), wherever the extent lies.
    const QVariant centre = QVariant::fromValue(Vector{extent.width / 2, extent.height / 2});
    if (!std::isnan(k->angle))
        filter->setValue(kInputAngle, k->angle);
    if (kind >= 7 && kind <= 14)
        filter->setValue(kInputExtent, rectangle);
    if (kind >= 27 && kind <= 30) {
        // The page's opacities are single-precision values.
        filter->setValue(kInputShading, QVariant::fromValue(sharedShading(double(0.3f), double(0.7f))));
        filter->setValue(kInputExtent, rectangle);
    }
    // Covers both page curls, with and without the shadow, whose ranges adjoin.
    if (kind >= 27 && kind <= 34 && !backsideImage.isNull())
        filter->setValue(kInputBackside, QVariant::fromValue(backsideImage));
    // The four single kinds differ in what they need: the ripple takes shading, centre and extent,
    // the flash centre and extent, the copy machine only the extent and the mod only the centre.
    // Kinds 0 to 34 are complete by now and fall through to the default.
    switch (kind) {
    case 35:
        filter->setValue(kInputShading, QVariant::fromValue(sharedShading(0, 0.5)));
        filter->setValue(kInputCenter, centre);
        filter->setValue(kInputExtent, rectangle);
        break;
    case 36:
        filter->setValue(kInputCenter, centre);
        filter->setValue(kInputExtent, rectangle);
        break;
    case 37:
        filter->setValue(kInputExtent, rectangle);
        break;
    case 38:
        filter->setValue(kInputCenter, centre);
        break;
    default:
        break;
    }
    return filter;
}

Image ClipTransitions::shadingImageWithAlpha0(double alpha0, double alpha1)
{
    const std::unique_ptr<Filter> gradient = Filter::filterWithName(QStringLiteral("CIRadialGradient"));
    const std::unique_ptr<Filter> crop = Filter::filterWithName(QStringLiteral("CICrop"));
    // A null image tells sharedShading() not to keep the result, so a later call tries again.
    if (!gradient || !crop)
        return {};
    gradient->setDefaults();
    gradient->setValue(QStringLiteral("inputCenter"), QVariant::fromValue(Vector{150, 150}));
    // The single-precision factor makes this about 5.99999987, not exactly 6.
    gradient->setValue(QStringLiteral("inputRadius0"), double(0.02f) * 300);
    gradient->setValue(QStringLiteral("inputRadius1"), 150.0);
    gradient->setValue(QStringLiteral("inputColor0"), QVariant::fromValue(Color(1, 1, 1, alpha0)));
    gradient->setValue(QStringLiteral("inputColor1"), QVariant::fromValue(Color(0, 0, 0, alpha1)));
    crop->setDefaults();
    // The gradient itself has no bounds; the crop gives the shading its finite size.
    crop->setValue(QStringLiteral("inputRectangle"), QVariant::fromValue(Vector{0, 0, 300, 300}));
    // Read only after all the gradient's inputs are set, since the output is made from them.
    crop->setValue(QStringLiteral("inputImage"), gradient->valueForKey(QStringLiteral("outputImage")));
    return crop->outputImage();
}

Image ClipTransitions::imageForTransition(unsigned kind, double t, const Image &incoming, const Image &outgoing)
{
    using namespace cliptransitions;
    // The outgoing image serves twice, its extent setting the transition's geometry and its
    // picture the back of a curling page.
    if (const std::unique_ptr<Filter> filter = transitionForIndex(kind, outgoing.extent(), outgoing)) {
        filter->setValue(QStringLiteral("inputImage"), QVariant::fromValue(outgoing));
        filter->setValue(kInputTarget, QVariant::fromValue(incoming));
        filter->setValue(kInputTime, t);
        // Must be taken before the inputs are cleared, as it is made from them.
        const Image result = filter->outputImage();
        // The filter keeps no picture of the frame once its output is taken.
        filter->setValue(QStringLiteral("inputImage"), QVariant());
        filter->setValue(kInputTarget, QVariant());
        // These two conditions repeat the ranges of transitionForIndex(); an image input added
        // there needs its clearing here.
        if (kind == 35 || (kind >= 27 && kind <= 30))
            filter->setValue(kInputShading, QVariant());
        if (kind >= 27 && kind <= 34)
            filter->setValue(kInputBackside, QVariant());
        return result.isNull() ? outgoing : result;
    }
    // Also reached by a filter kind whose filter could not be made. No drawn operation exists for
    // it, so it ends at the outgoing image, as kind 41 does.
    if (const DrawnTransitions::Operation operation = DrawnTransitions::operationForKind(kind)) {
        const Image result = operation(t, incoming, outgoing);
        return result.isNull() ? outgoing : result;
    }
    return outgoing;
}
