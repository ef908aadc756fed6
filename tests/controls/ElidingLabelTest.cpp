// The eliding label: its whole text when it fits, else the start of the text with an
// ellipsis and the whole text as its tooltip.

#include <gtest/gtest.h>

#include "controls/ElidingLabel.h"

TEST(ElidingLabel, ShowsItsTextWholeOrItsStartWithTheWholeAsTooltip)
{
    ElidingLabel label;
    label.setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    const QString text = QStringLiteral("Rec. 2020 HLG (HDR)");
    label.setText(text);
    label.resize(label.fontMetrics().horizontalAdvance(text) + 10, 20);
    label.grab();
    EXPECT_EQ(label.shownText(), text);
    EXPECT_TRUE(label.toolTip().isEmpty());

    label.resize(label.fontMetrics().horizontalAdvance(text) / 2, 20);
    label.grab();
    EXPECT_NE(label.shownText(), text);
    EXPECT_TRUE(label.shownText().startsWith(QStringLiteral("Rec"))) << label.shownText().toStdString();
    EXPECT_TRUE(label.shownText().endsWith(QChar(0x2026)));
    EXPECT_EQ(label.toolTip(), text);

    // A shorter text that fits again drops the tooltip.
    label.setText(QStringLiteral("P3D65"));
    label.grab();
    EXPECT_EQ(label.shownText(), QStringLiteral("P3D65"));
    EXPECT_TRUE(label.toolTip().isEmpty());
}
