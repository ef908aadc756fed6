#pragma once

#include "platform/image/Filter.h"
#include "platform/image/Kernel.h"

// The highlight-and-shadow companion of a channel curve: "CIHighlightShadowAdjust" on one
// channel, through the same entry and exit kernels as the curve, cropped to the input.
// Its attributes are the platform filter's under the companion's own names; its inputs
// "inputRadius", "inputShadowAmount", "inputHighlightAmount".
class HighlightShadowChannelFilter : public Filter {
    Q_OBJECT
public:
    QVariantMap customAttributes() const override;
    QStringList inputKeys() const override;
    Image outputImage() const override;

protected:
    HighlightShadowChannelFilter(const QString &className, const QString &entryKernel, const QString &exitKernel);
    static void registerCompanion(const QString &className, const QString &displayName,
                                  std::function<std::unique_ptr<Filter>()> constructor);

private:
    QVariantMap m_attributes;
    std::shared_ptr<const ColorKernel> m_entryKernel, m_exitKernel;
};
