/*
 * Checks the number formatter both by direct calls and as the validator of a line edit. Tables
 * cover which proposed edits stand, how numbers are shown and how a decimal is typed key by key,
 * under a dot locale and a comma locale. Each test that depends on separators sets the default
 * locale first and builds its formatter afterwards, and a scope object puts the old locale back at
 * the end. The last test follows text and caret through refused keystrokes.
 */
#include <QLineEdit>
#include <QLocale>
#include <QTest>
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <optional>

#include "controls/TextFieldNumberFormatter.h"

namespace {

// Runs a test body under a default locale and puts the previous one back.
class LocaleScope
{
public:
    explicit LocaleScope(const QLocale &locale) { QLocale::setDefault(locale); }
    ~LocaleScope() { QLocale::setDefault(m_previous); }

private:
    // Initialised before the constructor's body runs, and a default constructed QLocale is a copy
    // of the current default. It therefore holds the old locale, not the one being set, and the
    // destructor can restore it.
    QLocale m_previous;
};

// Fixed locales keep the separators independent of the machine's own settings.
const QLocale dotLocale(QLocale::English, QLocale::UnitedStates);
const QLocale commaLocale(QLocale::German, QLocale::Germany);

struct EditCase
{
    const char *name;
    bool comma;
    bool negatives;
    const char *original;
    const char *proposed;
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

    QString proposed = QString::fromUtf8(c.proposed);
    int caret = int(proposed.size());
    const QString original = QString::fromUtf8(c.original);
    // A refused edit must bring back both the old text and the old caret through the first two
    // arguments. For "1a2" the caret goes in as 3 and has to come out as 1, with the text back at
    // "12".
    const int originalCaret = 1;
    EXPECT_EQ(formatter.isPartialStringValid(proposed, caret, original, originalCaret), c.stands);
    if (c.stands) {
        EXPECT_EQ(proposed, QString::fromUtf8(c.proposed));
    } else {
        EXPECT_EQ(proposed, original);
        EXPECT_EQ(caret, originalCaret);
    }
}

// A lone minus is no number yet but stands as the start of one, provided negatives are allowed.
// Without them the sign itself is refused, even in "-0", whose value is not below zero. An empty
// text never stands, so the last character cannot be deleted. The separator follows the locale:
// "12.5" stands with the dot, "12,5" with the comma.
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

struct DisplayCase
{
    const char *name;
    bool comma;
    double number;
    int minimumFractionDigits;
    const char *shown;
};

class FormatterDisplay : public ::testing::TestWithParam<DisplayCase>
{
};

TEST_P(FormatterDisplay, NumbersAreRoundedAndShownWithTheFieldDigits)
{
    const DisplayCase &c = GetParam();
    LocaleScope scope(c.comma ? commaLocale : dotLocale);
    TextFieldNumberFormatter formatter;
    formatter.setMinimumFractionDigits(c.minimumFractionDigits);
    EXPECT_EQ(formatter.stringFromNumber(c.number), QString::fromUtf8(c.shown));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FormatterDisplay,
    ::testing::Values(DisplayCase{"RoundedToTwoDigits", false, 12.3456, 0, "12.35"},
                      DisplayCase{"WholeNumberHasNoPoint", false, 3.0, 0, "3"},
                      DisplayCase{"TrailingZerosDropped", false, 2.5, 0, "2.5"},
                      DisplayCase{"Negative", false, -0.5, 0, "-0.5"},
                      DisplayCase{"RoundsToZeroWithoutSign", false, -0.0004, 0, "0"},
                      DisplayCase{"NoGrouping", false, 1234567.891, 0, "1234567.89"},
                      DisplayCase{"CommaLocale", true, 1234.5, 0, "1234,5"},
                      DisplayCase{"MinimumDigitsKept", false, 3.0, 2, "3.00"},
                      DisplayCase{"NotFinite", false, std::numeric_limits<double>::quiet_NaN(), 0, ""}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(TextFieldNumberFormatter, TextFieldParserIsANewFormatterThatReadsGroupedNumbers)
{
    LocaleScope scope(dotLocale);
    TextFieldNumberFormatter formatter;
    // The caller owns the parser. It reads the grouping comma in "1,234.5", while the formatter it
    // came from still writes 1234.5 without one.
    const std::unique_ptr<TextFieldNumberFormatter> parser = formatter.formatterForTextField();
    ASSERT_NE(parser.get(), &formatter);
    EXPECT_DOUBLE_EQ(parser->roundingIncrement(), 0.001);
    EXPECT_EQ(parser->minimumFractionDigits(), 0);
    EXPECT_EQ(parser->maximumFractionDigits(), 2);
    EXPECT_EQ(parser->numberFromString("1,234.5"), std::optional<double>(1234.5));
    EXPECT_EQ(formatter.stringFromNumber(1234.5), "1234.5");
}

struct TypingCase
{
    const char *name;
    bool comma;
    // The full text expected after each key; the last character of a step is the key to press.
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
    // The line edit does not take ownership of its validator, so the formatter remains a local of
    // the test.
    edit.setValidator(&formatter);
    for (const QString &step : c.steps) {
        // Typing one key at a time forces the unfinished "12." or "12," through the validator,
        // which has to accept it for the 5 to follow.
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
    // The minus key below is only refused because negatives are off by default.
    EXPECT_FALSE(formatter.allowsNegativeNumbers());
    edit.setValidator(&formatter);
    QTest::keyClicks(&edit, "125");
    edit.setCursorPosition(1);
    // The caret stands between 1 and 2, so the refused text would be "1a25".
    QTest::keyClick(&edit, Qt::Key_A);
    EXPECT_EQ(edit.text(), "125");
    EXPECT_EQ(edit.cursorPosition(), 1);

    edit.setCursorPosition(0);
    QTest::keyClick(&edit, Qt::Key_Minus);
    EXPECT_EQ(edit.text(), "125");

    edit.setText("5");
    edit.setCursorPosition(1);
    // Deleting the 5 would leave an empty text, so the key must change nothing, not even the
    // caret.
    QTest::keyClick(&edit, Qt::Key_Backspace);
    EXPECT_EQ(edit.text(), "5");
    EXPECT_EQ(edit.cursorPosition(), 1);

    // The switch takes effect on the formatter already attached to the edit: the minus refused
    // earlier is now accepted at the front.
    formatter.setAllowsNegativeNumbers(true);
    edit.setCursorPosition(0);
    QTest::keyClick(&edit, Qt::Key_Minus);
    EXPECT_EQ(edit.text(), "-5");
}

} // namespace
