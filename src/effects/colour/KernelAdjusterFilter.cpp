#include "effects/colour/KernelAdjusterFilter.h"

#include "platform/image/ColourEffectKernels.h"
#include "platform/image/FilterAttributes.h"
#include "platform/image/FilterRegistry.h"

KernelAdjusterFilter::KernelAdjusterFilter(const QString &className, const QString &kernelName,
                                           const QList<Input> &inputs, const QStringList &inputKeys)
    : m_inputKeys(inputKeys)
{
    setName(className);
    registerColourEffectKernels();
    m_kernel = KernelRegistry::colorKernelWithName(kernelName);
    declareInput(FilterInput::image(kCIInputImageKey));
    for (const Input &in : inputs)
        declareInput(FilterInput::number(QString::fromLatin1(in.key), in.defaultValue)
                         .range(in.minimum, in.maximum)
                         .slider(in.minimum, in.maximum)
                         .identity(in.defaultValue)
                         .display(QString::fromUtf8(in.displayName)));
}

void KernelAdjusterFilter::registerAdjuster(const QString &className, const QString &displayName,
                                            std::function<std::unique_ptr<Filter>()> constructor)
{
    FilterRegistry::registerFilterName(
        className, std::move(constructor),
        {{kCIAttributeFilterDisplayName, displayName},
         {kCIAttributeFilterCategories,
          QStringList{kCICategoryColorAdjustment, kCICategoryVideo, kCICategoryStillImage}}});
}

double KernelAdjusterFilter::number(const char *key) const
{
    return numberForKey(QString::fromLatin1(key));
}
