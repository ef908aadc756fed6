#pragma once

// An effect that caches its picture between frames unless it is told that it has
// keyframes, which may change it on any frame.
class KeyframedFilter
{
public:
    virtual ~KeyframedFilter() = default;
    virtual void setFilterNeedsKeyframes(bool needsKeyframes) = 0;
};
