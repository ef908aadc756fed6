#pragma once

#include "platform/media/MediaTime.h"

// An effect that follows the frame time. The preview and export steps tell every active
// effect of a time-driven class the composition time of the frame, in the form its class
// takes: a media time, or plain seconds. An effect overrides the form it uses.
class CurrentTimeFilter
{
public:
    virtual ~CurrentTimeFilter() = default;
    virtual void setCurrentTime(const MediaTime &time) { (void)time; }
    virtual void setCurrentTime(double seconds) { (void)seconds; }
};
