#pragma once

#include "effects/layers/LayerEffect.h"

// "Animated Composition": a picture or a second video laid over the frame as a layer,
// clipped to a shape with a border and a shadow, animated in, live and out or along a drawn
// path, its colours adjusted (saturation, brightness and contrast, only when one of them is
// not neutral) and blended over the frame with one of the compositing operations, or made
// transparent where it is black ("Black to Alpha", item 29). Its 28 inputs fall into the
// groups "Appearance", "Clip" and "Animation"; the start, live, end and clip choices and
// the compositing index are inputs of their own, set by the panel's pop-ups.
class AnimationFilter : public LayerEffect
{
    Q_OBJECT

public:
    AnimationFilter();
    ~AnimationFilter() override;

    // Registers "AnimationFilter" (display name "Animated Composition").
    static void registerFilter();
    // A new instance, its compositing menu built, whatever the name.
    static std::unique_ptr<AnimationFilter> filterWithName(const QString &name);

    QStringList inputKeys() const override;
    QVariantMap customAttributes() const override;

    // "Animation Filter": the compositing operations and "Black to Alpha".
    void createMenu() override;
    // "Clip Animation Filter": "Rectangle" … "Star".
    void createClipMenu();
    const QStringList &clipMenu() const { return m_clipMenu; }
    static const QStringList &clipMenuTitles();

    // The compositing index of "Black to Alpha".
    static constexpr quint64 blackToAlpha = 29;

protected:
    // The same effect drawn as `variant` says (the second-video key draws no shadow, clip
    // or border).
    explicit AnimationFilter(const Variant &variant);

    Image colourStep(const Image &layer) const override;
    Image compositeLayer(quint64 index, const Image &layer, const Image &frame) const override;
    bool laysLayerAsItIs(quint64 index) const override;

private:
    QStringList m_clipMenu;
};
