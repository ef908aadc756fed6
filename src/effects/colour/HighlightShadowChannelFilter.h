#pragma once

#include "platform/image/Filter.h"
#include "platform/image/Kernel.h"

struct ToneCurveClass;

// The highlight-and-shadow companion of a channel curve ("HighlightShadowRed" …, rows of
// the tone-curve classes): "CIHighlightShadowAdjust" on one channel, through the same entry
// and exit kernels as the curve, cropped to the input. Its attributes are the platform
// filter's under the companion's own names; its inputs "inputRadius", "inputShadowAmount",
// "inputHighlightAmount".
class HighlightShadowChannelFilter : public Filter {
    Q_OBJECT
public:
    explicit HighlightShadowChannelFilter(const ToneCurveClass &row);

    QVariantMap customAttributes() const override;
    QStringList inputKeys() const override;
    Image outputImage() const override;

private:
    QVariantMap m_attributes;
    std::shared_ptr<const ColorKernel> m_entryKernel, m_exitKernel;
};
