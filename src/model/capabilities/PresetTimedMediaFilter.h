#pragma once

#include "platform/media/TimeRange.h"

// An effect whose medium is trimmed to a time range of its own (a second video, a music
// file). While a parameter set re-opens the medium the effect is told so, and the stored
// range is set before the well loads the file.
class PresetTimedMediaFilter
{
public:
    virtual ~PresetTimedMediaFilter() = default;
    virtual void setUpdateTimeRangeFromPreset(bool fromPreset) = 0;
    virtual void setCurrentTimeRange(const TimeRange &range) = 0;
};
