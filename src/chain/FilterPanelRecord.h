#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>
#include <limits>
#include <memory>
#include <utility>

#include "model/FilterControlRecord.h"
#include "model/FilterEntry.h"

class ParameterEdit;

// One panel laid out before a panel in the filter column, as it stood when the row was
// written: taking a panel out of the column writes a row for each panel above it, and
// putting it back reads them to find its place. (Rows written for every panel as it was
// built, and rewritten for all at each move, made a column of 5,000 panels hold 12.5
// million rows.)
struct FilterPanelViewRow
{
    QPointer<QWidget> viewObject;
    QRect viewFrame;
    qsizetype viewIndex = 0;
};

// A control of a panel whose controls are still to be made, as the parameter-set operations
// see it until then: the record the control will have, what the control will be and the
// identifier it will write with its value.
struct FilterControlToCome
{
    enum class Kind { Slider, ColorWell, VectorField, FadeField };
    Kind kind = Kind::Slider;
    FilterControlRecordRef record;
    // A vector component's index; the largest integer (none) for any other control.
    qint64 identifier = std::numeric_limits<qint64>::max();
    // A slider's range, which keeps the value it is given, and whether it turns (an angle).
    float minimum = 0, maximum = 0;
    bool circular = false;
};

// The chain store's record of one effect panel: its filter entries (one, or a companion's
// entry followed by its main effect's) and its controls, each with its control record, in
// the order the panel made them, and the edits that bind them to their parameters. The
// controls are held weakly; the panel owns them.
//
// A control's kind is told by what it is: a ToneCurveView, a MousePositionView, or a
// control implementing FilterSliderControl, FilterPopUpControl, FilterColorWellControl or
// FilterTextFieldControl. Any other control (check boxes, media wells) is left alone by
// the parameter-set operations.
struct FilterPanelRecord
{
    QList<FilterEntryRef> filters;
    QList<std::pair<QPointer<QObject>, FilterControlRecordRef>> objects;
    // The panels that were above this one in the column, in column order, when it last left
    // the column; empty before it ever has.
    QList<FilterPanelViewRow> views;
    // Each value field with the slider it is bound to.
    QList<std::pair<QPointer<QObject>, QPointer<QObject>>> bindings;
    // The controls' bindings to their effect and key (see ChainEditor::bindPanelControls);
    // the panel's record owns them.
    QList<std::shared_ptr<ParameterEdit>> edits;

    // A panel built in two steps (the generic panels of a project or set being opened, whose
    // thousands of controls would take seconds to make): until it is first painted or its
    // controls are first needed, `objects`, `bindings` and `edits` are empty,
    // `controlsToCome` lists the records of its controls in the order `objects` will hold
    // them, and `makeControls` makes the controls (which then show their records) and binds
    // them.
    QList<FilterControlToCome> controlsToCome;
    std::function<void()> makeControls;

    bool controlsMade() const { return !makeControls; }
    // Makes the controls when they are still to come; nothing otherwise.
    void completeControls()
    {
        if (!makeControls)
            return;
        const std::function<void()> make = std::move(makeControls);
        makeControls = nullptr;
        make();
    }
};

using FilterPanelRecordRef = std::shared_ptr<FilterPanelRecord>;
