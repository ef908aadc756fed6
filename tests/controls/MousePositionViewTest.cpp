/*
 * Drives the position pad with mouse events and checks the point it reports, the apply calls it
 * makes on its controller and the undo steps that result. Events go to the pad synchronously; the
 * pad turns them into fractions of its size and calls the fake controller, which logs each call
 * and registers an undo step when the pad's flag is raised. Most tests need no visible window. The
 * focus test does, and is skipped if its window cannot become active.
 */
#include <QCoreApplication>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "controls/FilterView.h"
#include "controls/MousePositionView.h"
#include "controls/PositionPadDelegate.h"
#include "platform/foundation/Binding.h"
#include "platform/foundation/UndoManager.h"

namespace {

// Stands in for the window's controller: player state, the controls' enabled state and the
// apply call, which records one undo step holding the previous point when the flag is raised.
class FakePadController : public QObject, public PositionPadDelegate
{
    Q_OBJECT
    Q_PROPERTY(bool viewControlsEnabled MEMBER viewControlsEnabled NOTIFY viewControlsEnabledChanged)

public:
    // Flag and point are copied at the moment of the call, because the pad's own values move on
    // with the next event.
    struct Call
    {
        bool updateUndo;
        QPointF point;
    };

    bool playerItemIsReadyToPlay() const override { return ready; }
    bool isPlaying() const override { return playing; }
    // The step is registered before lastPoint moves on, so it holds the point to go back to. Undo
    // puts that point into the pad, raises the flag and runs this method again, which registers
    // the opposite step and so makes redo work. After a drag from (0.5, 0.5) to (0.4, 0.1), undo
    // restores the first point and the new step holds the second. The handler keeps a plain
    // pointer to the pad, so the pad must still exist when a step runs.
    void positionFilter(MousePositionView *sender) override
    {
        calls.push_back({sender->updateUndoForView(), sender->mousePoint()});
        if (!sender->updateUndoForView())
            return;
        undo.registerUndoWithTarget(
            this,
            [this, sender](const QVariant &v) {
                sender->setMousePoint(v.toMap().value("value").toPointF());
                sender->setUpdateUndoForView(true);
                positionFilter(sender);
            },
            QVariantMap{{"object", QVariant::fromValue<QObject *>(sender)}, {"value", lastPoint}});
        lastPoint = sender->mousePoint();
    }

