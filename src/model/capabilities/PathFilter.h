#pragma once

#include <QVariantMap>

// An effect that can follow a drawn path: its assigned path record (empty when none).
class PathFilter
{
public:
    virtual ~PathFilter() = default;
    virtual QVariantMap currentPath() const = 0;
    // The effect follows `path` from now on (held as given; an empty map: no path).
    virtual void setCurrentPath(const QVariantMap &path) = 0;
};
