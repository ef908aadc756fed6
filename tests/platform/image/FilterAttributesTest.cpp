// A filter's attribute dictionary follows its declarations: the dictionary is kept once made
// (every blended keyframe value reads its limits from it), so a declaration made afterwards
// must show in it.

#include "platform/image/Filter.h"

#include <gtest/gtest.h>

namespace filterattributestest {

class RedeclaringFilter : public Filter
{
public:
    RedeclaringFilter() { declareInputs({FilterInput::number(QStringLiteral("inputAmount"), 0.5).range(0, 1)}); }
    void declare(const FilterInput &input) { declareInput(input); }
};

double maximumOf(const Filter &f, const QString &key)
{
    return f.customAttributes().value(key).toMap().value(QString::fromLatin1(kCIAttributeMax)).toDouble();
}

TEST(FilterAttributes, FollowADeclarationMadeAfterTheyWereRead)
{
    RedeclaringFilter f;
    const QString amount = QStringLiteral("inputAmount"), level = QStringLiteral("inputLevel");
    EXPECT_EQ(maximumOf(f, amount), 1.0);

    f.declare(FilterInput::number(amount, 0.5).range(0, 2));
    EXPECT_EQ(maximumOf(f, amount), 2.0);

    f.declare(FilterInput::number(level, 1).range(-1, 3));
    EXPECT_EQ(maximumOf(f, level), 3.0);
    EXPECT_EQ(f.customAttributes().keys(), QStringList({amount, level}));
}

} // namespace filterattributestest
