#pragma once

#include "platform/image/Filter.h"

#include <memory>

class ColorKernel;

// Gives a layer drawn over black a transparency of its own: black becomes transparent and
// every other colour as opaque as it is bright (the "alpha" kernel), so the layer laid over
// any frame looks as it looked over black. It is the whole of the layer effect's "Black to
// Alpha" operation. The output has the input's extent.
//
// Not offered anywhere: it has no panel, is in no parameter set, and the window does not
// register it; its one user makes it through the class. filterWithName ignores the name.
class AlphaFilter : public Filter
{
    Q_OBJECT

public:
    AlphaFilter();
    ~AlphaFilter() override;

    // A new instance, whatever the name.
    static std::unique_ptr<AlphaFilter> filterWithName(const QString &name);
    // Registers "AlphaFilter" (display name "Alpha Filter") with the filter registry. Kept
    // for completeness; nothing needs it registered.
    static void registerFilter();

    Image outputImage() const override;

private:
    // The compiled "alpha" kernel, looked up once per instance; null when the engine lacks
    // it (the output is then empty).
    std::shared_ptr<const ColorKernel> alphaKernel;
};
