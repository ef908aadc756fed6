// The popover: shown next to a view's rectangle at the preferred edge, at the other one when
// the screen has no room, closing with a signal (a transient one also by Escape).

#include <gtest/gtest.h>

#include <QLabel>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "controls/Popover.h"

TEST(Popover, StandsAtThePreferredEdgeWhenThereIsRoomAndSignalsItsClose)
{
    QWidget window;
    window.setGeometry(QGuiApplication::primaryScreen()->availableGeometry().adjusted(0, 0, -10, -10));
    window.show();
    Popover popover(&window);
    auto *layout = new QVBoxLayout(&popover);
    layout->addWidget(new QLabel(QStringLiteral("Speed: 1.00 x")));
    QSignalSpy closed(&popover, &Popover::didClose);

    const QRect inMiddle(window.width() / 2, window.height() / 2, 40, 20);
    popover.showRelativeToRect(inMiddle, &window, Popover::Edge::MaxY);
    EXPECT_TRUE(popover.isShown());
    EXPECT_EQ(popover.shownEdge(), Popover::Edge::MaxY);
    EXPECT_LT(popover.geometry().bottom(), window.mapToGlobal(inMiddle.topLeft()).y());
    EXPECT_EQ(popover.anchorView(), &window);
    EXPECT_EQ(popover.anchorRect(), QRectF(inMiddle));

    // At the top of the screen there is no room above: it goes below.
    const QRect atTop(window.width() / 2, 0, 40, 20);
    popover.showRelativeToRect(atTop, &window, Popover::Edge::MaxY);
    EXPECT_EQ(popover.shownEdge(), Popover::Edge::MinY);
    EXPECT_GT(popover.geometry().top(), window.mapToGlobal(atTop.bottomLeft()).y());

    QTest::keyClick(&popover, Qt::Key_Escape);
    EXPECT_FALSE(popover.isShown());
    EXPECT_EQ(closed.count(), 1);
    popover.showRelativeToRect(inMiddle, &window, Popover::Edge::MinY);
    popover.close();
    EXPECT_EQ(closed.count(), 2);
}

// A popover stays inside its anchor's window: over a rectangle at the window's left or right
// edge it is shifted in rather than standing out past the edge, where it was cut off.
TEST(Popover, StaysInsideItsWindowAtTheWindowsEdges)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget window;
    window.setGeometry(screen.left() + screen.width() / 4, screen.top() + screen.height() / 4, screen.width() / 2,
                       screen.height() / 2);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    Popover popover(&window);
    auto *layout = new QVBoxLayout(&popover);
    layout->addWidget(new QLabel(QStringLiteral("Dissolve through black, a long title")));
    const QRect inside = window.frameGeometry();
    for (const QRect &anchor : {QRect(0, window.height() / 2, 10, 10), QRect(window.width() - 10, window.height() / 2, 10, 10)}) {
        SCOPED_TRACE(anchor.x());
        popover.showRelativeToRect(anchor, &window, Popover::Edge::MaxY);
        ASSERT_LT(popover.width(), window.width());
        EXPECT_GE(popover.geometry().left(), inside.left());
        EXPECT_LE(popover.geometry().right(), inside.right());
        popover.close();
    }
}
