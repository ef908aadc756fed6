#pragma once

#include "model/PathRecord.h"

// An effect that can follow a drawn path: the path record it follows (null when none).
class PathFilter
{
public:
    virtual ~PathFilter() = default;
    virtual PathRecordRef currentPath() const = 0;
    // The effect follows `path` from now on, the very record (null: no path).
    virtual void setCurrentPath(const PathRecordRef &path) = 0;
};
