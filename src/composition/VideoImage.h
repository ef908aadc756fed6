#pragma once

// One clip of a window's composition, as far as the document window reads it: the clip
// lasts currentDuration / scaleFactor seconds in the composition.
struct VideoImage
{
    double currentDuration = 0.0; // seconds of the clip's part on the main track
    double scaleFactor = 1.0;     // speed
    bool videoTimeIsInMinutes = false; // how the clip's item shows its times

    // Seconds the clip plays in the composition; 0 for a clip without a speed.
    double playingLength() const { return scaleFactor != 0 ? currentDuration / scaleFactor : 0.0; }
};
