#pragma once

#include "platform/image/Filter.h"

// PLACEHOLDER: stands in for an effect class whose subsystem has not been built yet, so
// that the chain, parameter sets and projects can already name it. It passes its input
// image through unchanged, carries the class's name, a display name and the colour-
// adjustment, video and still-image categories, and takes the input keys the preview step
// and the chain set on every effect ("inputImage", "inputOriginalImage"); any other key set on
// it (by a parameter set or a project written for the real effect) is kept as it is, so
// that nothing is lost before the effect exists. Registered with the
// class attribute "OmbrelPlaceholder" = true, so that add-effect menus can leave it out and
// a listing can tell what remains to be built. An effect's own registration, when it lands,
// takes the name instead.
class PlaceholderFilter : public Filter
{
    Q_OBJECT

public:
    PlaceholderFilter();
    ~PlaceholderFilter() override;

    // Registers `name` as a placeholder unless the name is already registered (then
    // nothing changes). The display name is made from the class name ("TiltShiftFilter" →
    // "Tilt Shift Filter").
    static void registerFilter(const QString &name);
    static QString displayNameForClassName(const QString &name);

    Image outputImage() const override;

protected:
    bool acceptsUndeclaredKey(const QString &key) const override;
};

// The class attribute that marks a placeholder registration.
inline constexpr char kOmbrelPlaceholderAttribute[] = "OmbrelPlaceholder";
