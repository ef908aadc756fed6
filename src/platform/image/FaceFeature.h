#pragma once

#include "platform/image/Geometry.h"

// One face found by a Detector: its bounds in the image's coordinates (pixels, origin
// bottom-left, y up) and, when the detector tracks, an identifier that stays the same for
// the same face from frame to frame.
struct FaceFeature
{
    Rect bounds;
    bool hasTrackingID = false;
    int trackingID = 0;
    int trackingFrameCount = 0; // frames the face has been followed, counting this one
};
