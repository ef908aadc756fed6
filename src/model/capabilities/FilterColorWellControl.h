#pragma once

#include <QColor>

#include "model/capabilities/FilterControl.h"

// A panel colour well as the parameter-set operations use it.
class FilterColorWellControl : public FilterControl
{
public:
    virtual QColor color() const = 0;
    virtual void setColor(const QColor &color) = 0;
};
