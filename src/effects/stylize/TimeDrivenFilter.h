#pragma once

#include "model/capabilities/SecondsTimedFilter.h"
#include "effects/stylize/StylizeFilter.h"

// The stylize effects that animate on the chain's time line, timed in seconds.
class TimeDrivenFilter : public StylizeFilter, public SecondsTimedFilter
{
    Q_OBJECT
protected:
    using StylizeFilter::StylizeFilter;
};
