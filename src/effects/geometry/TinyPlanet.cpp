/*
 * Blends strips from opposite borders into the frame, bends the result with the "tinyplanet" warp
 * kernel and then turns it. The kernel is looked up once, at construction, and without it
 * rendering returns the input before any blending. The blend and the turn both measure from x = 0
 * and y = 0, so they rely on a frame whose extent starts at the origin.
 */
#include "effects/geometry/TinyPlanet.h"

#include <numbers>

#include "effects/geometry/GeometryEffects.h"
#include "platform/image/FilterAttributes.h"
#include "platform/image/KernelRegistry.h"
#include "platform/image/Vector.h"
#include "platform/image/WarpKernel.h"

namespace tinyplanet {
namespace {

// A smooth ramp of green from `from` (alpha `a0`) to `to` (alpha `a1`), cut to `extent`.
Image ramp(double from, double to, double a0, double a1, const Rect &extent)
{
    // Both points lie on y = 0, so the ramp varies along x alone, and past each point it holds
    // that end's colour. The gradient has no bounds of its own, hence the crop.
    return GeometryEffects::run(QStringLiteral("CISmoothLinearGradient"),
                                {{QStringLiteral("inputPoint0"), QVariant::fromValue(Vector{from, 0})},
                                 {QStringLiteral("inputPoint1"), QVariant::fromValue(Vector{to, 0})},
                                 {QStringLiteral("inputColor0"), QVariant::fromValue(Color(0, a0, 0, a0))},
                                 {QStringLiteral("inputColor1"), QVariant::fromValue(Color(0, a1, 0, a1))}},
                                {})
        .imageByCroppingToRect(extent);
}

} // namespace
} // namespace tinyplanet

TinyPlanet::TinyPlanet()
    : GeometryFilter(QStringLiteral("TinyPlanet"), QStringLiteral("Tiny Planet"),
                     {QStringLiteral("inputFusion"), QStringLiteral("inputAngle"), QStringLiteral("inputPlanetFactor"),
                      QStringLiteral("inputScale")},
                     {GeometryEffects::number("inputScale", "Zoom", 0.01, 0.5, 0.05).identity(0.5),
                      GeometryEffects::number("inputPlanetFactor", "Planet Size", 0.0, 3.14, 1.5).identity(1.5),
                      GeometryEffects::number("inputAngle", "Angle", 0, 360, 0, kCIAttributeTypeAngle, true),
                      GeometryEffects::number("inputFusion", "Fusion", 0.0, 0.2, 0.0, kCIAttributeTypeScalar, true)}),
      m_tinyPlanetKernel(KernelRegistry::warpKernelWithName(QStringLiteral("tinyplanet")))
{
}

TinyPlanet::~TinyPlanet() = default;

Image TinyPlanet::fused(const Image &frame) const
{
    const double F = numberOrDefault(QStringLiteral("inputFusion"));
    // The negated test also sends a NaN down the unblended path.
    if (!(F > 0) || frame.isNull())
        return frame;
    const Rect e = frame.extent();
    // The distance each strip is moved: at F = 0.1 and w = 1000, a is 900, so pixels 900 to 1000
    // land on 0 to 100 and pixels 0 to 100 land on 900 to 1000.
    const double w = e.width, a = (1 - F) * w;
    // The right strip moved to the left edge, the left strip to the right edge.
    const Image fromRight = frame.imageByApplyingTransform(AffineTransform::makeTranslation(-a, 0)).imageByCroppingToRect(e);
    const Image fromLeft = frame.imageByApplyingTransform(AffineTransform::makeTranslation(a, 0)).imageByCroppingToRect(e);
    // The strips cannot overlap while F stays below 0.5, so their stacking order does not matter.
    // The middle stays empty, but the mask is clear there.
    const Image wrapped = fromLeft.imageByCompositingOverImage(fromRight);
    // Opaque at both borders, clear between F·w and a.
    const Image mask = GeometryEffects::run(
        QStringLiteral("CIAdditionCompositing"),
        {{QLatin1String(kCIInputBackgroundImageKey), QVariant::fromValue(tinyplanet::ramp(a, w, 0, 1, e))}},
        tinyplanet::ramp(0, F * w, 1, 0, e));
    // Where the mask's alpha is 1 the moved strips show, and where it is 0 the frame does. With
    // the numbers above, the strips fade out from 0 to 100 and in from 900 to 1000.
    return GeometryEffects::run(QStringLiteral("CIBlendWithAlphaMask"),
                                {{QLatin1String(kCIInputBackgroundImageKey), QVariant::fromValue(frame)},
                                 {QLatin1String(kCIInputMaskImageKey), QVariant::fromValue(mask)}},
                                wrapped);
}

Image TinyPlanet::outputImage() const
{
    const Image frame = input();
    if (frame.isNull() || !m_tinyPlanetKernel)
        return frame;
    const Image source = fused(frame);
    const Rect e = source.extent();
    // Every output pixel may read any part of the frame: the whole frame, and the clamped
    // pixels its bilinear taps reach beyond the edges, is the region of interest.
    const Rect reach = e.insetBy(-1, -1);
    // The source is clamped so that samples just outside the frame read its border pixels. The
    // kernel takes its arguments by position, so their order here must match its parameters.
    const Image planet = m_tinyPlanetKernel->applyWithExtent(
        e, [reach](int, const Rect &) { return reach; }, source.imageByClampingToExtent(),
        {Vector{e.width, e.height}, numberOrDefault(QStringLiteral("inputScale")),
         numberOrDefault(QStringLiteral("inputPlanetFactor")), numberOrDefault(QStringLiteral("inputAngle")),
         numberOrDefault(QStringLiteral("inputFusion"))});
    // At 0° the turn is skipped and the planet is just cut to the frame.
    const double angle = numberOrDefault(QStringLiteral("inputAngle"));
    if (!(angle > 0))
        return planet.imageByCroppingToRect(frame.extent());
    const Rect p = planet.extent();
    // Half the width and height are the centre only for an extent at the origin. The angle is
    // negated to turn clockwise, as a positive rotation goes counter-clockwise.
    const AffineTransform turn = AffineTransform::makeTranslation(-p.width / 2, -p.height / 2)
                                     .concatenating(AffineTransform::makeRotation(-angle * std::numbers::pi / 180))
                                     .concatenating(AffineTransform::makeTranslation(p.width / 2, p.height / 2));
    return planet.imageByApplyingTransform(turn).imageByCroppingToRect(frame.extent());
}
