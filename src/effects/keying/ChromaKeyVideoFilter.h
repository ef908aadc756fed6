#pragma once

#include <memory>

#include "effects/layers/LayerEffect.h"

// "Chroma Key (Video)": a second video (or picture) keyed and laid over the frame. The twin
// of the animated composition on the same layer core (reading, drawing, live animation and
// paths, audio, trimming, the export's still-layer cache), without clip shapes, border,
// shadow or colour controls; instead every layer image, cached or not, goes through a fresh
// picture chroma key in its video use with this effect's five key inputs, then through the
// compositing operation chosen among items 1 to 28 of its menu. Any other item returns the
// frame.
class ChromaKeyVideoFilter : public LayerEffect
{
    Q_OBJECT

public:
    ChromaKeyVideoFilter();
    ~ChromaKeyVideoFilter() override;

    // Registers "ChromaKeyVideoFilter" (display name "Chroma Key (Video)").
    static void registerFilter();
    // A new instance, its compositing menu built, whatever the name.
    static std::unique_ptr<ChromaKeyVideoFilter> filterWithName(const QString &name);

    QStringList inputKeys() const override;
    QVariantMap customAttributes() const override;

    // "Chroma Key Video Filter": the 29 compositing items.
    void createMenu() override;

protected:
    Image colourStep(const Image &layer) const override;
    Image compositeLayer(quint64 index, const Image &layer, const Image &frame) const override;
};
