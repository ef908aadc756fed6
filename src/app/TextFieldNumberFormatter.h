#pragma once

#include <QLocale>
#include <QValidator>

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
};
