#pragma once

#include "platform/image/Filter.h"

// Two pictures side by side in the place of one: the left half of "inputImageLeft" and the
// right half of "inputImageRight", both where they stand, over opaque black, on the extent
// of the left picture. Without a left picture the right one is returned as it is; with a
// left one but no right one the output is null.
// Registered as "SplitPreview" ("Split Preview"); the preview's own split mode draws its
// double-width picture without it.
class SplitPreview : public Filter
{
    Q_OBJECT

public:
    SplitPreview();
    ~SplitPreview() override;

    // Registers "SplitPreview" with the filter registry (registering again changes nothing).
    static void registerFilter();

    QVariantMap customAttributes() const override;
    Image outputImage() const override;
};
