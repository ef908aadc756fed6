#pragma once

#include "platform/image/Filter.h"

#include <memory>

class ColorKernel;

// Cross-fades two images by a weight: "inputMix" 1 gives "inputImage0" alone, 0 gives
// "inputImage1" alone, values between blend the two in proportion (the weight is used as
// stored, not clamped). The result covers exactly the extent of "inputImage0"; the second
// image only shows inside it. Every fade-in and fade-out of an effect in the chain goes
// through it, in the preview and in the export; callers clear both images after reading
// the output, so that the filter holds no frame between uses.
//
// It has no panel and is not stored in parameter sets: its only advertised input is
// "inputMix".
class MixFilter : public Filter
{
    Q_OBJECT

public:
    MixFilter();
    ~MixFilter() override;

    // Registers "MixFilter" (display name "Mix Filter", the colour-adjustment, video and
    // still-image categories) with the filter registry; registering again changes nothing.
    static void registerFilter();

    QStringList inputKeys() const override;
    QVariantMap customAttributes() const override;
    Image outputImage() const override;

private:
    // The compiled "mix" kernel, looked up once per instance; null when the engine lacks
    // it (the output is then empty).
    std::shared_ptr<const ColorKernel> mixKernel;
};
