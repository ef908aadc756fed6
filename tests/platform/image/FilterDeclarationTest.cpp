// What a filter reads from its input declarations rather than from its callers: an input's
// default when nothing is stored, whether its value is the declared identity, and (for the
// built-ins) its value held within the declared range.

#include "platform/image/ColorToneFilter.h"
#include "platform/image/Filter.h"

#include <gtest/gtest.h>

namespace filterdeclarationtest {

// Two number inputs, one with an identity and one without. The default 0.5 differs from the
// identity 0, so a cleared inputAmount that reads its default must not count as being at identity.
class DeclaredInputsFilter : public Filter
{
public:
    DeclaredInputsFilter()
    {
        declareInputs({
            FilterInput::number(QStringLiteral("inputAmount"), 0.5).range(0, 1).identity(0),
            FilterInput::number(QStringLiteral("inputLevel"), 2), // no identity
        });
    }
};

TEST(FilterDeclaration, DefaultsAndIdentitiesComeFromTheInputTable)
{
    struct Case
    {
        const char *name;
        QString key;
        QVariant stored; // set before reading; invalid clears
        double number;   // numberOrDefault
        bool atIdentity;
    } cases[] = {
        {"a stored number", "inputAmount", 0.75, 0.75, false},
        {"the identity", "inputAmount", 0.0, 0.0, true},
        {"the identity as an integer", "inputAmount", 0, 0.0, true},
        {"a cleared input reads its default", "inputAmount", QVariant(), 0.5, false},
        {"no identity declared", "inputLevel", 2.0, 2.0, false},
        {"a cleared input without identity", "inputLevel", QVariant(), 2.0, false},
        {"an undeclared key", "inputNothing", QVariant(), 0.0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new filter for each row keeps a value stored by one row out of the next. The last row
        // uses a key that is not in the table: it reads as 0 and is still not at identity, since
        // no identity was declared for it.
        DeclaredInputsFilter f;
        f.setValue(c.key, c.stored);
        EXPECT_EQ(f.numberOrDefault(c.key), c.number);
        EXPECT_EQ(f.isAtIdentity(c.key), c.atIdentity);
    }
}

TEST(FilterDeclaration, BuiltInsReadClearedInputsAsDeclaredAndHoldTheDeclaredRange)
{
    // The empty second bound of inputWidth leaves its range open upwards, which the 1e6 row below
    // relies on.
    ColorToneFilter f({FilterInput::number(QStringLiteral("inputAmount"), 0.5).range(0, 1),
                       FilterInput::number(QStringLiteral("inputWidth"), 3).range(1, {}),
                       FilterInput::vector(QStringLiteral("inputCenter"), QVariant::fromValue(Vector{150, 120})),
                       FilterInput::color(QStringLiteral("inputColor"), QVariant::fromValue(Color(1, 0.5, 0, 1)))},
                      nullptr);
    // With every input cleared first, the reads that follow can get their values from the
    // declarations alone.
    for (const char *key : {"inputAmount", "inputWidth", "inputCenter", "inputColor"})
        f.setValue(QString::fromLatin1(key), QVariant());
    EXPECT_EQ(f.number("inputAmount"), 0.5);
    EXPECT_EQ(f.vector("inputCenter").values(), (std::vector<double>{150, 120}));
    const Color colour = f.color("inputColor");
    EXPECT_EQ(QList<double>({colour.r, colour.g, colour.b, colour.a}), QList<double>({1, 0.5, 0, 1}));
    EXPECT_EQ(f.number("inputNothing"), 0.0);

    struct Case
    {
        const char *key;
        double stored, held;
    } cases[] = {
        {"inputAmount", 0.25, 0.25}, {"inputAmount", 7, 1},      {"inputAmount", -2, 0},
        {"inputWidth", 0.5, 1},      {"inputWidth", 1e6, 1e6}, // no upper bound declared
    };
    // The rows share one filter, each overwriting the value before it. Within 0 to 1 a value
    // passes as it is; 7 is held to 1 and -2 to 0, while a width of 0.5 is raised to its lower
    // bound 1.
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.stored));
        f.setValue(QString::fromLatin1(c.key), c.stored);
        EXPECT_EQ(f.numberInRange(c.key), c.held);
    }
}

} // namespace filterdeclarationtest
