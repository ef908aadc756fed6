#pragma once

#include <QImage>

// The image well of the mask effect's panel as the effect writes to it: it shows the drawn
// mask as a preview without a file, and drops that preview when no drawn mask is in force.
// (The user's own picture comes with a file; FilterMediaWell tells the two apart.)
class MaskPreviewWell
{
public:
    virtual ~MaskPreviewWell() = default;
    // Shows `picture` with no file behind it.
    virtual void showMaskPreview(const QImage &picture) = 0;
    // Empties the well.
    virtual void clearMaskPreview() = 0;
};
