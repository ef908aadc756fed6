/*
 * Turns numbers into field text and judges typed text, both by the validator's locale. Typed text
 * comes in through validate or isPartialStringValid, which share one test, stands; that test
 * parses with a second formatter made by formatterForTextField. Display goes through
 * stringFromNumber, where the rounding increment, the digit limits and the grouping setting shape
 * the result.
 */
#include "controls/TextFieldNumberFormatter.h"

#include <algorithm>
#include <cmath>

namespace {

// More digits than a double holds are noise; the bound also keeps formatting cheap.
constexpr int kMostFractionDigits = 15;

} // namespace

TextFieldNumberFormatter::TextFieldNumberFormatter(QObject *parent)
    : QValidator(parent)
{
}

TextFieldNumberFormatter::~TextFieldNumberFormatter() = default;

void TextFieldNumberFormatter::setMinimumFractionDigits(int digits)
{
    m_minimumFractionDigits = std::clamp(digits, 0, kMostFractionDigits);
    // The limit being set wins and pulls the other along, so the minimum never exceeds the
    // maximum: from 0 and 2, a minimum of 4 makes both 4.
    m_maximumFractionDigits = std::max(m_maximumFractionDigits, m_minimumFractionDigits);
}

void TextFieldNumberFormatter::setMaximumFractionDigits(int digits)
{
    m_maximumFractionDigits = std::clamp(digits, 0, kMostFractionDigits);
    m_minimumFractionDigits = std::min(m_minimumFractionDigits, m_maximumFractionDigits);
}

QString TextFieldNumberFormatter::stringFromNumber(double number) const
{
    if (!std::isfinite(number))
        return {};
    double value = number;
    if (m_roundingIncrement > 0.0 && std::isfinite(m_roundingIncrement)) {
        // Counts whole increments: with 0.001, 1.23456 is 1235 steps and becomes 1.235.
        const double steps = std::nearbyint(value / m_roundingIncrement);
        // A huge number divided by a small increment can overflow to infinity; the number is then
        // left unrounded.
        if (std::isfinite(steps))
            value = steps * m_roundingIncrement;
    }
    QLocale displayLocale = locale();
    displayLocale.setNumberOptions(m_usesGroupingSeparator ? QLocale::DefaultNumberOptions
                                                           : QLocale::OmitGroupSeparator);
    QString text = displayLocale.toString(value, 'f', m_maximumFractionDigits);
    const QString decimalPoint = displayLocale.decimalPoint();
    const qsizetype point = text.lastIndexOf(decimalPoint);
    // Only a text with a decimal point is trimmed, so the zeros of 100 stay. With 0 to 2 digits,
    // 1.50 becomes 1.5, and 2.00 loses both zeros and then the point.
    if (point >= 0) {
        const QString zero = displayLocale.zeroDigit();
        qsizetype digits = text.size() - point - decimalPoint.size();
        while (digits > m_minimumFractionDigits && text.endsWith(zero)) {
            text.chop(zero.size());
            --digits;
        }
        if (digits == 0)
            text.chop(decimalPoint.size());
    }
    // Rounding can leave "-0", which reads oddly in a field.
    const QString negative = displayLocale.negativeSign();
    // For example, -0.004 is formatted as -0.00 and trimmed to -0, which reads as zero and so
    // loses its sign.
    if (text.startsWith(negative) && displayLocale.toDouble(text) == 0.0)
        text.remove(0, negative.size());
    return text;
}

std::unique_ptr<TextFieldNumberFormatter> TextFieldNumberFormatter::formatterForTextField() const
{
    auto parser = std::make_unique<TextFieldNumberFormatter>();
    // A new validator starts in the default locale, so this one's is handed on; otherwise the two
    // could disagree on the decimal point.
    parser->setLocale(locale());
    parser->setRoundingIncrement(0.001);
    parser->setMinimumFractionDigits(0);
    parser->setMaximumFractionDigits(2);
    parser->setUsesGroupingSeparator(true);
    return parser;
}

std::optional<double> TextFieldNumberFormatter::numberFromString(const QString &text) const
{
    bool ok = false;
    const double value = locale().toDouble(text, &ok);
    if (!ok)
        return std::nullopt;
    return value;
}

bool TextFieldNumberFormatter::stands(const QString &text) const
{
    const std::unique_ptr<TextFieldNumberFormatter> parser = formatterForTextField();
    const QString minusSign = parser->locale().negativeSign();
    const std::optional<double> number = parser->numberFromString(text);
    if (m_allowsNegativeNumbers)
        return number.has_value() || text == minusSign;
    // Fields that cannot hold negative values refuse any text that reads negative, so a
    // value can neither be begun nor turned negative with its sign.
    if (!number)
        return false;
    // Negative zero is not less than zero, so "-0" is recognised by its leading sign; left
    // standing, it could be typed on into -0.5.
    return !(*number < 0.0 || (*number == 0.0 && text.trimmed().startsWith(minusSign)));
}

bool TextFieldNumberFormatter::isPartialStringValid(QString &partialString, int &proposedCaret,
                                                    const QString &originalString, int originalCaret) const
{
    if (stands(partialString))
        return true;
    partialString = originalString;
    proposedCaret = originalCaret;
    return false;
}

QValidator::State TextFieldNumberFormatter::validate(QString &input, int &) const
{
    // Intermediate is not used: a lone minus sign, where allowed, is Acceptable, so a line edit
    // lets editing finish on it.
    return stands(input) ? Acceptable : Invalid;
}
