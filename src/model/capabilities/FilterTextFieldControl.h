#pragma once

#include <QString>
#include <QVariant>

#include "model/capabilities/FilterControl.h"

// A panel text field as the parameter-set operations use it. Its identifier is the decimal
// component index (0 x, 1 y, 2 z, 3 w) for a component field of a vector input, and the
// decimal form of the not-found value for every other field.
class FilterTextFieldControl : public FilterControl
{
public:
    virtual QString identifier() const = 0;
    virtual QString stringValue() const = 0;
    virtual void setStringValue(const QString &text) = 0;
    // The field's formatter's text for a value.
    virtual QString stringForObjectValue(const QVariant &value) const = 0;
};
