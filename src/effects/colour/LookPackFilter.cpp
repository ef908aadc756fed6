/*
 * Applies the look selected by number to the input image and blends the result with the original
 * by intensity. outputImage compares the selection with the last one, drops the cached cube when
 * it changed, and asks filtersForSelection for the filters to run. That path maps the selection to
 * an image name and reuses the cached cube or decodes the image into a new one. The menu methods
 * change the same selection value, so highlighting an item alters what the next outputImage call
 * returns. When a look can't be built, the input comes back unchanged.
 */
#include "effects/colour/LookPackFilter.h"

#include "effects/colour/BundleImages.h"
#include "effects/colour/ColourEffects.h"
#include "effects/colour/LookCube.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/image/FilterAttributes.h"

LookPackFilter::LookPackFilter(Pack pack) : m_pack(std::move(pack))
{
    // Reads m_pack rather than the parameter, which has been moved from by now.
    setName(m_pack.className);
    declareInputs({
        FilterInput::image(kCIInputImageKey),
        FilterInput::number(QStringLiteral("inputSelectedFilter"), 0, kCIAttributeTypeCount)
            .display(QStringLiteral("Filter")),
        colourEffectIntensity(),
    });
    createMenu();
}

namespace lookpackfilter {

// A pack whose looks are all bundle images: "<titleFormat>" with k from 0 for look k, and
// the look's image name.
struct NumberedPack
{
    const char *className;
    const char *displayName;
    const char *titleFormat;
    int count;
    // A plain function pointer, which the lambdas in the table convert to because they capture
    // nothing.
    QString (*imageName)(int look);
};

// count must agree with the images that exist: looks run from 0 to count - 1, so the 45 of
// "BWFilter" end at bw44.png, with bw40.jpg the last JPEG.
const NumberedPack kNumberedPacks[] = {
    // A grid of temperature, tint and saturation.
    {"CCFilter", "Color Variations", "Color Variation %1", 59,
     [](int k) { return QStringLiteral("flk%1.jpg").arg(k); }},
    // Cross-processing, bleach bypass and duotones.
    {"CCPKGFilter", "Color Effects", "Color Effect %1", 36, [](int k) { return QStringLiteral("obf%1.jpg").arg(k); }},
    // Golden hour, moonlight, high and low key.
    {"CCCMBFilter", "Light Filters", "Light Filter %1", 56, [](int k) { return QStringLiteral("aef%1.jpg").arg(k); }},
    // Channel mixes and toners; the last four are PNG images.
    {"BWFilter", "Black & White Filters", "Black & White %1", 45,
     [](int k) { return QString::fromLatin1(k <= 40 ? "bw%1.jpg" : "bw%1.png").arg(k); }},
    // The program's own cinematic signatures.
    {"OBFilter", "Ombrel Effects", "Ombrel Effect %1", 74, [](int k) { return QStringLiteral("ob%1.png").arg(k); }},
    // Film stocks and warming and cooling camera filters.
    {"CCNWFilter", "Camera Filters", "Camera Filter %1", 84, [](int k) { return QStringLiteral("l%1.jpg").arg(k); }},
};

} // namespace lookpackfilter

void LookPackFilter::registerPacks()
{
    for (const lookpackfilter::NumberedPack &row : lookpackfilter::kNumberedPacks) {
        const QString className = QString::fromLatin1(row.className);
        // The lambda keeps its own copy of the class name, as it may be called after this loop has
        // ended, and looks up the table row afresh each time.
        registerPack(className, QString::fromUtf8(row.displayName), [className] { return packWithClassName(className); });
    }
}

std::unique_ptr<LookPackFilter> LookPackFilter::packWithClassName(const QString &className)
{
    for (const lookpackfilter::NumberedPack &row : lookpackfilter::kNumberedPacks) {
        // The menu takes its length from the titles, so a count of 59 gives titles 0 to 58 and
        // selections 1 to 59.
        if (className == QLatin1String(row.className))
            return std::make_unique<LookPackFilter>(Pack{className, QString::fromUtf8(row.displayName),
                                                         QStringLiteral("No Filter"),
                                                         numberedTitles(QString::fromUtf8(row.titleFormat), row.count),
                                                         row.imageName});
    }
    return nullptr;
}

QStringList LookPackFilter::numberedTitles(const QString &format, int count)
{
    QStringList titles;
    for (int k = 0; k < count; ++k)
        titles << format.arg(k);
    return titles;
}

