#pragma once

#include "platform/image/Filter.h"

#include <memory>

class GeneralKernel;

// Lays "inputImage" over "inputBackgroundImage" with the source-over rule on premultiplied
// colour (image + background · (1 − image alpha)) through the named kernel "sourceover",
// which is compiled in, so the filter always has it. The output covers exactly the
// background's extent: where the image has no pixels the background shows through.
//
// The compositor's own filter for fitting frames and for its drawn transitions; effects
// composite with CISourceOverCompositing instead. Registered as "SourceOver" with the
// built-ins, so that a window's list of effect classes finds it already there. It offers no
// input attributes, so it has no parameter panel. A missing input gives no output.
class SourceOver : public Filter
{
    Q_OBJECT

public:
    SourceOver();
    ~SourceOver() override;

    // "SourceOver": display name "Source Over", the colour-adjustment, video and still-image
    // categories. Registering again changes nothing.
    static void registerFilter();

    QVariantMap customAttributes() const override;
    Image outputImage() const override;

private:
    std::shared_ptr<const GeneralKernel> sourceOverKernel;
};
