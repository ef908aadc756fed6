#pragma once

#include <QPointer>
#include <QString>
#include <QVariant>

#include <memory>

class Filter;

// What a panel keeps for each of its controls: the control's last value (kept for undo),
// the input key it edits and, weakly, the effect it edits. Applying a parameter set writes
// `objectValue`; everything else is the panel's.
//
// `objectValue` by control kind: a number for sliders, pop-up buttons (the selected
// index) and text fields; a QColor for colour wells; for the tone-curve control
// [list of five bools, list of five QPointF]; for the position pad [QPointF, MediaTime,
// MediaTime]; for the masks pop-up of a mask effect the current mask record (a MaskRecordRef,
// null when there is no mask).
struct FilterControlRecord
{
    QVariant objectValue;
    QString objectKey;
    QPointer<Filter> objectFilter;
};

using FilterControlRecordRef = std::shared_ptr<FilterControlRecord>;
