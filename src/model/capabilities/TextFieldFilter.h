#pragma once

class QObject;

// An effect that renders the text of a field of its panel; the field implements
// FilterTextFieldControl (null when the panel has none).
class TextFieldFilter
{
public:
    virtual ~TextFieldFilter() = default;
    virtual QObject *textField() const = 0;
};
