#pragma once

#include <QString>
#include <QVariant>

#include <optional>

#include "model/MaskRecord.h"

// What the edit actions of the panels and of the fade and trim fields share: reading typed
// numbers and finding a mask record in the window's list.
namespace PanelControlEdits {

// A typed number, read as the value fields read it; nothing for text that is no number.
std::optional<double> parseNumber(const QString &text);
// A stored number; nothing when the value is not one.
std::optional<double> number(const QVariant &value);

// The position in `masks` of the mask record `mask`: the very record where it is listed,
// else the first of the same name; -1 when none.
qsizetype indexOfMask(const QList<MaskRecordRef> &masks, const MaskRecordRef &mask);

} // namespace PanelControlEdits
