/*
 * Reads the thumbnail from the preset file at each call.
 */
#include "store/PresetImage.h"

#include "store/PresetsViewController.h"

QImage PresetImage::imageRepresentation() const
{
    return PresetsViewController::presetThumbnailOfFile(presetURL.toLocalFile());
}
