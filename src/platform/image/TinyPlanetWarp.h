#pragma once

#include "WarpSpan.h"

// The "tinyplanet" warp: a frame seen as a whole turn around the viewer (its x the angle
// around the centre, its y the height from the ground up to the sky), projected
// stereographically with the ground at the centre, so the picture closes into a little
// planet.
//
// Arguments after the input image, in this order: size (w, h) of the input frame, whose
// extent starts at the origin; zoom s; planet size p (radians); angle (degrees); fusion F.
//
// For the output pixel centre q, with c = (w/2, h/2), d = q − c:
//   a  = (1 − F)·w                 the width of one turn: a frame whose borders were
//                                  cross-faded over F·w repeats itself after a, so the
//                                  strip beyond a is not shown twice and the seam closes
//   φ  = atan2(d.x, d.y)           clockwise from straight up, in (−π, π]
//   x  = a·(1/2 + φ/2π)            the frame's middle stands upright above the centre;
//                                  the seam (x = 0 meeting x = a) points straight down
//   R  = 2π·s·min(w, h)            the radius at which the view is 90° from the ground
//                                  below (a third of the shorter side at the default 0.05)
//   α  = 2·atan(|d| / R)           stereographic: the angle from the ground point below,
//                                  0 at the centre, π at infinity
//   y  = h·α / (2·p)               the frame's rows spread over α from 0 to 2p: its middle
//                                  row, the horizon of a level shot, lies at α = p, so a
//                                  larger p gives a larger planet
// p is taken as at least 0.001 and F within 0 … 0.9. The centre reads the frame's bottom
// edge. The angle is not applied here: the effect turns the finished planet itself, and
// turning the map as well would turn it twice.
//
// The source positions reach every part of the frame and its edges: callers give the input
// clamped to its extent and, as the region of interest, the frame's extent grown by a pixel
// (the bilinear taps beyond the edges read the clamped edge pixels there).
void tinyPlanetWarp(const WarpSpan &span);
