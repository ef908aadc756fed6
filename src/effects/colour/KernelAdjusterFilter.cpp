#include "effects/colour/KernelAdjusterFilter.h"

#include "effects/colour/ColourEffects.h"

#include "platform/image/ColourEffectKernels.h"
#include "platform/image/FilterAttributes.h"

KernelAdjusterFilter::KernelAdjusterFilter(const QString &className, const QString &kernelName,
                                           const QList<Input> &inputs, const QStringList &inputKeys)
    : m_inputKeys(inputKeys)
{
    setName(className);
    registerColourEffectKernels();
    m_kernel = KernelRegistry::colorKernelWithName(kernelName);
    declareInput(FilterInput::image(kCIInputImageKey));
    for (const Input &in : inputs)
        declareInput(colourEffectNumber(in.key, in.displayName, in.minimum, in.maximum, in.defaultValue)
                         .identity(in.defaultValue));
}

void KernelAdjusterFilter::registerAdjuster(const QString &className, const QString &displayName,
                                            std::function<std::unique_ptr<Filter>()> constructor)
{
    registerColourEffectClass(className, displayName, std::move(constructor));
}

double KernelAdjusterFilter::number(const char *key) const
{
    return numberForKey(QString::fromLatin1(key));
}
