#pragma once

#include "platform/image/Filter.h"

// "Chroma Key (Color)": the pixels near a key colour replaced by a background colour, through
// the engine's "GSChromaKeyFilter" kernel (nearness by Rec. 709 colour difference, the key
// colour's alpha scaling the replacement; KernelRegistry.h tells the formula). The key colour
// starts opaque green. The output keeps the input's extent.
class GSChromaKeyFilter : public Filter
{
    Q_OBJECT
public:
    GSChromaKeyFilter();

    QVariantMap customAttributes() const override;
    QStringList inputKeys() const override;
    Image outputImage() const override;
};
