/*
 * Checks delayed requests on the run loop: their order, how they are cancelled, their tie to the
 * life of their target, and how mouse tracking holds them back. Requests made in the default mode
 * wait while tracking is on, whereas those for CommonModes still run. A drag can therefore cancel
 * and repeat one default-mode request on every move and end with a single call after release.
 * Tracking is counted for the whole loop, not per target, so each test must leave it balanced.
 * Most tests make requests, drain the loop and then compare what ran.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QThread>
#include <QWidget>

#include <cmath>
#include <limits>
#include <memory>
#include <thread>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UndoManager.h"
#include "support/TestEnvironment.h"

namespace {

// Runs the loop until every request made so far with a zero delay has had its turn: a
// zero-delay marker for both modes fires after them.
void drainZeroDelayRequests()
{
    QObject marker;
    bool reached = false;
    // CommonModes lets the marker fire during tracking as well, so tests can drain in the middle
    // of a drag. In the default mode the wait would run out.
    RunLoop::performAfterDelay(&marker, "marker", [&reached] { reached = true; }, 0, RunLoop::CommonModes);
    ASSERT_TRUE(testenv::waitUntil([&reached] { return reached; }));
}

} // namespace

TEST(RunLoop, ZeroDelayRunsOnALaterTurnInOrder)
{
    QObject target;
    QStringList fired;
    // A negative delay and NaN count as zero. All four requests must keep the order they were made
    // in, so odd values may not jump ahead or fall behind.
    const double delays[] = {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), 0.0};
    for (int i = 0; i < 4; ++i)
        RunLoop::performAfterDelay(&target, QString("step%1").arg(i), [&fired, i] { fired << QString::number(i); },
                                   delays[i]);
    EXPECT_TRUE(fired.isEmpty()) << "ran inside the call";
    drainZeroDelayRequests();
    EXPECT_EQ(fired, QStringList({"0", "1", "2", "3"}));
}

TEST(RunLoop, CancelsByTargetSelectorAndArgument)
{
    struct Case
    {
        const char *what;
        std::function<void(QObject *target)> cancel;
        QStringList survivors;
    };
    // Two requests share target and selector and differ in their argument, and `other` repeats one
    // of those pairs on another target. Cancelling "updateValueForSender" with "slider A"
    // therefore leaves "slider B", "reset" and "other target", in the order requested.
    const Case cases[] = {
        {"selector, any argument",
         [](QObject *t) { RunLoop::cancelPreviousPerformRequests(t, "updateValueForSender"); },
         {"reset", "other target"}},
        {"selector and argument",
         [](QObject *t) { RunLoop::cancelPreviousPerformRequests(t, "updateValueForSender", QString("slider A")); },
         {"slider B", "reset", "other target"}},
        {"whole target", [](QObject *t) { RunLoop::cancelPreviousPerformRequests(t); }, {"other target"}},
        {"unknown selector", [](QObject *t) { RunLoop::cancelPreviousPerformRequests(t, "noSuchOperation"); },
         {"slider A", "slider B", "reset", "other target"}},
    };
    for (const Case &c : cases) {
        QObject controller, other;
        QStringList fired;
        auto record = [&fired](const char *what) { return [&fired, what] { fired << what; }; };
        RunLoop::performAfterDelay(&controller, "updateValueForSender", QString("slider A"), record("slider A"), 0);
        RunLoop::performAfterDelay(&controller, "updateValueForSender", QString("slider B"), record("slider B"), 0);
        RunLoop::performAfterDelay(&controller, "resetIgnoreContext", record("reset"), 0);
        RunLoop::performAfterDelay(&other, "updateValueForSender", QString("slider A"), record("other target"), 0);
        c.cancel(&controller);
        drainZeroDelayRequests();
        EXPECT_EQ(fired, c.survivors) << c.what;
    }
}

TEST(RunLoop, RequestsGoWithTheirTarget)
{
    auto target = std::make_unique<QObject>();
    auto held = std::make_shared<int>(0);
    bool fired = false;
    RunLoop::performAfterDelay(target.get(), "loadDocumentStateFromURL", [held, &fired] { fired = true; }, 0);
    target.reset();
    // The pending closure holds the second reference. A count of 1 before the loop has run again
    // shows that the request was destroyed together with its target, not merely skipped later.
    EXPECT_EQ(held.use_count(), 1) << "the request outlived its target";
    drainZeroDelayRequests();
    EXPECT_FALSE(fired);

    // A sender named as the argument that goes before the request fires drops it too.
    QObject controller;
    auto slider = std::make_unique<QObject>();
    // The controller outlives this request, so only the destroyed argument can be the reason it is
    // dropped.
    RunLoop::performAfterDelay(&controller, "updateValueForSender", QVariant::fromValue(slider.get()),
                               [&fired] { fired = true; }, 0);
    slider.reset();
    drainZeroDelayRequests();
    EXPECT_FALSE(fired);
}

TEST(RunLoop, TrackedDragLeavesOneDeferredCall)
{
    QObject controller;
    int updates = 0;
    int frames = 0;
    {
        RunLoop::TrackingScope drag;
        EXPECT_TRUE(RunLoop::isTracking());
        for (int move = 0; move < 10; ++move) {
            // What a slider does on every move of a drag.
            RunLoop::cancelPreviousPerformRequests(&controller, "updateValueForSender", QString("slider"));
            // Held back while the drag lasts, so the cancel on the next move still finds it and
            // replaces it. Ten moves thus leave one pending request.
            RunLoop::performAfterDelay(&controller, "updateValueForSender", QString("slider"), [&updates] { ++updates; }, 0);
            // Never cancelled and allowed in both modes, so it runs once per move and gives 10
            // frames.
            RunLoop::performAfterDelay(&controller, "updateFrame", [&frames] { ++frames; }, 0, RunLoop::CommonModes);
            drainZeroDelayRequests();
        }
        EXPECT_EQ(frames, 10) << "a request for both modes waited for the release";
        EXPECT_EQ(updates, 0) << "a default-mode request fired during the drag";
    }
    EXPECT_FALSE(RunLoop::isTracking());
    EXPECT_EQ(updates, 0) << "held requests ran inside the release itself";
    // Waits for the first update, then drains once more so that a second one would be counted
    // before the check for exactly 1.
    ASSERT_TRUE(testenv::waitUntil([&updates] { return updates > 0; }));
    drainZeroDelayRequests();
    EXPECT_EQ(updates, 1);

    // Nested tracking ends with the outermost scope; a request cancelled while held never runs.
    bool cancelledRan = false;
    RunLoop::beginTracking();
    RunLoop::beginTracking();
    RunLoop::performAfterDelay(&controller, "resetLayersForSender", [&cancelledRan] { cancelledRan = true; }, 0);
    // Gives the request a turn it must not take: tracking is on, so it is held and not lost.
    drainZeroDelayRequests();
    RunLoop::endTracking();
    EXPECT_TRUE(RunLoop::isTracking());
    // Done while one tracking level is still open, so the cancel has to reach requests already
    // held back, not just those waiting for their delay.
    RunLoop::cancelPreviousPerformRequests(&controller, "resetLayersForSender");
    RunLoop::endTracking();
    RunLoop::endTracking(); // unbalanced: ignored
    EXPECT_FALSE(RunLoop::isTracking());
    drainZeroDelayRequests();
    EXPECT_FALSE(cancelledRan);
}

TEST(RunLoop, SliderDragLeavesOneUndoStep)
{
    UndoManager undo;
    QObject controller;
    double slider = 0;
    double stored = 0; // the value the controller last recorded for the slider
    // The two functions call each other, so this one is declared empty and assigned below. The
    // capture by reference means the assigned version is the one registered.
    std::function<void(const QVariant &)> replay;
    std::function<void()> updateValueForSender = [&] {
        // Must come before the assignment, because undo needs the value from before the change.
        undo.registerUndoWithTarget(&controller, replay, stored);
        stored = slider;
    };
    // Undo goes through the same update as a drag. The registration it makes while undoing becomes
    // the redo step, which brings back 1.0.
    replay = [&](const QVariant &record) {
        slider = record.toDouble();
        updateValueForSender();
    };

    {
        RunLoop::TrackingScope drag;
        for (int move = 1; move <= 10; ++move) {
            slider = move / 10.0;
            RunLoop::cancelPreviousPerformRequests(&controller, "updateValueForSender", QString("slider"));
            RunLoop::performAfterDelay(&controller, "updateValueForSender", QString("slider"), updateValueForSender, 0);
            drainZeroDelayRequests();
        }
    }
    // The last move sets the slider to 10 / 10.0 = 1.0, and only that request survives the drag.
    // It registers the old value 0, so one undo returns to 0.0 and leaves nothing more to undo.
    ASSERT_TRUE(testenv::waitUntil([&stored] { return stored == 1.0; }));
    drainZeroDelayRequests();

    undo.undo();
    EXPECT_EQ(slider, 0.0);
    EXPECT_FALSE(undo.canUndo()) << "the drag left more than one undo step";
    undo.redo();
    EXPECT_EQ(slider, 1.0);
}

TEST(RunLoop, TrackingFilterFollowsTheMouseButtons)
{
    RunLoop::installTrackingFilter();
    QWidget window;
    window.resize(100, 100);
    // The press goes to a child widget, not the window, so tracking has to follow events inside
    // the window too.
    auto *slider = new QWidget(&window);
    slider->setGeometry(10, 10, 50, 20);
    window.show();

    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(RunLoop::isTracking());
    QTest::mouseMove(slider, QPoint(20, 5));
    EXPECT_TRUE(RunLoop::isTracking());
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(20, 5));
    EXPECT_FALSE(RunLoop::isTracking());

    // A release that never arrives: the next move without a button ends tracking.
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(RunLoop::isTracking());
    // Built by hand with no buttons held, since QTest still counts the left button as pressed and
    // would report it in its own moves.
    QMouseEvent move(QEvent::MouseMove, QPointF(6, 6), slider->mapToGlobal(QPointF(6, 6)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(slider, &move);
    EXPECT_FALSE(RunLoop::isTracking());
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(6, 6)); // QTest's own button state

    // The filter would otherwise stay on the application and let mouse events in later tests
    // switch tracking on.
    qApp->removeEventFilter(RunLoop::main());
}

TEST(RunLoop, RequestsFromOtherThreadsRunOnTheMainThread)
{
    QObject target;
    bool fired = false;
    bool onMain = false;
    // After the join the request is known to be made. The flags need no lock, because the closure
    // is expected to run on the main thread, which also reads them.
    std::thread([&] {
        RunLoop::performAfterDelay(&target, "setupLibraryAssetWithInfo", [&] {
            fired = true;
            onMain = QThread::currentThread() == QCoreApplication::instance()->thread();
        }, 0);
    }).join();
    ASSERT_TRUE(testenv::waitUntil([&fired] { return fired; }));
    EXPECT_TRUE(onMain);
}
