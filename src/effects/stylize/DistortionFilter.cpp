/*
 * Bends the frame with the Core Image distortion chosen by a menu index. outputImage checks the
 * index and the time range, gets the built-in's values from distortionValues, runs it and lays the
 * cropped result over a background. distortionValues first places the affected area through the
 * shared placement and then reads the rectangle back, so the order of those calls matters. An
 * empty value map means that there is nothing to apply, and the frame passes through unchanged.
 */
#include "effects/stylize/DistortionFilter.h"

#include <algorithm>
#include <numbers>

#include "effects/stylize/StylizeEffects.h"
#include "model/capabilities/ImageWellPicture.h"
#include "platform/image/Color.h"
#include "platform/image/FilterAttributes.h"
#include "platform/image/Vector.h"

namespace distortionfilter {
namespace {

// These numbers are the stored menu index and also the row in menuItems(), so both lists must keep
// the same order: Twirl is 10, and row 10 holds "CITwirlDistortion". A new item goes into both,
// before ItemCount.
enum Item : quint64 {
    NoFilter,
    Bump,
    BumpLinear,
    CircleSplash,
    CircularWrap,
    Displacement,
    GlassLozenge,
    Hole,
    Pinch,
    TorusLens,
    Twirl,
    Vortex,
    LightTunnel,
    ItemCount
};

QList<FilterInput> ownInputs()
{
    using StylizeEffects::singleNumber;
    // Values are read in single precision, where 0.1 and 1.7 are not exact, so their identities go
    // through float to compare equal. 0, 0.5 and 1 are exact and need no cast.
    return {
        singleNumber("inputDistortionWidth", "Width", 0.1, 0.5, 0.1, 0.5, 0.1).identity(double(0.1f)),
        singleNumber("inputDistortionRefraction", "Refraction", -5, 5, -5, 5, 1.7).identity(double(1.7f)),
        singleNumber("inputDistortionScale", "Distortion Scale", 0.1, 1, 0.1, 1, 0.5).identity(0.5),
        singleNumber("inputDistortionAngle", "Distortion Angle", 0, 360, 0, 360, 0, kCIAttributeTypeAngle).identity(0.0),
        singleNumber("inputRadius", "Radius", 0.1, 1, 0.1, 1, 0.5).identity(0.5),
        singleNumber("inputSize", "Size", 0.1, 2, 0.1, 2, 1).identity(1.0),
    };
}

// The one list behind the declared inputs, the input keys and the attributes. The two menu
// selections are not in it and are declared separately.
QList<FilterInput> listedInputs() { return PointCentredFilter::animationInputs() + ownInputs(); }

// The menu's index: described, stored and read like an input, but shown as a pop-up.
FilterInput selectedFilterInput()
{
    FilterInput in = FilterInput::number(QStringLiteral("inputSelectedFilter"), 0, kCIAttributeTypeCount)
                         .display(QStringLiteral("Filter"));
    in.defaultValue = 0;
    return in;
}

// An input as the effect stores it, a single-precision number.
double single(const Filter &f, const char *key) { return double(float(f.numberForKey(QLatin1String(key)))); }

QVariant vector(double x, double y) { return QVariant::fromValue(Vector{x, y}); }

} // namespace
} // namespace distortionfilter

const QList<std::pair<QString, QString>> &DistortionFilter::menuItems()
{
    static const QList<std::pair<QString, QString>> items{
        {QStringLiteral("No Filter"), QString()},
        {QStringLiteral("Bump Distortion"), QStringLiteral("CIBumpDistortion")},
        {QStringLiteral("Bump Distortion Linear"), QStringLiteral("CIBumpDistortionLinear")},
        {QStringLiteral("Circle Splash Distortion"), QStringLiteral("CICircleSplashDistortion")},
        {QStringLiteral("Circular Wrap"), QStringLiteral("CICircularWrap")},
        {QStringLiteral("Displacement Distortion"), QStringLiteral("CIDisplacementDistortion")},
        {QStringLiteral("Glass Lozenge"), QStringLiteral("CIGlassLozenge")},
        {QStringLiteral("Hole Distortion"), QStringLiteral("CIHoleDistortion")},
        {QStringLiteral("Pinch Distortion"), QStringLiteral("CIPinchDistortion")},
        {QStringLiteral("Torus Lens Distortion"), QStringLiteral("CITorusLensDistortion")},
        {QStringLiteral("Twirl Distortion"), QStringLiteral("CITwirlDistortion")},
        {QStringLiteral("Vortex Distortion"), QStringLiteral("CIVortexDistortion")},
        {QStringLiteral("Light Tunnel"), QStringLiteral("CILightTunnel")},
    };
    return items;
}