    bool ready = true;
    bool playing = false;
    // Assigning the member directly emits nothing; a test that changes it has to emit
    // viewControlsEnabledChanged itself, or a binding will not hear of it.
    bool viewControlsEnabled = true;
    QPointF lastPoint{0.5, 0.5};
    std::vector<Call> calls;
    UndoManager undo;

signals:
    void viewControlsEnabledChanged();
};

// Mouse events at widget positions (Qt's y-down space, as they arrive).
void send(QWidget &pad, QEvent::Type type, QPointF local)
{
    // On release the button is no longer among those held down, which is how Qt reports it.
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, local, pad.mapToGlobal(local), Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(&pad, &event);
}

// The controller is declared before the view, so it is destroyed after it and the view's pointer
// to it stays valid. With a side of 100, a widget position (x, y) reads as (x / 100, 1 - y / 100).
struct Pad
{
    Pad()
    {
        view.resize(100, 100);
        view.setVideoController(&controller);
    }
    FakePadController controller;
    MousePositionView view;
};

TEST(MousePositionView, ClickGivesFractionsFromTheBottomLeftAndDragsAreNotClamped)
{
    Pad pad;
    EXPECT_EQ(pad.view.mousePoint(), QPointF(0.5, 0.5));
    send(pad.view, QEvent::MouseButtonPress, {75, 75}); // (75, 25) from the bottom-left
    EXPECT_EQ(pad.view.mousePoint(), QPointF(0.75, 0.25));

    send(pad.view, QEvent::MouseMove, {-50, 50}); // 50 points left of the pad
    EXPECT_EQ(pad.view.mousePoint(), QPointF(-0.5, 0.5));
    send(pad.view, QEvent::MouseButtonRelease, {-50, 150});
    EXPECT_EQ(pad.view.mousePoint(), QPointF(-0.5, -0.5));

    // The dot is drawn centred on the position, in the colour of `mouseColor`.
    pad.view.setMousePoint({0.75, 0.25});
    QImage image(pad.view.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    pad.view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // The point (0.75, 0.25) counts from the bottom, so in the image its row is (1 - 0.25) * 100 =
    // 75.
    const QColor centre = image.pixelColor(75, 75);
    const QColor expected = MousePositionView::colorForMouseColor(0);
    EXPECT_NEAR(centre.red(), expected.red(), 3);
    EXPECT_NEAR(centre.green(), expected.green(), 3);
    EXPECT_NEAR(centre.blue(), expected.blue(), 3);
}

// The table spells out one rule: handled means there is a controller, its item is ready, and
// either the controls are enabled or it is playing. Playback does not make up for an item that is
// not ready.
struct IgnoreCase
{
    const char *name;
    bool hasController;
    bool ready;
    bool accepts;
    bool playing;
    bool handled;
};

class PadIgnoresMouse : public ::testing::TestWithParam<IgnoreCase>
{
};

TEST_P(PadIgnoresMouse, OnlyWithAReadyItemAndEnabledControlsOrPlayback)
{
    const IgnoreCase &c = GetParam();
    Pad pad;
    if (!c.hasController)
        pad.view.setVideoController(nullptr);
    pad.controller.ready = c.ready;
    pad.controller.playing = c.playing;
    pad.view.setAcceptsMouseEvents(c.accepts);

    send(pad.view, QEvent::MouseButtonPress, {10, 10});
    send(pad.view, QEvent::MouseMove, {20, 20});
    send(pad.view, QEvent::MouseButtonRelease, {30, 30});
    if (c.handled) {
        // The release at (30, 30) sets the final point; press, move and release make one apply
        // call each.
        EXPECT_EQ(pad.view.mousePoint(), QPointF(0.3, 0.7));
        EXPECT_EQ(pad.controller.calls.size(), 3u);
    } else {
        EXPECT_EQ(pad.view.mousePoint(), QPointF(0.5, 0.5));
        EXPECT_TRUE(pad.controller.calls.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PadIgnoresMouse,
    ::testing::Values(IgnoreCase{"NoController", false, true, true, false, false},
                      IgnoreCase{"ItemNotReady", true, false, true, false, false},
                      IgnoreCase{"ItemNotReadyWhilePlaying", true, false, false, true, false},
                      IgnoreCase{"DisabledAndPaused", true, true, false, false, false},
                      IgnoreCase{"DisabledButPlaying", true, true, false, true, true},
                      IgnoreCase{"EnabledAndPaused", true, true, true, false, true}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(MousePositionView, OnePressAndReleaseIsOneUndoStep)
{
    Pad pad;
    send(pad.view, QEvent::MouseButtonPress, {10, 90});
    for (int x = 11; x < 40; ++x)
        send(pad.view, QEvent::MouseMove, {double(x), 90});
    send(pad.view, QEvent::MouseButtonRelease, {40, 90});

    const auto &calls = pad.controller.calls;
    // One press, 29 moves for x 11 to 39 and one release make 31 calls. Only the release may raise
    // the undo flag, otherwise a drag would leave many steps.
    ASSERT_EQ(calls.size(), 31u);
    for (size_t i = 0; i + 1 < calls.size(); ++i)
        EXPECT_FALSE(calls[i].updateUndo) << "apply " << i;
    EXPECT_TRUE(calls.back().updateUndo);
    EXPECT_EQ(calls.back().point, QPointF(0.4, 0.1));

    // A release without a press the pad took records nothing.
    pad.controller.ready = false;
    // The press is refused while the item is not ready. The release then arrives at a ready item
    // but still must not count, so the log, which is held by reference, stays at 31.
    send(pad.view, QEvent::MouseButtonPress, {60, 60});
    pad.controller.ready = true;
    send(pad.view, QEvent::MouseButtonRelease, {60, 60});
    EXPECT_EQ(calls.size(), 31u);

    QCoreApplication::processEvents();
    ASSERT_TRUE(pad.controller.undo.canUndo());
    pad.controller.undo.undo();
    EXPECT_EQ(pad.view.mousePoint(), QPointF(0.5, 0.5));
    // One undo has emptied the stack, which shows that the whole drag was a single step.
    EXPECT_FALSE(pad.controller.undo.canUndo());
    pad.controller.undo.redo();
    EXPECT_EQ(pad.view.mousePoint(), QPointF(0.4, 0.1));
}

TEST(MousePositionView, AcceptsMouseEventsFollowsTheBoundControllerProperty)
{
    Pad pad;
    ASSERT_TRUE(Binding::bind(&pad.view, "acceptsMouseEvents", &pad.controller, "viewControlsEnabled"));
    pad.controller.viewControlsEnabled = false;
    emit pad.controller.viewControlsEnabledChanged();
    EXPECT_FALSE(pad.view.acceptsMouseEvents());
    // The controller is ready but not playing, so the bound property alone decides that this press
    // is refused.
    send(pad.view, QEvent::MouseButtonPress, {10, 10});
    EXPECT_TRUE(pad.controller.calls.empty());
}

TEST(MousePositionView, ClicksInThePadOrItsPanelNeverTakeTheFocus)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *edit = new QLineEdit(&window);
    auto *panel = new FilterView(&window);
    panel->setMinimumSize(100, 40);
    auto *pad = new MousePositionView(&window);
    pad->setMinimumSize(100, 100);
    layout->addWidget(edit);
    layout->addWidget(panel);
    layout->addWidget(pad);
    window.show();
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window))
        GTEST_SKIP() << "no active window on this platform";
    edit->setFocus();
    // Makes sure the focus starts in the edit field; otherwise the final check would prove nothing
    // about the clicks.
    ASSERT_EQ(QApplication::focusWidget(), edit);
    QTest::mouseClick(pad, Qt::LeftButton, {}, QPoint(50, 50));
    QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(QApplication::focusWidget(), edit);
}

} // namespace

#include "MousePositionViewTest.moc"
