/*
 * Runs the frame through a named Core Image perspective filter with four corner points, then lays
 * the result over black. The corner list drives the declaration, the scaling and the rendering
 * alike, so its keys must match the built-in's input names. The two concrete effects differ only
 * in the names they pass to the shared constructor.
 */
#include "effects/geometry/PerspectiveFilter.h"

#include "effects/geometry/GeometryEffects.h"
#include "platform/image/FilterAttributes.h"
#include "platform/image/Vector.h"

namespace perspectivefilter {
namespace {

// In the panel's order.
const QStringList kCorners{QStringLiteral("inputBottomRight"), QStringLiteral("inputTopRight"),
                           QStringLiteral("inputTopLeft"), QStringLiteral("inputBottomLeft")};

// The built-in's declaration of each corner, its default included.
QList<FilterInput> cornersOf(const QString &builtin)
{
    // If the built-in cannot be created, or has no value for a corner, that corner defaults to (0,
    // 0), so the input is declared either way.
    const std::unique_ptr<Filter> filter = Filter::filterWithName(builtin);
    QList<FilterInput> corners;
    for (const QString &key : kCorners) {
        const QVariant value = filter ? filter->valueForKey(key) : QVariant();
        corners.append(FilterInput::vector(key, value.isValid() ? value : QVariant::fromValue(Vector{0, 0}),
                                           kCIAttributeTypePosition));
    }
    return corners;
}

// Reads a corner's current value; one that holds no Vector counts as the origin.
Vector cornerOf(const Filter &filter, const QString &key)
{
    const QVariant v = filter.valueForKey(key);
    return v.userType() == qMetaTypeId<Vector>() ? v.value<Vector>() : Vector{0, 0};
}

} // namespace
} // namespace perspectivefilter

PerspectiveFilter::PerspectiveFilter(const QString &name, const QString &builtin)
    : GeometryFilter(name, QString(), perspectivefilter::kCorners, perspectivefilter::cornersOf(builtin)), m_builtin(builtin)
{
}

QVariantMap PerspectiveFilter::customAttributes() const
{
    // The base class's dictionary is not used here, as the constructor leaves the display name
    // empty. If the built-in cannot be created, the dictionary holds just the name.
    const std::unique_ptr<Filter> filter = Filter::filterWithName(m_builtin);
    QVariantMap attributes = filter ? filter->attributes() : QVariantMap();
    attributes.insert(kCIAttributeFilterName, name());
    return attributes;
}

void PerspectiveFilter::setupInputForSize(const Size &size)
{
    // The origin is bottom-left, so the top corners take y = h and the bottom ones y = 0.
    const double w = size.width, h = size.height;
    setValue(QStringLiteral("inputTopLeft"), QVariant::fromValue(Vector{0, h}));
    setValue(QStringLiteral("inputTopRight"), QVariant::fromValue(Vector{w, h}));
    setValue(QStringLiteral("inputBottomLeft"), QVariant::fromValue(Vector{0, 0}));
    setValue(QStringLiteral("inputBottomRight"), QVariant::fromValue(Vector{w, 0}));
}

void PerspectiveFilter::updateInputForScaling(double factor)
{
    // The corners are overwritten in place and the factor is not kept, so a caller that wants the
    // old values back must scale by the inverse. By 0.5, a corner at (1920, 1080) moves to (960,
    // 540).
    for (const QString &key : perspectivefilter::kCorners) {
        const Vector p = perspectivefilter::cornerOf(*this, key);
        setValue(key, QVariant::fromValue(Vector{p.x() * factor, p.y() * factor}));
    }
}

Image PerspectiveFilter::outputImage() const
{
    const Image frame = input();
    if (frame.isNull())
        return {};
    QVariantMap corners;
    for (const QString &key : perspectivefilter::kCorners)
        corners.insert(key, QVariant::fromValue(perspectivefilter::cornerOf(*this, key)));
    const Image warped = GeometryEffects::run(m_builtin, corners, frame);
    // The warped image need not fill the frame; black shows wherever it leaves a gap.
    return GeometryEffects::over(warped, Color(0, 0, 0, 1), frame.extent());
}

PerspectiveTransform::PerspectiveTransform()
    : PerspectiveFilter(QStringLiteral("PerspectiveTransform"), QStringLiteral("CIPerspectiveTransform"))
{
}

PerspectiveCorrection::PerspectiveCorrection()
    : PerspectiveFilter(QStringLiteral("PerspectiveCorrection"), QStringLiteral("CIPerspectiveCorrection"))
{
}
