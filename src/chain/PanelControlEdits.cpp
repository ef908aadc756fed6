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

} // namespace PanelControlEdits
