#pragma once

#include <memory>

#include "platform/image/Filter.h"
#include "platform/image/Kernel.h"

// A hue-band key put over a background image, through the engine's "CKHsv" kernel (a pixel
// made transparent where its hue is within half the width of the centre round the circle,
// its saturation above 0 and its value at least 1 − tolerance). Nothing offers or registers
// it: only its own filterWithName makes one. The output is the key over the background, or
// the input when no composite comes out (no background).
class ChromaKeyHSVFilter : public Filter
{
    Q_OBJECT
public:
    ChromaKeyHSVFilter();

    static std::unique_ptr<ChromaKeyHSVFilter> filterWithName(const QString &name);

    QVariantMap customAttributes() const override;
    QStringList inputKeys() const override;
    Image outputImage() const override;

private:
    KernelRef m_kernel;
};
