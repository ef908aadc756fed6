/*
 * Reads numbers from typed text and stored variants, and finds a mask's position in a list.
 */
#include "chain/PanelControlEdits.h"

#include <QVariantList>
#include <QVariantMap>

#include "controls/TextFieldNumberFormatter.h"

namespace PanelControlEdits {

std::optional<double> parseNumber(const QString &text)
{
    return TextFieldNumberFormatter().formatterForTextField()->numberFromString(text);
}

std::optional<double> number(const QVariant &value)
{
    bool ok = false;
    const double n = value.toDouble(&ok);
    // A QString such as "12" converts to a double too, so the type test is what keeps text out.
    if (!ok || !value.isValid() || value.typeId() == QMetaType::QString)
        return std::nullopt;
    return n;
}

qsizetype indexOfMask(const QList<MaskRecordRef> &masks, const MaskRecordRef &mask)
{
    if (!mask)
        return -1;
    const qsizetype same = masks.indexOf(mask);
    if (same >= 0)
        return same;
    // Names can repeat, so this runs only after the search by identity failed; null entries are
    // skipped.
    for (qsizetype i = 0; i < masks.size(); ++i) {
        if (masks.at(i) && masks.at(i)->pathName == mask->pathName)
            return i;
    }
    return -1;
}

} // namespace PanelControlEdits