void LookPackFilter::registerPack(const QString &className, const QString &displayName,
                                  std::function<std::unique_ptr<Filter>()> constructor)
{
    registerColourEffectClass(className, displayName, std::move(constructor));
}

void LookPackFilter::createMenu()
{
    if (!m_menu.isEmpty())
        return;
    // Putting the no-filter title first makes an item's index equal its selection value: 0 is none
    // and item k + 1 is look k.
    m_menu << m_pack.noFilterTitle << m_pack.titles;
}

void LookPackFilter::menuWillOpen()
{
    m_presentedImage = Image();
    // Remembers the selection to return to after previewing. Negative values are raised to 0
    // first, since converting them to unsigned is undefined.
    m_currentInFilter = unsigned(std::max(0.0, numberForKey(QStringLiteral("inputSelectedFilter"))));
}

void LookPackFilter::menuWillHighlightItem(int index)
{
    // Any index outside the menu, such as −1, previews the selection saved by menuWillOpen, so
    // leaving the items undoes the preview.
    const unsigned selection = index >= 0 && index < m_menu.size() ? unsigned(index) : m_currentInFilter;
    setValue(QStringLiteral("inputSelectedFilter"), selection);
    NotificationCenter::defaultCenter().postNotificationName(QStringLiteral("popUpButtonLiveUpdate"), this);
}

void LookPackFilter::menuDidClose()
{
    m_presentedImage = Image();
    // Ends the preview by writing the saved selection back. A choice set while the menu was open
    // is overwritten here unless m_currentInFilter was changed too.
    setValue(QStringLiteral("inputSelectedFilter"), m_currentInFilter);
}

std::unique_ptr<Filter> LookPackFilter::setupColorFilterForImageName(const QString &imageName) const
{
    // The cache doesn't record which image it came from, so m_filterData must be emptied before
    // another image name is passed; outputImage does this when the selection changes.
    return colorCubeWithColorLUTImageNamed(imageName, kCubeDimension,
                                           m_filterData.isEmpty() ? nullptr : &m_filterData);
}

std::unique_ptr<Filter> LookPackFilter::colorCubeWithColorLUTImageNamed(const QString &imageName, int dimension,
                                                                        const QByteArray *arrayData) const
{
    // Only the presence of arrayData matters here; the cube itself is read from m_filterData in
    // either case.
    if (!arrayData) {
        const QImage image = BundleImages::imageNamed(imageName);
        const QByteArray cube = LookCube::cubeFromImage(image, dimension);
        if (cube.isEmpty())
            return nullptr; // nothing cached: the next frame tries again
        m_filterData = cube;
        // Only the cube stays in memory.
        BundleImages::removeImageNamed(imageName);
    }
    return LookCube::colorCubeFilter(m_filterData, dimension);
}

QList<std::shared_ptr<Filter>> LookPackFilter::filtersForSelection(unsigned selection) const
{
    // Selections count from 1 and looks from 0: with 59 looks, selection 59 is look 58 and 60
    // yields no filter.
    if (selection == 0 || selection > unsigned(lookCount()) || !m_pack.imageName)
        return {};
    std::shared_ptr<Filter> cube = setupColorFilterForImageName(m_pack.imageName(int(selection) - 1));
    if (!cube)
        return {};
    return {cube};
}

Image LookPackFilter::outputImage() const
{
    const Image input = imageForKey(kCIInputImageKey);
    const double raw = numberForKey(QStringLiteral("inputSelectedFilter"));
    // A negative or absurd selection is no look at all.
    const unsigned selection = raw >= 0 && raw < 1e9 ? unsigned(raw) : 0;
    // Done before the check for a null input, so the cube of a previous look is never kept under
    // the new selection number.
    if (selection != m_lastSelectedFilter) {
        m_filterData = QByteArray();
        m_lastSelectedFilter = selection;
    }
    if (input.isNull())
        return input;
    const QList<std::shared_ptr<Filter>> filters = filtersForSelection(selection);
    if (filters.isEmpty())
        return input;
    Image look = input;
    // Each filter takes the previous one's output, so an override may return a chain. If one step
    // gives nothing, the untouched input is returned rather than a half-applied look.
    for (const std::shared_ptr<Filter> &filter : filters) {
        filter->setValue(kCIInputImageKey, QVariant::fromValue(look));
        look = filter->outputImage();
        // Clears the input so the filter doesn't go on holding the frame.
        filter->setValue(kCIInputImageKey, QVariant());
        if (look.isNull())
            return input;
    }
    return LookCube::blendByIntensity(look, input, numberOrDefault(QStringLiteral("inputIntensity")));
}
