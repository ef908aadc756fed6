#pragma once

#include "platform/media/MediaTime.h"

// An effect that reads the frames of a video of its own; after a seek it opens a new
// reader at a position of its medium.
class VideoReaderFilter
{
public:
    virtual ~VideoReaderFilter() = default;
    virtual void createNewAssetReaderForTime(const MediaTime &position) = 0;
};
