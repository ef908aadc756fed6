#pragma once

#include "effects/stylize/StylizeFilter.h"

// Five looks composed from a short chain of built-ins with constants of their own:
// - "LineScreenFilter" ("Line Screen"): a line-screen pattern drawn on black (so it is the
//   same whatever the picture), tinted (0.26, 0.57, 0.47) and laid over the frame with a
//   20 % wash of the same colour; its width is in pixels of the frame it gets;
// - "XRays": the inverted grey picture in a colour of choice;
// - "PopArtFilter" ("Pop Art"): the frame four times at half size, each quarter in two
//   colours of its own, over black; the quarters tile the frame when its extent starts at
//   the origin;
// - "LineOverlay": the picture's edges drawn as lines over a plain colour;
// - "GaussianGradient" ("Gaussian Gradient"): a soft spot of colour, placed and sized as
//   fractions of the frame, laid over it; the spot is unbounded, so is the result.
class ComposedLookFilter : public StylizeFilter
{
    Q_OBJECT
public:
    enum class Kind { LineScreen, XRays, PopArt, LineOverlay, GaussianGradient };

    struct Member
    {
        Kind kind;
        const char *className;
        const char *displayName;
    };
    static const QList<Member> &members();
    static void registerLooks();

    explicit ComposedLookFilter(const Member &member);

    QVariantMap customAttributes() const override;
    Image outputImage() const override;

    // The colour gradient's values for its built-in on a frame of `extent`: the centre and
    // radius in pixels, the colour with the opacity as its alpha, and transparent black.
    QVariantMap gradientValues(const Rect &extent) const;

    // The line screen's built-in angle in radians for `degrees`: π − degrees × π / 180.
    static double lineScreenAngle(double degrees);

private:
    Image lineScreen(const Image &input) const;
    Image xRays(const Image &input) const;
    Image popArt(const Image &input) const;
    Image lineOverlay(const Image &input) const;
    Image gaussianGradient(const Image &input) const;

    Member m_member;
};