void DistortionFilter::registerFilter()
{
    StylizeEffects::registerClass(QStringLiteral("DistortionFilter"), QStringLiteral("Distortion Filter"),
                                  [] { return std::make_unique<DistortionFilter>(); });
}

DistortionFilter::DistortionFilter()
{
    setName(QStringLiteral("DistortionFilter"));
    declareInput(FilterInput::image(kCIInputImageKey));
    declareInputs(distortionfilter::listedInputs());
    declareInput(selectedAnimationInput());
    declareInput(distortionfilter::selectedFilterInput());
    createMenu();
}

QStringList DistortionFilter::inputKeys() const
{
    return keysOf(distortionfilter::listedInputs());
}

QVariantMap DistortionFilter::customAttributes() const
{
    QVariantMap attributes = attributesOf(distortionfilter::listedInputs(), QStringLiteral("DistortionFilter"),
                                          QStringLiteral("Distortion Filter"));
    const FilterInput selected = distortionfilter::selectedFilterInput();
    // The index is described here although inputKeys leaves it out.
    attributes.insert(selected.key, selected.attributes());
    return attributes;
}

void DistortionFilter::createMenu()
{
    // Keeps a repeated call from appending the items twice.
    if (!m_menu.isEmpty())
        return;
    for (const auto &item : menuItems())
        m_menu.append(item.first);
}

QImage DistortionFilter::wellPicture() const
{
    // The cast gives null both for an absent view and for one that offers no picture, so either
    // case ends in a null image.
    const auto *well = dynamic_cast<const ImageWellPicture *>(m_imageView.data());
    return well ? well->image() : QImage();
}

QVariantMap DistortionFilter::distortionValues(quint64 k) const
{
    using namespace distortionfilter;
    if (k == NoFilter || k >= ItemCount)
        return {};
    const Size frame = drawingSize();
    // Lengths are fractions of the shorter side, so the effect covers the same share of the frame
    // at the preview's size and at the export's.
    const double m = std::min(frame.width, frame.height);

    if (k == Displacement) {
        const QImage picture = wellPicture();
        // Without a picture there is no displacement map; the empty result makes outputImage
        // return the frame as it is.
        if (picture.isNull())
            return {};
        // The area here has the well picture's own size in pixels, not that of a square made from
        // inputRadius.
        const AffineTransform t =
            affineTransformForRectSize(Size{double(picture.width()), double(picture.height())}, frame);
        // The built-in shifts pixels by the map's grey values, so colour is taken out first.
        const Image grey = StylizeEffects::run(QStringLiteral("CIColorControls"),
                                               {{QStringLiteral("inputSaturation"), 0.0}},
                                               Image::imageWithQImage(picture));
        return {
            {QStringLiteral("inputScale"), m * single(*this, "inputDistortionScale")},
            {QStringLiteral("inputDisplacementImage"), QVariant::fromValue(grey.imageByApplyingTransform(t))},
        };
    }

    const double side = single(*this, "inputRadius") * m;
    // Must come before imageRect: the call moves the rectangle that is read next, and its returned
    // transform is not used.
    affineTransformForRectSize(Size{side, side}, frame);
    const Rect r = imageRect();
    // Sizes come from the placed rectangle rather than from side. For a square still 540 pixels
    // wide, as radius 0.5 gives on 1920 × 1080, rho is 270, the torus width at 0.1 is 54 and the
    // vortex radius is 5400.
    const double q = std::min(r.width, r.height);
    const double rho = q / 2;
    const QVariant centre = vector(r.x + r.width / 2, r.y + r.height / 2);
    // Converted from degrees to radians with the sign turned, so 90 becomes −π/2 and larger values
    // turn clockwise.
    const double alpha = -(single(*this, "inputDistortionAngle") * std::numbers::pi / 180);
    const double scale = single(*this, "inputDistortionScale");
    const double refraction = single(*this, "inputDistortionRefraction");
    const QString radius = QStringLiteral("inputRadius"), center = QStringLiteral("inputCenter");
    switch (Item(k)) {
    case Bump:
    case Pinch:
        // The scale is passed as a plain factor here, unlike the displacement's, which is a length
        // in pixels.
        return {{QStringLiteral("inputScale"), scale}, {radius, rho}, {center, centre}};
    case BumpLinear:
        return {{QStringLiteral("inputScale"), scale}, {radius, rho}, {center, centre}, {QStringLiteral("inputAngle"), alpha}};
    case CircleSplash:
    case Hole:
        return {{radius, rho}, {center, centre}};
    case CircularWrap:
    case Twirl:
        return {{radius, rho}, {center, centre}, {QStringLiteral("inputAngle"), alpha}};
    // With both end points at the centre the lozenge shrinks to a round lens.
    case GlassLozenge:
        return {{QStringLiteral("inputRefraction"), refraction},
                {radius, rho},
                {QStringLiteral("inputPoint0"), centre},
                {QStringLiteral("inputPoint1"), centre}};
    case TorusLens:
        return {{QStringLiteral("inputWidth"), q * single(*this, "inputDistortionWidth")},
                {radius, rho},
                {center, centre},
                {QStringLiteral("inputRefraction"), refraction}};
    case Vortex:
        // Ten times the square's side, not half of it: the vortex reaches far beyond the area.
        return {{radius, 10 * q}, {center, centre}, {QStringLiteral("inputAngle"), alpha}};
    case LightTunnel:
        return {{radius, rho}, {center, centre}, {QStringLiteral("inputRotation"), alpha}};
    // NoFilter and Displacement have already returned above, so no menu item ends here.
    default:
        return {};
    }
}

