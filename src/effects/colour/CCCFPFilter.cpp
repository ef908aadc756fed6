/*
 * Maps a selected item number to the filters that produce its look. filtersForSelection() sends 0
 * to 8 to ciFilterWithType() and higher numbers to ciFilterWithLookupIndex(), which picks either a
 * filter made from a look image or the two-step polynomial look. Items count from 1 while the
 * title list counts from 0, and a selection without a look gives an empty list.
 */
#include "effects/colour/CCCFPFilter.h"

#include "platform/image/Vector.h"

namespace {

// The order matters: a title's position plus 1 is its item number, so "Chrome" is item 1 and
// "Underwater" item 33. The first eight titles also complete the "CIPhotoEffect" filter names, so
// changing one of them changes which filter is asked for.
const QStringList &fixedTitles()
{
    static const QStringList titles{
        "Chrome", "Fade", "Instant", "Mono", "Noir", "Process", "Tonal", "Transfer",
        "Color intensifier", "Color mixing",
        "A story to tell", "Elegant touch", "Black & White tone", "Color party", "Futuristic challenge",
        "Peaceful moment", "Intense black", "Silver instant", "Color processing", "The new days",
        "From the outer space", "Suspended time", "Precious colors", "Warm memories", "Yellow sand",
        "Pure purple", "After the rain", "Soft haze", "Ultra contrast", "Touch of light", "Daydream", "Summer",
        "Underwater",
        "Letters from the future", "To black and to blue", "Sunglasses", "The dreamers", "Full light",
        "Burning red", "Soft shadows", "Old camera", "Intense black tones", "Soft Black & White", "Analog",
        "Suspended Black & White", "Silver light", "Lost & found"};
    return titles;
}

constexpr unsigned kPhotoEffects = 8;
constexpr unsigned kUnderwater = 33;
constexpr unsigned kLastItem = 47;

// Coefficients as single-precision values widened to double, in the order r, g, b, r², g²,
// b², r·g, g·b, b·r; the constant term is zero.
QVariant coefficients(std::initializer_list<float> values)
{
    std::vector<double> v;
    for (float f : values)
        v.push_back(double(f));
    // Each caller passes nine values, and this zero is the tenth, the constant that
    // CIColorCrossPolynomial expects at the end.
    v.push_back(0.0);
    return QVariant::fromValue(Vector(std::move(v)));
}

} // namespace

// The pack's k counts from 0 and items from 1, so k = 8 asks for item 9 and gets lookupBase0.png.
// The name is empty for k = 0 to 7 and for k = 32, the looks that use no image.
CCCFPFilter::CCCFPFilter()
    : LookPackFilter({QStringLiteral("CCCFPFilter"), QStringLiteral("Color Filters"), QStringLiteral("No filter"),
                      fixedTitles(), [](int k) { return imageNameForItem(unsigned(k) + 1); }})
{
}

void CCCFPFilter::registerFilter()
{
    registerPack(QStringLiteral("CCCFPFilter"), QStringLiteral("Color Filters"),
                 [] { return std::make_unique<CCCFPFilter>(); });
}

QString CCCFPFilter::imageNameForItem(unsigned item)
{
    if (item == 9 || item == 10)
        return QStringLiteral("lookupBase%1.png").arg(item - 9);
    // Item 11 gives lookup0.png and item 47 gives lookup36.png.
    if (item >= 11 && item <= kLastItem && item != kUnderwater)
        return QStringLiteral("lookup%1.png").arg(item - 11);
    return {};
}

QList<std::shared_ptr<Filter>> CCCFPFilter::ciFilterWithType(unsigned type) const
{
    // Zero must be turned away before the title is looked up, since type - 1 would wrap round to a
    // huge unsigned index.
    if (type < 1 || type > kPhotoEffects)
        return {};
    std::shared_ptr<Filter> effect = Filter::filterWithName(QStringLiteral("CIPhotoEffect") + fixedTitles()[type - 1]);
    if (!effect)
        return {};
    effect->setDefaults();
    return {effect};
}

QList<std::shared_ptr<Filter>> CCCFPFilter::ciFilterWithLookupIndex(unsigned index) const
{
    if (index == kUnderwater)
        return crossPolynomialFilter();
    const QString name = imageNameForItem(index);
    return name.isEmpty() ? QList<std::shared_ptr<Filter>>() : lookupFilterWithImageName(name);
}

QList<std::shared_ptr<Filter>> CCCFPFilter::lookupFilterWithImageName(const QString &imageName) const
{
    std::shared_ptr<Filter> cube = setupColorFilterForImageName(imageName);
    if (!cube)
        return {};
    return {cube};
}

QList<std::shared_ptr<Filter>> CCCFPFilter::crossPolynomialFilter() const
{
    std::shared_ptr<Filter> poly = Filter::filterWithName(QStringLiteral("CIColorCrossPolynomial"));
    std::shared_ptr<Filter> exposure = Filter::filterWithName(QStringLiteral("CIExposureAdjust"));
    // The look needs both filters, so it is dropped whole when either can't be made.
    if (!poly || !exposure)
        return {};
    poly->setDefaults();
    // For a white pixel each term is 1, so red becomes the sum of its coefficients, 0.4. The
    // exposure step of 1 EV then doubles that to 0.8.
    poly->setValue(QStringLiteral("inputRedCoefficients"),
                   coefficients({0.05f, -0.15f, 0.05f, -0.2f, 0.1f, 0.3f, -0.1f, 0.25f, 0.1f}));
    poly->setValue(QStringLiteral("inputGreenCoefficients"),
                   coefficients({-0.1f, -0.1f, 0.5f, 0.05f, 0.05f, 0.05f, -0.1f, 0.3f, 0.15f}));
    poly->setValue(QStringLiteral("inputBlueCoefficients"),
                   coefficients({0.0f, 0.0f, 0.5f, 0.0f, -0.15f, 0.0f, 0.0f, 0.0f, 0.2f}));
    exposure->setDefaults();
    exposure->setValue(QStringLiteral("inputEV"), 1.0);
    return {poly, exposure};
}

QList<std::shared_ptr<Filter>> CCCFPFilter::filtersForSelection(unsigned selection) const
{
    // Selection 0 also takes the first branch, where the range check in ciFilterWithType() turns
    // it into an empty list.
    return selection <= kPhotoEffects ? ciFilterWithType(selection) : ciFilterWithLookupIndex(selection);
}
