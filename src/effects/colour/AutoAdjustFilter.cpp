/*
 * Asks the platform once for a set of adjustment filters and runs each frame through them in turn,
 * every output feeding the next filter. An empty proposal is not kept.
 */
#include "effects/colour/AutoAdjustFilter.h"

#include "platform/image/FilterAttributes.h"

AutoAdjustFilter::AutoAdjustFilter() : BuiltinWrapperFilter(QStringLiteral("AutoAdjustFilter"), {}) {}

void AutoAdjustFilter::registerFilter()
{
    registerWrapper(QStringLiteral("AutoAdjustFilter"), QStringLiteral("Auto-Adjust"),
                    [] { return std::make_unique<AutoAdjustFilter>(); });
}

Image AutoAdjustFilter::outputImage() const
{
    const Image in = input();
    if (in.isNull())
        return in;
    if (m_autoAdjustFilters.isEmpty()) {
        const auto proposed = in.autoAdjustmentFilters(
            {{QStringLiteral("kCIImageAutoAdjustEnhance"), true}, {QStringLiteral("kCIImageAutoAdjustRedEye"), false}});
        if (proposed.isEmpty())
            return in; // asked again on the next frame
        m_autoAdjustFilters = proposed;
    }
    Image current = in;
    for (const std::shared_ptr<Filter> &filter : m_autoAdjustFilters) {
        filter->setValue(kCIInputImageKey, QVariant::fromValue(current));
        const Image out = filter->outputImage();
        // Clears the input so that the kept filter does not hold on to the frame between calls.
        filter->setValue(kCIInputImageKey, QVariant());
        // A filter without a result is skipped, and the chain goes on with the picture before it.
        if (!out.isNull())
            current = out;
    }
    return current;
}
