#pragma once

#include "platform/image/Geometry.h"

// The sizes a window previews and saves at: the limits the window gives, and those a player
// set-up chose for its medium within them, with the scaling of the preview against the saved
// picture that the effects' panels draw their handles with.
struct PreviewSizes
{
    Size maxPreviewSize{1920, 1080};
    Size maxSavingSize{7680, 4320};
    Size currentPreviewSize;
    Size currentSavingSize;
    double previewScaling = 0;
};
