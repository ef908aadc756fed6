#pragma once

#include "platform/image/Image.h"

// The sixteen transition kinds the compositor draws itself instead of with a transition
// filter: dissolves through black or white (1, 2), zooms (3, 4), moves (5, 6), rotations
// (19, 20), cross blur (21), zoom blur (22), circle reveals (23, 24), star reveals (25, 26),
// cross pixellate (39) and cross twirl (40).
//
// Each takes the progress t (0 at the start: the outgoing image; 1 at the end: the incoming
// image, except where an operation says otherwise), the incoming image and the outgoing
// image, and returns the frame's image, not cropped to the frame unless it says so (the
// compositor renders only the frame's rectangle). E below is the outgoing image's extent; a
// missing image counts as one with an empty extent. Every filter an operation makes is its
// own and dropped at the end of the call, so the operations share nothing and may run on
// any thread. No singular transform, division by zero or NaN arises for any t in 0–1: a
// parameter that reaches 0 at an end leaves its filter out, and a scale of 0 gives an empty
// image.
class DrawnTransitions
{
public:
    using Operation = Image (*)(double t, const Image &inImage, const Image &outImage);

    // The operation of a drawn kind, null for every other kind.
    static Operation operationForKind(unsigned kind);

    // t ≤ 0.5: the outgoing image faded by 1 − 2t over opaque black on its extent; after,
    // the incoming image faded by 2t − 1 over black on the incoming extent. 0.5 is plain black.
    static Image dissolveBlackWithTime(double t, const Image &inImage, const Image &outImage);
    static Image dissolveWhiteWithTime(double t, const Image &inImage, const Image &outImage);
    // The incoming image scaled by t about E's middle, over the outgoing one; zoom out scales
    // the outgoing image by 1 − t over the incoming one.
    static Image zoomInWithTime(double t, const Image &inImage, const Image &outImage);
    static Image zoomOutWithTime(double t, const Image &inImage, const Image &outImage);
    // The incoming image slides in from the left (right) by its own width, over the outgoing.
    static Image moveRightWithTime(double t, const Image &inImage, const Image &outImage);
    static Image moveLeftWithTime(double t, const Image &inImage, const Image &outImage);
    // As the zooms, also turned counter-clockwise by (1 − t) · 60° (rotate out: 60° · t).
    static Image rotateInWithTime(double t, const Image &inImage, const Image &outImage);
    static Image rotateOutWithTime(double t, const Image &inImage, const Image &outImage);
    // The two images mixed, the edges of the mix repeated outwards, blurred (radius 20 · s,
    // s = t up to the middle and 1 − t after it) and cropped to E.
    static Image crossBlurWithTime(double t, const Image &inImage, const Image &outImage);
    // The outgoing image zoom-blurred from a centre moving from E's right edge to x = 0,
    // by 20 · t, fading out over the incoming image.
    static Image zoomBlurWithTime(double t, const Image &inImage, const Image &outImage);
    // The incoming image inside a circle about the half-size point of E that grows to
    // min(E.w, E.h) (circle out: the outgoing image inside a shrinking one), with a soft rim
    // over its outer tenth.
    static Image circleInWithTime(double t, const Image &inImage, const Image &outImage);
    static Image circleOutWithTime(double t, const Image &inImage, const Image &outImage);
    // The incoming image inside a five-pointed star about E's middle scaled by t (star out:
    // the outgoing image inside a star scaled by 1 − t); at scale 1 the outer points lie
    // min(E.w, E.h) from the middle. An outgoing image of empty extent comes back unchanged.
    static Image starInWithTime(double t, const Image &inImage, const Image &outImage);
    static Image starOutWithTime(double t, const Image &inImage, const Image &outImage);
    // The mix pixellated (scale 200 · s) or twirled (4π · s about E's half-size point, radius
    // min(E.w, E.h)), cropped to E.
    static Image crossPixellateWithTime(double t, const Image &inImage, const Image &outImage);
    static Image crossTwirlDistortionWithTime(double t, const Image &inImage, const Image &outImage);

    // The star reveals' mask for extent E and scale f: opaque white inside the star, clear
    // outside, drawn on the processor at full size and then scaled by f about its middle and
    // centred on E's middle. Its outer points lie in the directions 6, 78, 150, 222 and 294°
    // counter-clockwise from +x, its inner corners at half their distance. Null when the
    // star's bitmap would have no width or height (an empty E).
    static Image starMaskForExtent(const Rect &E, double f);
};
