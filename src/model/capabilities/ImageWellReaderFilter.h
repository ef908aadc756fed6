#pragma once

#include "platform/image/Geometry.h"

// An effect that takes the picture of its panel's image well when the well's picture
// changes: the compositing effect its blend image, the 3D-object effect its scene (sized
// for the preview), the blend and mask effects their mask. The controller chooses the
// operation by the effect's class; each does nothing unless the effect overrides it.
class ImageWellReaderFilter
{
public:
    virtual ~ImageWellReaderFilter() = default;
    virtual void updateInputBlendImageFromImageView() {}
    virtual void updateCurrentSceneFromImageViewWithSize(const Size &previewSize) { (void)previewSize; }
    virtual void updateInputMaskImageFromImageView() {}
};

// The media view of a video-carrying effect's panel (it holds a picture or a video, see
// FilterMediaWell::mediaType), as opposed to the image well of the other media effects.
class MediaViewWell
{
public:
    virtual ~MediaViewWell() = default;
};
