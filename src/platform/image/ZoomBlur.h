#pragma once

#include "platform/image/Image.h"
#include "platform/image/Vector.h"

// The picture smeared towards `centre` (away from it for a negative amount) as the zoom blur
// filter smears it with that inputAmount, its opacity times `opacity` (0 … 1): the fade is
// worked into the blur's last step rather than taken as a pass of its own after it.
Image zoomBlurred(const Image &in, const Vector &centre, double amount, double opacity);
