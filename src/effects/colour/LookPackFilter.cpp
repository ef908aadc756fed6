#include "effects/colour/LookPackFilter.h"

#include "effects/colour/BundleImages.h"
#include "effects/colour/ColourEffects.h"
#include "effects/colour/LookCube.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/image/FilterAttributes.h"

LookPackFilter::LookPackFilter(Pack pack) : m_pack(std::move(pack))
{
    setName(m_pack.className);
    declareInputs({
        FilterInput::image(kCIInputImageKey),
        FilterInput::number(QStringLiteral("inputSelectedFilter"), 0, kCIAttributeTypeCount)
            .display(QStringLiteral("Filter")),
        FilterInput::number(QStringLiteral("inputIntensity"), 1.0)
            .range(0.1, 1.0)
            .slider(0.1, 1.0)
            .identity(1.0)
            .display(QStringLiteral("Intensity")),
    });
    createMenu();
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
    m_menu << m_pack.noFilterTitle << m_pack.titles;
}

void LookPackFilter::menuWillOpen()
{
    m_presentedImage = Image();
    m_currentInFilter = unsigned(std::max(0.0, numberForKey(QStringLiteral("inputSelectedFilter"))));
}

void LookPackFilter::menuWillHighlightItem(int index)
{
    const unsigned selection = index >= 0 && index < m_menu.size() ? unsigned(index) : m_currentInFilter;
    setValue(QStringLiteral("inputSelectedFilter"), selection);
    NotificationCenter::defaultCenter().postNotificationName(QStringLiteral("popUpButtonLiveUpdate"), this);
}

void LookPackFilter::menuDidClose()
{
    m_presentedImage = Image();
    setValue(QStringLiteral("inputSelectedFilter"), m_currentInFilter);
}

std::unique_ptr<Filter> LookPackFilter::setupColorFilterForImageName(const QString &imageName) const
{
    return colorCubeWithColorLUTImageNamed(imageName, kCubeDimension,
                                           m_filterData.isEmpty() ? nullptr : &m_filterData);
}

std::unique_ptr<Filter> LookPackFilter::colorCubeWithColorLUTImageNamed(const QString &imageName, int dimension,
                                                                        const QByteArray *arrayData) const
{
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
    for (const std::shared_ptr<Filter> &filter : filters) {
        filter->setValue(kCIInputImageKey, QVariant::fromValue(look));
        look = filter->outputImage();
        filter->setValue(kCIInputImageKey, QVariant());
        if (look.isNull())
            return input;
    }
    return LookCube::blendByIntensity(look, input, numberForKey(QStringLiteral("inputIntensity"), 1.0));
}
