#pragma once

#include "model/capabilities/PanelEffectHooks.h"
#include "platform/image/Filter.h"

// "Spot Light": the built-in spot light laid over opaque black, so what it leaves
// transparent shows black. It publishes the built-in's inputs and attributes as they are,
// under its own name. The light and its target are points whose x and y are pixels of the
// frame the effect renders for: the panel places them for the full-size frame and brings
// them down to the preview's scale, and an export scales them up for its frame and back
// afterwards; z, the height, is never scaled. Main thread only.
class SpotLight : public Filter, public FrameSizeInputFilter
{
    Q_OBJECT
public:
    SpotLight();
    static void registerFilter();

    QStringList inputKeys() const override;
    QVariantMap customAttributes() const override;
    Image outputImage() const override;

    // The light above the frame's upper-right corner (w, h), aimed at its centre; each
    // point keeps its height.
    void setupInputForSize(const Size &size) override;
    // x and y of the light and of its target multiplied by `factor`.
    void updateInputForScaling(double factor) override;
};
