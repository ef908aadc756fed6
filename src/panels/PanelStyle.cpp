/*
 * Supplies the fixed colours of panel controls by integer code, and reads text as a whole number.
 * The colour functions keep no state and answer every code, unknown ones with a default.
 */
#include <QLocale>

#include <cmath>

#include "controls/IntegerFormatter.h"
#include "panels/PanelControlInfo.h"

namespace PanelStyle {

QColor sliderTintForColorCode(qint64 code)
{
    switch (code) {
    case 1:
        return QColor::fromRgbF(0.94f, 0.12f, 0.22f);
    case 2:
        return QColor::fromRgbF(1.0f, 0.73f, 0.15f);
    case 3:
        return QColor::fromRgbF(0.15f, 0.89f, 0.36f);
    case 4:
        return QColor::fromRgbF(0.55f, 0.58f, 0.58f);
    case 5:
        return QColor::fromRgbF(0.61f, 0.22f, 0.36f);
    case 6:
        return QColor::fromRgbF(0.02f, 0.35f, 0.81f);
    default:
        return QColor::fromRgbF(0.02f, 0.55f, 0.81f);
    }
}

// These codes are not the tint codes above: PanelLayout::headingLabelCodeForPanelCode leads from
// one numbering to the other. Panel code 1 becomes label code 2, and both tables give the same red
// there, so a colour changed in one must be changed in the other to keep them matched.
QColor labelColorForColorCode(qint64 code)
{
    switch (code) {
    case 1:
        return QColor::fromRgbF(0.02f, 0.55f, 0.81f);
    case 2:
        return QColor::fromRgbF(0.94f, 0.12f, 0.22f);
    case 3:
        return QColor::fromRgbF(0.15f, 0.89f, 0.36f);
    case 4:
        return QColor::fromRgbF(1.0f, 0.73f, 0.15f);
    case 5:
        return QColor::fromRgbF(0.55f, 0.58f, 0.58f);
    case 6:
        return QColor::fromRgbF(0.61f, 0.22f, 0.36f);
    case 7:
        return QColor::fromRgbF(0.02f, 0.35f, 0.81f);
    default:
        return QColor::fromRgbF(1.0f, 1.0f, 1.0f);
    }
}

QColor valueFieldBackground()
{
    return QColor::fromRgbF(0.18f, 0.17f, 0.18f);
}

QColor inputFieldBackground()
{
    return QColor::fromRgbF(0.19f, 0.19f, 0.19f);
}

} // namespace PanelStyle

std::optional<qint64> IntegerFormatter::numberFromString(const QString &text) const
{
    const QString trimmed = text.trimmed();
    bool ok = false;
    // Tried first because a double cannot hold every 64-bit integer: 9007199254740993 would come
    // out of the path below as 9007199254740992.
    const qint64 whole = trimmed.toLongLong(&ok);
    if (ok)
        return whole;
    // Takes fractions and exponents, with a full stop as the decimal point whatever the user's
    // locale: "2.5" gives 3, "-2.5" gives -3 and "1e3" gives 1000.
    const double value = QLocale::c().toDouble(trimmed, &ok);
    // The bound lies just under the qint64 limit of about 9.22e18, so llround below cannot
    // overflow.
    if (!ok || !std::isfinite(value) || std::fabs(value) >= 9.2e18)
        return std::nullopt;
    return qint64(std::llround(value));
}
