#include "chain/PanelControlEdits.h"

#include <QWidget>

#include "chain/PanelRecordSource.h"

#include "controls/MousePositionView.h"
#include "controls/TextFieldNumberFormatter.h"
#include "controls/ToneCurveView.h"
#include "model/capabilities/FilterColorWellControl.h"
#include "model/capabilities/FilterPopUpControl.h"
#include "model/capabilities/FilterSliderControl.h"
#include "model/capabilities/FilterTextFieldControl.h"

namespace PanelControlEdits {

Resolved resolve(const PanelRecordSource &records, const QObject *control)
{
    Resolved resolved;
    const auto *widget = qobject_cast<const QWidget *>(control);
    if (!widget)
        return resolved;
    resolved.panel = records.panelRecordForView(widget->parentWidget());
    if (!resolved.panel)
        return resolved;
    for (const auto &[object, record] : resolved.panel->objects) {
        if (object.data() == control) {
            resolved.record = record;
            break;
        }
    }
    return resolved;
}

QVariantMap undoRecord(QObject *control, const QVariant &value)
{
    return {{QStringLiteral("object"), QVariant::fromValue<QObject *>(control)}, {QStringLiteral("value"), value}};
}

QObject *recordControl(const QVariantMap &record)
{
    return record.value(QStringLiteral("object")).value<QObject *>();
}

std::optional<double> parseNumber(const QString &text)
{
    return TextFieldNumberFormatter().formatterForTextField()->numberFromString(text);
}

std::optional<double> number(const QVariant &value)
{
    bool ok = false;
    const double n = value.toDouble(&ok);
    if (!ok || !value.isValid() || value.typeId() == QMetaType::QString)
        return std::nullopt;
    return n;
}

qsizetype indexOfMask(const QVariantList &masks, const QVariantMap &mask)
{
    if (mask.isEmpty())
        return -1;
    for (qsizetype i = 0; i < masks.size(); ++i) {
        if (masks.at(i).toMap() == mask)
            return i;
    }
    const QVariant name = mask.value(QStringLiteral("pathName"));
    for (qsizetype i = 0; i < masks.size(); ++i) {
        if (masks.at(i).toMap().value(QStringLiteral("pathName")) == name)
            return i;
    }
    return -1;
}

PanelControlAction actionForControl(const PanelRecordSource &records, const QObject *control)
{
    if (qobject_cast<const ToneCurveView *>(control))
        return PanelControlAction::ToneCurve;
    if (qobject_cast<const MousePositionView *>(control))
        return PanelControlAction::PositionPad;
    if (dynamic_cast<const FilterSliderControl *>(control))
        return PanelControlAction::Slider;
    if (dynamic_cast<const FilterPopUpControl *>(control))
        return PanelControlAction::PopUp;
    if (dynamic_cast<const FilterColorWellControl *>(control))
        return PanelControlAction::ColorWell;
    if (dynamic_cast<const FilterTextFieldControl *>(control)) {
        const Resolved resolved = resolve(records, control);
        const QString key = resolved.record ? resolved.record->objectKey : QString();
        if (key == QLatin1String("filterTransitionTimeStart") || key == QLatin1String("filterTransitionTimeEnd"))
            return PanelControlAction::FadeField;
        if (key == QLatin1String("trimStart") || key == QLatin1String("trimEnd"))
            return PanelControlAction::TrimField;
        return PanelControlAction::VectorField;
    }
    return PanelControlAction::None;
}

} // namespace PanelControlEdits
