#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

#include <optional>

#include "chain/FilterPanelRecord.h"

class PanelRecordSource;

// The action through which an edit of a panel control is replayed by undo and redo.
enum class PanelControlAction : int {
    None,
    Slider,
    ColorWell,
    VectorField,
    PopUp,
    ToneCurve,
    PositionPad,
    FadeField,
    TrimField,
};

// What the edit actions of the panels and of the fade and trim fields share: finding a
// control's records, the control undo record {"object": the control, "value": the value
// to put back}, and reading typed numbers.
namespace PanelControlEdits {

struct Resolved
{
    FilterPanelRecordRef panel;     // the record of the control's panel view
    FilterControlRecordRef record;  // the control's own record; null when it has none
};

// The records of a control, a direct child of its panel view.
Resolved resolve(const PanelRecordSource &records, const QObject *control);

QVariantMap undoRecord(QObject *control, const QVariant &value);
// The control a record names; null when it names none (or one that has gone).
QObject *recordControl(const QVariantMap &record);

// A typed number, read as the value fields read it; nothing for text that is no number.
std::optional<double> parseNumber(const QString &text);
// A stored number; nothing when the value is not one.
std::optional<double> number(const QVariant &value);

// The position in `masks` of the mask record `mask`: the same record where there is one,
// else the first of the same name; -1 when none.
qsizetype indexOfMask(const QVariantList &masks, const QVariantMap &mask);

// The action that replays edits of `control` (by its kind; text fields by their key).
PanelControlAction actionForControl(const PanelRecordSource &records, const QObject *control);

} // namespace PanelControlEdits
