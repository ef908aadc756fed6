#pragma once

#include "platform/image/Geometry.h"

// The sizes a player set-up found for its medium: its video track's at the preview size, and
// the video composition's render size (what the export saves at).
struct MediumSizes
{
    Size track{};
    Size render{};
};
