#pragma once

#include "platform/image/Filter.h"
#include "platform/image/Geometry.h"
#include "platform/image/Image.h"

#include <memory>

// What each of the 41 clip transition kinds draws (0 to 40; the same index serves the
// transitions between two clips and the fades of a clip). Kinds 0, 7–18 and 27–38 are
// transition filters made and set up here; 1–6, 19–26, 39 and 40 are the drawn operations of
// DrawnTransitions; above 40 nothing is drawn and the outgoing image stands.
//
// Nothing here keeps state: every call makes its own filters and images, so the compositor
// may call it from its rendering queue while the tables change elsewhere.
class ClipTransitions
{
public:
    // The highest kind that draws anything.
    static constexpr unsigned kLastKind = 40;

    // A new transition filter for a filter kind, reset to its defaults and given the kind's
    // inputs: the extent as (x, y, w, h), centres at (w/2, h/2) measured from the origin (not
    // from the extent's own origin), the kind's angle, the backside image (left unset when
    // null) and the shading image. Its image inputs and time are left unset. Null for the
    // drawn kinds and above 40.
    static std::unique_ptr<Filter> transitionForIndex(unsigned kind, const Rect &extent, const Image &backsideImage);

    // 300 × 300: white at opacity alpha0 out to radius 6, darkening to black at opacity
    // alpha1 at radius 150 about (150, 150), and black at alpha1 beyond, into the corners.
    static Image shadingImageWithAlpha0(double alpha0, double alpha1);

    // The frame of a transition at progress t (0–1): the kind's filter, with the outgoing
    // image as its image, the incoming one as its target and t as its time, every image input
    // cleared once the output is taken; or the kind's drawn operation; or, for any other
    // kind, or when neither gives an image, the outgoing image itself. A fade passes the
    // background colour's image as the outgoing (fade-in) or incoming (fade-out) image.
    static Image imageForTransition(unsigned kind, double t, const Image &incoming, const Image &outgoing);
};
