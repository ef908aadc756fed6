// Geometry built-ins: crop, affine transform and clamp, Lanczos scale, Gaussian blur.
#include "platform/image/BuiltinFilters.h"

#include "platform/image/AffineTransform.h"
#include "platform/image/Filter.h"
#include "platform/image/FilterRegistry.h"
#include "platform/image/Vector.h"

namespace {

// Builds the attribute dictionary that goes with a filter's name at registration. The caller
// passes only the categories that set its filter apart, and the three shared ones are appended
// here, so Crop ends up with geometry adjustment, video, still image and built-in, in that order.
QVariantMap geometryClassAttributes(const QString &displayName, const QStringList &categories)
{
    // The parameter is const, so the shared categories are appended to a local copy.
    QStringList all = categories;
    all << kCICategoryVideo << kCICategoryStillImage << kCICategoryBuiltIn;
    return {{kCIAttributeFilterDisplayName, displayName}, {kCIAttributeFilterCategories, all}};
}

// Cuts the input image to a rectangle. The default rectangle is infinite, so a filter whose
// rectangle was never set has no finite edge to cut at.
class CropFilter : public Filter
{
public:
    CropFilter()
    {
        // The key strings declared here must stay the same as those outputImage() looks up.
        declareInputs({
            FilterInput::image(kCIInputImageKey),
            FilterInput::vector(QStringLiteral("inputRectangle"), QVariant::fromValue(Vector::withRect(Rect::infinite())),
                                kCIAttributeTypeRectangle)
                .display(QStringLiteral("Rectangle")),
        });
    }
    Image outputImage() const override
    {
        const Image in = imageForKey(kCIInputImageKey);
        if (in.isNull())
            return {};
        const QVariant v = valueForKey(QStringLiteral("inputRectangle"));
        // A value that cannot be read as a Vector means no crop: the input is passed on whole
        // rather than replaced by an empty image.
        if (!v.canConvert<Vector>())
            return in;
        return in.imageByCroppingToRect(v.value<Vector>().rectValue());
    }
};

// Reads the transform for both variants of AffineTransformFilter. A value of another type becomes
// the identity, which outputImage() then treats as nothing to move.
AffineTransform transformValue(const Filter &f)
{
    const QVariant v = f.valueForKey(QStringLiteral("inputTransform"));
    return v.canConvert<AffineTransform>() ? v.value<AffineTransform>() : AffineTransform::identity();
}

// One class serves two registered names, CIAffineTransform and CIAffineClamp. They share inputs
// and transform step, and differ only in the flag their factories pass.
class AffineTransformFilter : public Filter
{
public:
    explicit AffineTransformFilter(bool clamp) : m_clamp(clamp)
    {
        declareInputs({
            FilterInput::image(kCIInputImageKey),
            FilterInput::transform(QStringLiteral("inputTransform")).display(QStringLiteral("Transform")),
        });
    }
    Image outputImage() const override
    {
        const Image in = imageForKey(kCIInputImageKey);
        if (in.isNull())
            return {};
        const AffineTransform t = transformValue(*this);
        // An identity transform skips the transform step but not the clamp below, so CIAffineClamp
        // with its transform at identity still extends the edges of the input.
        const Image moved = t.isIdentity() ? in : in.imageByApplyingTransform(t);
        // The clamp extends the transformed picture's edge pixels over the whole plane.
        return m_clamp ? moved.imageByClampingToExtent() : moved;
    }

private:
    // Fixed by the factory at construction; true adds the clamp after the transform.
    bool m_clamp;
};

class LanczosScaleFilter : public Filter
{
public:
    LanczosScaleFilter()
    {
        // The identity values of 1 agree with the shortcut in outputImage(), which returns the
        // input untouched when both numbers are 1.
        declareInputs({
            FilterInput::image(kCIInputImageKey),
            FilterInput::number(QStringLiteral("inputScale"), 1)
                .range(0, {}).slider(0.05, 1.5).identity(1).display(QStringLiteral("Scale")),
            FilterInput::number(QStringLiteral("inputAspectRatio"), 1)
                .range(0, {}).slider(0.5, 2).identity(1).display(QStringLiteral("Aspect Ratio")),
        });
    }
    Image outputImage() const override
    {
        const Image in = imageForKey(kCIInputImageKey);
        if (in.isNull())
            return {};
        const double scale = numberOrDefault(QStringLiteral("inputScale"));
        const double aspect = numberOrDefault(QStringLiteral("inputAspectRatio"));
        // Both must be exactly 1 to skip resampling: scale 1 with aspect ratio 2 still goes
        // through the Lanczos step.
        if (scale == 1 && aspect == 1)
            return in;
        return in.imageByApplyingLanczosScale(scale, aspect);
    }
};

class GaussianBlurFilter : public Filter
{
public:
    GaussianBlurFilter()
    {
        declareInputs({
            FilterInput::image(kCIInputImageKey),
            FilterInput::number(QStringLiteral("inputRadius"), 10, kCIAttributeTypeScalar)
                .range(0, {}).slider(0, 100).identity(0).display(QStringLiteral("Radius")),
        });
    }
    Image outputImage() const override
    {
        const Image in = imageForKey(kCIInputImageKey);
        if (in.isNull())
            return {};
        // The radius is the Gaussian's standard deviation; the extent grows by three of them.
        const double sigma = numberOrDefault(QStringLiteral("inputRadius"));
        // Zero, negative and NaN radii all fail this test and return the input unblurred, with its
        // extent unchanged. The default radius of 10 passes and is used directly as sigma.
        return sigma > 0 ? in.imageByApplyingGaussianBlur(sigma) : in;
    }
};

} // namespace

// Each entry pairs a name with a factory that makes a new filter object per call, so instances
// share no input values.
void registerBuiltinGeometryFilters()
{
    FilterRegistry::registerFilterName(QStringLiteral("CICrop"), [] { return std::make_unique<CropFilter>(); },
                                       geometryClassAttributes(QStringLiteral("Crop"), {kCICategoryGeometryAdjustment}));
    FilterRegistry::registerFilterName(QStringLiteral("CIAffineTransform"),
                                       [] { return std::make_unique<AffineTransformFilter>(false); },
                                       geometryClassAttributes(QStringLiteral("Affine Transform"), {kCICategoryGeometryAdjustment}));
    // Same class as the entry above, but built with the clamp on and listed under tile effects
    // instead of geometry adjustment.
    FilterRegistry::registerFilterName(QStringLiteral("CIAffineClamp"),
                                       [] { return std::make_unique<AffineTransformFilter>(true); },
                                       geometryClassAttributes(QStringLiteral("Affine Clamp"), {kCICategoryTileEffect}));
    FilterRegistry::registerFilterName(QStringLiteral("CILanczosScaleTransform"),
                                       [] { return std::make_unique<LanczosScaleFilter>(); },
                                       geometryClassAttributes(QStringLiteral("Lanczos Scale Transform"), {kCICategoryGeometryAdjustment}));
    FilterRegistry::registerFilterName(QStringLiteral("CIGaussianBlur"),
                                       [] { return std::make_unique<GaussianBlurFilter>(); },
                                       geometryClassAttributes(QStringLiteral("Gaussian Blur"), {kCICategoryBlur}));
}