Image DistortionFilter::backgroundFor(quint64 k, const Image &input) const
{
    using namespace distortionfilter;
    // Circular wrap and the hole leave parts of the frame empty, where the well picture can show.
    // The other items lie over the frame itself.
    if (k != CircularWrap && k != Hole)
        return input;
    const QImage picture = wellPicture();
    if (picture.isNull())
        return input;
    const Rect e = input.extent();
    // Centred by half the difference in size: a picture 800 wide on a 1920 frame moves by 560, and
    // one 2400 wide moves by −240 and loses its overhang to the crop.
    const Image centred =
        Image::imageWithQImage(picture)
            .imageByApplyingTransform(AffineTransform::makeTranslation((e.width - picture.width()) / 2,
                                                                       (e.height - picture.height()) / 2))
            .imageByCroppingToRect(e);
    // Fills the area around a picture smaller than the frame, so the undistorted frame does not
    // show there.
    const Image black = Image::imageWithColor(Color(0, 0, 0, 1)).imageByCroppingToRect(e);
    return StylizeEffects::over(centred, black);
}

Image DistortionFilter::outputImage() const
{
    const Image input = imageForKey(kCIInputImageKey);
    const double index = numberForKey(QStringLiteral("inputSelectedFilter"));
    // The bounds are checked before the cast because converting a negative or too large double to
    // an unsigned integer is undefined; NaN fails both comparisons and becomes 0. Fractions are
    // cut off, so 10.7 selects item 10.
    const quint64 k = index > 0 && index < 9.2e18 ? quint64(index) : 0;
    // Stored before the early returns, so it follows the menu even while the effect draws nothing.
    m_lastSelectedFilter = k;
    // The upper bound also protects the table lookup below, which needs a valid row.
    if (k == 0 || !isInTimeRange() || k >= distortionfilter::ItemCount)
        return input;
    const QVariantMap values = distortionValues(k);
    if (values.isEmpty())
        return input;
    // Made afresh, reset to its defaults, given the item's values and let go: no frame held.
    const Image bent = StylizeEffects::run(menuItems().at(qsizetype(k)).second, values, input);
    if (bent.isNull())
        return input;
    // Distortions can reach past the frame, so the result is cropped before it is laid over the
    // background; a null input gives an empty rectangle.
    const Image result =
        StylizeEffects::over(bent.imageByCroppingToRect(input.isNull() ? Rect() : input.extent()), backgroundFor(k, input));
    return result.isNull() ? input : result;
}
