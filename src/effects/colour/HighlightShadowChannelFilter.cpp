/*
 * Wraps the platform's highlight and shadow filter between two kernels: the entry kernel prepares
 * the input, the platform filter adjusts that, and the exit kernel combines the adjusted picture
 * with the original input. The constructor copies the platform filter's attributes and defaults
 * once, and outputImage makes a new platform filter on each call and passes the current values to
 * it.
 */
#include "effects/colour/HighlightShadowChannelFilter.h"

#include "effects/colour/ToneCurveClasses.h"

#include "platform/image/ColourEffectKernels.h"
#include "platform/image/FilterAttributes.h"

namespace {

// One list serves the defaults, the reported keys and the values passed on, so the three cannot
// drift apart.
const QStringList &companionKeys()
{
    static const QStringList keys{QStringLiteral("inputRadius"), QStringLiteral("inputShadowAmount"),
                                  QStringLiteral("inputHighlightAmount")};
    return keys;
}

} // namespace

HighlightShadowChannelFilter::HighlightShadowChannelFilter(const ToneCurveClass &row)
{
    setName(QString::fromLatin1(row.className));
    registerColourEffectKernels();
    m_entryKernel = KernelRegistry::colorKernelWithName(QString::fromLatin1(row.entryKernel));
    m_exitKernel = KernelRegistry::colorKernelWithName(QString::fromLatin1(row.exitKernel));
    // The platform filter's per-input dictionaries, as they stand.
    if (auto platform = Filter::filterWithName(QStringLiteral("CIHighlightShadowAdjust")))
        m_attributes = platform->customAttributes();
    // Without the platform filter the attributes are empty, so no default is set here.
    for (const QString &key : companionKeys()) {
        const QVariant def = m_attributes.value(key).toMap().value(kCIAttributeDefault);
        if (def.isValid())
            setValue(key, def);
    }
}

QVariantMap HighlightShadowChannelFilter::customAttributes() const
{
    return m_attributes;
}

QStringList HighlightShadowChannelFilter::inputKeys() const
{
    return companionKeys();
}

// If a kernel, the platform filter or a step's result is missing, the input comes back cropped to
// its own extent. A null input is returned first, before its extent is asked for.
Image HighlightShadowChannelFilter::outputImage() const
{
    const Image input = imageForKey(kCIInputImageKey);
    if (input.isNull())
        return input;
    const Rect extent = input.extent();
    if (!m_entryKernel || !m_exitKernel)
        return input.imageByCroppingToRect(extent);
    auto adjust = Filter::filterWithName(QStringLiteral("CIHighlightShadowAdjust"));
    if (!adjust)
        return input.imageByCroppingToRect(extent);
    for (const QString &key : companionKeys()) {
        const QVariant v = valueForKey(key);
        // An unset value is not passed on, so it cannot overwrite the platform filter's own
        // setting.
        if (v.isValid())
            adjust->setValue(key, v);
    }
    const Image prepared = m_entryKernel->applyWithExtent(extent, {input});
    if (prepared.isNull())
        return input.imageByCroppingToRect(extent);
    adjust->setValue(kCIInputImageKey, QVariant::fromValue(prepared));
    const Image adjusted = adjust->outputImage();
    adjust->setValue(kCIInputImageKey, QVariant());
    if (adjusted.isNull())
        return input.imageByCroppingToRect(extent);
    // The original input goes in beside the adjusted picture because the latter was made from the
    // entry kernel's output, not from the frame itself.
    const Image out = m_exitKernel->applyWithExtent(extent, {adjusted, input});
    return (out.isNull() ? input : out).imageByCroppingToRect(extent);
}
