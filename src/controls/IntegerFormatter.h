#pragma once

#include <QString>

#include <optional>

// The whole-number formatter of the panels: decimal, rounded to 1, no fraction digits. It
// turns a value field's identifier back into a component index.
class IntegerFormatter
{
public:
    // The whole number `text` reads as (a decimal is rounded), or none: the empty text,
    // text that is not a number and numbers outside 64 bits read as none.
    std::optional<qint64> numberFromString(const QString &text) const;
    QString stringFromNumber(qint64 number) const { return QString::number(number); }
};
