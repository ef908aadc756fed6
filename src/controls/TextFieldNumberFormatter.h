#pragma once

#include <QLocale>
#include <QValidator>

#include <memory>
#include <optional>

// The check of the program's editable decimal number fields: while the user types, every
// proposed text must read as a number in the user's locale, or, where negative values are
// allowed, be the lone minus sign a negative number starts with. Anything else is refused,
// and a line edit then keeps its previous text with the caret where it was.
class TextFieldNumberFormatter : public QValidator
{
    Q_OBJECT

public:
    // Negative numbers are refused until allowed.
    explicit TextFieldNumberFormatter(QObject *parent = nullptr);
    ~TextFieldNumberFormatter() override;

    bool allowsNegativeNumbers() const { return m_allowsNegativeNumbers; }
    void setAllowsNegativeNumbers(bool allows) { m_allowsNegativeNumbers = allows; }

    // Display settings. The defaults are those every number field uses: values rounded to
    // the nearest 0.001, shown with 0 to 2 fraction digits and no grouping separator.
    double roundingIncrement() const { return m_roundingIncrement; }
    void setRoundingIncrement(double increment) { m_roundingIncrement = increment; }
    int minimumFractionDigits() const { return m_minimumFractionDigits; }
    void setMinimumFractionDigits(int digits);
    int maximumFractionDigits() const { return m_maximumFractionDigits; }
    void setMaximumFractionDigits(int digits);
    bool usesGroupingSeparator() const { return m_usesGroupingSeparator; }
    void setUsesGroupingSeparator(bool uses) { m_usesGroupingSeparator = uses; }

    // The text a field shows for `number`: rounded to the increment, then to at most the
    // maximum fraction digits, trailing zeros dropped down to the minimum. Empty for a
    // number that is not finite.
    QString stringFromNumber(double number) const;

    // A new formatter (never this one) in the same locale, rounding to 0.001 with 0 to 2
    // fraction digits and grouping on; it parses the texts proposed while typing.
    std::unique_ptr<TextFieldNumberFormatter> formatterForTextField() const;

    // The number `text` reads as in the formatter's locale (the user's unless set), or
    // nothing, the empty text included.
    std::optional<double> numberFromString(const QString &text) const;

    // Whether the edit that turns `originalString` into `partialString` stands. When it
    // does not, the proposed text and caret are put back to the original ones.
    bool isPartialStringValid(QString &partialString, int &proposedCaret, const QString &originalString,
                              int originalCaret) const;

    // Acceptable when the text stands, Invalid otherwise (a line edit then undoes the
    // keystroke and restores its caret itself).
    State validate(QString &input, int &pos) const override;

private:
    bool stands(const QString &text) const;

    bool m_allowsNegativeNumbers = false;
    double m_roundingIncrement = 0.001;
    int m_minimumFractionDigits = 0;
    int m_maximumFractionDigits = 2;
    bool m_usesGroupingSeparator = false;
};
