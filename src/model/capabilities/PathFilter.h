#pragma once

#include <QVariantMap>

// An effect that can follow a drawn path: its assigned path record (empty when none).
class PathFilter
{
public:
    virtual ~PathFilter() = default;
    virtual QVariantMap currentPath() const = 0;
};
