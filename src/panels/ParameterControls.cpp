/*
 * Brings a control into line with its record or with the values in `shown`. controlFollowsRecord
 * finds the kind of control by casting and takes a single branch, with helpers for masks menus and
 * tone curves; a control of no known kind is left alone. Sliders, ordinary pop-ups and colour
 * wells write their resulting value back, so the record agrees with what the control reports. With
 * isSaving set those kinds, masks menus and text fields are skipped, while tone curves and
 * position pads still take their values and only miss the repaint.
 */
#include "panels/ParameterControls.h"

#include <QColor>
#include <QPointF>
#include <QTimer>
#include <QVariantList>

#include <algorithm>

#include "controls/MousePositionView.h"
#include "controls/ToneCurveView.h"
#include "model/FilterControlRecord.h"
#include "model/capabilities/FilterColorWellControl.h"
#include "model/capabilities/FilterPopUpControl.h"
#include "model/capabilities/FilterSliderControl.h"
#include "model/capabilities/FilterTextFieldControl.h"

namespace parametercontrols {

void followMasksMenu(QObject *control, FilterPopUpControl *popUp, const PanelSync::Shown &shown)
{
    if (shown.isSaving)
        return;
    // Zero and negative values both select the first item.
    if (shown.maskItem <= 0) {
        popUp->selectItemAtIndex(0);
        return;
    }
    if (!shown.selectMaskLater) {
        popUp->selectItemAtIndex(shown.maskItem);
        return;
    }
    // A pasted or preset set: the menu was just rebuilt, so the item is chosen by its
    // title once the event loop has run.
    QObject *target = control;
    // Copied because the timer fires after this call has returned, when `shown` may no longer
    // exist.
    const QString maskName = shown.maskName;
    // The control is also the timer's context object, so the lambda does not run if the control is
    // deleted first.
    QTimer::singleShot(0, target, [target, maskName] {
        auto *later = dynamic_cast<FilterPopUpControl *>(target);
        // The first item with the title is taken. If none has it, the selection stays as it is.
        for (int k = 0; later && k < later->numberOfItems(); ++k) {
            if (later->itemTitleAtIndex(k) == maskName) {
                later->selectItemAtIndex(k);
                break;
            }
        }
    });
}

// The tone curve's record: [move flags, points].
void followToneCurve(ToneCurveView *curve, const FilterControlRecord &record, bool isSaving)
{
    // value(0) and value(1) give an invalid QVariant when the list is too short or the record
    // holds no list, so the curve gets empty lists instead of an out-of-range read.
    const QVariantList stored = record.objectValue.toList();
    QList<bool> moves;
    QList<QPointF> points;
    for (const QVariant &m : stored.value(0).toList())
        moves.append(m.toBool());
    for (const QVariant &point : stored.value(1).toList())
        points.append(point.toPointF());
    curve->setMoves(moves);
    curve->setPercentPoints(points);
    if (!isSaving)
        curve->update();
}

} // namespace parametercontrols

void ParameterControls::controlFollowsRecord(QObject *control, FilterControlRecord &record, const Shown &shown)
{
    using namespace parametercontrols;
    // The first cast that succeeds decides, so the order of the branches matters for a control
    // that offers more than one of these interfaces.
    if (auto *slider = dynamic_cast<FilterSliderControl *>(control)) {
        if (shown.isSaving || !shown.number)
            return;
        slider->setFloatValue(float(*shown.number));
        // Read back from the slider, so the record gets its value at float precision: a slider
        // that keeps 0.1 as given returns about 0.1000000015.
        record.objectValue = double(slider->floatValue());
        slider->setNeedsDisplay();
    } else if (auto *popUp = dynamic_cast<FilterPopUpControl *>(control); popUp && shown.masksMenu) {
        // A masks menu follows `shown` alone; the record is neither read nor written.
        followMasksMenu(control, popUp, shown);
    } else if (popUp) {
        if (shown.isSaving)
            return;
        popUp->selectItemAtIndex(int(record.objectValue.toLongLong()));
        // A negative index is stored as 0, so the record always names an item position.
        record.objectValue = qint64(std::max(0, popUp->indexOfSelectedItem()));
    } else if (auto *well = dynamic_cast<FilterColorWellControl *>(control)) {
        if (shown.isSaving)
            return;
        well->setColor(record.objectValue.value<QColor>());
        // toRgb() keeps the record's colour in RGB, whatever colour model the well returns.
        record.objectValue = well->color().toRgb();
        well->setNeedsDisplay();
    } else if (auto *field = dynamic_cast<FilterTextFieldControl *>(control)) {
        if (shown.isSaving || !shown.number)
            return;
        // Only the text is formatted. The record is not written back, so digits the field does not
        // show are not lost from it.
        field->setStringValue(field->stringForObjectValue(*shown.number));
        field->setNeedsDisplay();
    } else if (auto *curve = qobject_cast<ToneCurveView *>(control)) {
        followToneCurve(curve, record, shown.isSaving);
    } else if (auto *pad = qobject_cast<MousePositionView *>(control)) {
        // The point is the first entry of the record's list; an empty list puts the pad at (0, 0).
        pad->setMousePoint(record.objectValue.toList().value(0).toPointF());
        if (!shown.isSaving)
            pad->update();
    }
}
