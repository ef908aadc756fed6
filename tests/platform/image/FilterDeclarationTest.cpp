// What a filter reads from its input declarations rather than from its callers: an input's
// default when nothing is stored, and whether its value is the declared identity.

#include "platform/image/Filter.h"

#include <gtest/gtest.h>

namespace filterdeclarationtest {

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
        DeclaredInputsFilter f;
        f.setValue(c.key, c.stored);
        EXPECT_EQ(f.numberOrDefault(c.key), c.number);
        EXPECT_EQ(f.isAtIdentity(c.key), c.atIdentity);
    }
}

} // namespace filterdeclarationtest
