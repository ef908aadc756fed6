#pragma once

#include "platform/image/AffineTransform.h"
#include "platform/image/Geometry.h"

// The upright transform of a video track: its stored transform reduced to one of the four
// quarter turns, with a translation that keeps the turned picture at the origin. The
// identity stays the identity; a, b, c, d are read by sign only (a half turn gives
// (-1, 0, 0, -1, w, h), (0, 1, -1, 0) gives (0, 1, -1, 0, h, 0), (0, -1, 1, 0) gives
// (0, -1, 1, 0, 0, w)); mirrored and sheared matrices fall back to the identity.
AffineTransform orientationTransform(const AffineTransform &transform, const Size &naturalSize);
