/*
 * Checks which edits a number field accepts, at two levels. A table calls the formatter's
 * partial-string check directly with a proposed and an original text, while the typing tests
 * attach the formatter to a QLineEdit as its validator and send key events. Table and typing cases
 * choose between a dot and a comma decimal locale, and each test body installs its locale before
 * building the formatter.
 */
#include <QLineEdit>
#include <QLocale>
#include <QTest>
#include <gtest/gtest.h>

#include "app/TextFieldNumberFormatter.h"

namespace {

// Runs a test body under a default locale and puts the previous one back.
class LocaleScope
{
public:
    // m_previous is default-constructed before this body runs, so it holds the default locale from
    // before the change. Saving it after setDefault would make the destructor restore the wrong
    // one.
    explicit LocaleScope(const QLocale &locale) { QLocale::setDefault(locale); }
    ~LocaleScope() { QLocale::setDefault(m_previous); }

private:
    QLocale m_previous;
};

const QLocale dotLocale(QLocale::English, QLocale::UnitedStates);
const QLocale commaLocale(QLocale::German, QLocale::Germany);

struct EditCase
{
    // Becomes the test name suffix, so GoogleTest needs it unique and made of letters, digits or
    // underscores.
    const char *name;
    bool comma;
    bool negatives;
    const char *original;
    const char *proposed;
    // True if the proposed text must be kept unchanged; false if text and caret must both return
    // to the original.
    bool stands;
};

class FormatterTable : public ::testing::TestWithParam<EditCase>
{
};

TEST_P(FormatterTable, EditStandsOnlyWhenTheTextReadsAsANumber)
{
    const EditCase &c = GetParam();
    LocaleScope scope(c.comma ? commaLocale : dotLocale);
    TextFieldNumberFormatter formatter;
    formatter.setAllowsNegativeNumbers(c.negatives);

    // Text and caret are mutable because a refused edit is undone through them. For "1a2" over
    // "12", the caret goes in as 3 and must come back as 1, with the text "12".
    QString proposed = QString::fromUtf8(c.proposed);
    int caret = int(proposed.size());
    const QString original = QString::fromUtf8(c.original);
    const int originalCaret = 1;
    EXPECT_EQ(formatter.isPartialStringValid(proposed, caret, original, originalCaret), c.stands);
    if (c.stands) {
        EXPECT_EQ(proposed, QString::fromUtf8(c.proposed));
    } else {
        EXPECT_EQ(proposed, original);
        EXPECT_EQ(caret, originalCaret);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FormatterTable,
    ::testing::Values(EditCase{"LoneMinusWithNegatives", false, true, "", "-", true},
                      EditCase{"LoneMinusWithoutNegatives", false, false, "", "-", false},
                      EditCase{"DigitAfterMinus", false, true, "-", "-5", true},
                      EditCase{"NegativeWithoutNegatives", false, false, "5", "-5", false},
                      EditCase{"NegativeZeroWithoutNegatives", false, false, "0", "-0", false},
                      EditCase{"DeletingTheLastCharacter", false, true, "5", "", false},
                      EditCase{"Letter", false, true, "12", "1a2", false},
                      EditCase{"CommaInDotLocale", false, true, "12", "12,5,", false},
                      EditCase{"TwoSeparators", false, true, "12.5", "12.5.", false},
                      EditCase{"DotLocaleHalf", false, false, "12", "12.5", true},
                      EditCase{"CommaLocaleHalf", true, false, "12", "12,5", true},
                      EditCase{"CommaLocaleMinus", true, true, "", "-", true}),
    [](const auto &info) { return std::string(info.param.name); });

struct TypingCase
{
    const char *name;
    bool comma;
    QStringList steps;
};

class FormatterTyping : public ::testing::TestWithParam<TypingCase>
{
};

TEST_P(FormatterTyping, TwelveAndAHalfIsAcceptedKeyByKey)
{
    const TypingCase &c = GetParam();
    LocaleScope scope(c.comma ? commaLocale : dotLocale);
    QLineEdit edit;
    TextFieldNumberFormatter formatter;
    edit.setValidator(&formatter);
    for (const QString &step : c.steps) {
        // Only the last character of the step is typed, on top of what the field already holds.
        // The step "12." sends just the dot, so this unfinished number has to be accepted before
        // "12.5" can be reached.
        QTest::keyClicks(&edit, step.right(1));
        EXPECT_EQ(edit.text(), step);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, FormatterTyping,
                         ::testing::Values(TypingCase{"Dot", false, {"1", "12", "12.", "12.5"}},
                                           TypingCase{"Comma", true, {"1", "12", "12,", "12,5"}}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(TextFieldNumberFormatter, RefusedKeystrokesLeaveTextAndCaretAsTheyWere)
{
    LocaleScope scope(dotLocale);
    QLineEdit edit;
    TextFieldNumberFormatter formatter;
    EXPECT_FALSE(formatter.allowsNegativeNumbers());
    edit.setValidator(&formatter);
    QTest::keyClicks(&edit, "125");
    // With the caret between 1 and 2, a refusal that moved it to the end would show up as 3.
    edit.setCursorPosition(1);
    QTest::keyClick(&edit, Qt::Key_A);
    EXPECT_EQ(edit.text(), "125");
    EXPECT_EQ(edit.cursorPosition(), 1);

    edit.setCursorPosition(0);
    QTest::keyClick(&edit, Qt::Key_Minus);
    EXPECT_EQ(edit.text(), "125");

    // Backspace would empty the field, which is refused, so the single digit stays.
    edit.setText("5");
    edit.setCursorPosition(1);
    QTest::keyClick(&edit, Qt::Key_Backspace);
    EXPECT_EQ(edit.text(), "5");
    EXPECT_EQ(edit.cursorPosition(), 1);

    // The change applies to the validator already attached: the minus key refused at position 0
    // earlier now gives "-5".
    formatter.setAllowsNegativeNumbers(true);
    edit.setCursorPosition(0);
    QTest::keyClick(&edit, Qt::Key_Minus);
    EXPECT_EQ(edit.text(), "-5");
}

} // namespace
