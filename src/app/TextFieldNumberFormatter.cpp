/*
 * Decides at every edit whether a text may stand in a number field. Both validate and
 * isPartialStringValid ask stands, which reads the text through numberFromString.
 */
#include "app/TextFieldNumberFormatter.h"

TextFieldNumberFormatter::TextFieldNumberFormatter(QObject *parent)
    : QValidator(parent)
{
}

TextFieldNumberFormatter::~TextFieldNumberFormatter() = default;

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
    const std::optional<double> number = numberFromString(text);
    if (m_allowsNegativeNumbers)
        return number.has_value() || text == locale().negativeSign();
    // Fields that cannot hold negative values refuse any text that reads negative, so a
    // value can neither be begun nor turned negative with its sign.
    if (!number)
        return false;
    // The second test catches "-0": it reads as -0.0, which is not less than zero, so the leading
    // sign has to decide.
    return !(*number < 0.0 || (*number == 0.0 && text.trimmed().startsWith(locale().negativeSign())));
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
    // Never Intermediate: where negative numbers are allowed, even a lone minus sign counts as
    // Acceptable.
    return stands(input) ? Acceptable : Invalid;
}
