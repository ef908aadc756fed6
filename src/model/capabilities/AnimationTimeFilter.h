#pragma once

#include "platform/media/MediaTime.h"

// A time-driven effect: it animates over its chain time range, handed to it as its
// animation start and end (composition time).
class AnimationTimeFilter
{
public:
    virtual ~AnimationTimeFilter() = default;
    virtual void setAnimationStart(const MediaTime &start) = 0;
    virtual void setAnimationEnd(const MediaTime &end) = 0;
};
