/*
 * Runs real blocks on worker queues and on the main queue to check order, labels, lifetimes, group
 * counts and timeouts. Where a test has to look at unfinished work, it holds the workers at a
 * semaphore created with 0, checks the state, then signals and checks again. What a block writes
 * is read only after something has ordered the two: a sync that returned, a joined thread or a
 * wait on a flag. The tests themselves run on the main thread, so blocks sent to the main queue
 * get their turn only while a test waits in testenv::waitUntil or testenv::spin.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <thread>

#include "platform/foundation/Dispatch.h"
#include "support/TestEnvironment.h"

namespace {

// Needs a QCoreApplication to exist; the thread that object belongs to is what counts as main.
bool onMainThread()
{
    return QThread::currentThread() == QCoreApplication::instance()->thread();
}

} // namespace

TEST(DispatchQueue, RunsBlocksInSubmissionOrderUnderItsLabel)
{
    auto queue = DispatchQueue::create(QStringLiteral("order test queue"));
    std::vector<int> order; // touched only by the queue's blocks until sync returns
    QStringList labels;
    for (int i = 0; i < 200; ++i) {
        queue->async([&order, &labels, i] {
            order.push_back(i);
            // True for i = 0, 50, 100 and 150, hence the four labels expected below.
            if (i % 50 == 0)
                labels << DispatchQueue::currentLabel();
        });
    }
    // A block that does nothing is enough: being submitted last, it runs after the 200 others, so
    // the locals they captured by reference can be read once sync returns.
    queue->sync([] {});

    ASSERT_EQ(order.size(), 200u);
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(order[i], i);
    EXPECT_EQ(labels, QStringList(4, QStringLiteral("order test queue")));
}

TEST(DispatchQueue, CurrentLabelNamesTheCallersQueue)
{
    EXPECT_EQ(DispatchQueue::currentLabel(), "main");

    // Starts non-empty so that an empty result proves the thread stored one.
    QString outside = QStringLiteral("unset");
    std::thread([&outside] { outside = DispatchQueue::currentLabel(); }).join();
    EXPECT_TRUE(outside.isEmpty());

    // A block synchronously run on a second queue reports that queue, and its caller's
    // label is back once it returns.
    auto outer = DispatchQueue::create(QStringLiteral("outer queue"));
    auto inner = DispatchQueue::create(QStringLiteral("inner queue"));
    QString innerLabel, outerAfter;
    outer->sync([&] {
        inner->sync([&] { innerLabel = DispatchQueue::currentLabel(); });
        outerAfter = DispatchQueue::currentLabel();
    });
    EXPECT_EQ(innerLabel, "inner queue");
    EXPECT_EQ(outerAfter, "outer queue");

    // Blocks sent to the main queue from a worker run on the main thread.
    std::atomic<bool> ranOnMain{false};
    QString mainLabel;
    // The label is written before the atomic flag, so a wait that sees the flag set also sees the
    // label. A block run off the main thread would leave the flag false and fail the wait.
    outer->async([&] {
        DispatchQueue::main()->async([&] {
            mainLabel = DispatchQueue::currentLabel();
            ranOnMain = onMainThread();
        });
    });
    ASSERT_TRUE(testenv::waitUntil([&] { return ranOnMain.load(); }));
    EXPECT_EQ(mainLabel, "main");
}

TEST(DispatchQueue, StaysAliveUntilItsWorkHasRun)
{
    auto gate = DispatchSemaphore::create(0);
    auto queue = DispatchQueue::create(QStringLiteral("short-lived queue"));
    std::weak_ptr<DispatchQueue> weak = queue;
    std::atomic<int> ran{0};
    // The block holds its own reference to the gate and stops there, so both blocks are still
    // pending when the test drops its reference to the queue.
    queue->async([gate, &ran] {
        gate->wait();
        ++ran;
    });
    queue->async([&ran] { ++ran; });
    queue.reset();

    EXPECT_FALSE(weak.expired()) << "the queue went while work was pending";
    gate->signal();
    // Nothing but pending work keeps the queue now, so by the time it expires both increments must
    // have happened.
    ASSERT_TRUE(testenv::waitUntil([&] { return weak.expired(); }));
    EXPECT_EQ(ran.load(), 2);
}

TEST(DispatchGroup, NotifiesOnMainOnceAllWorkHasLeft)
{
    auto group = DispatchGroup::create();
    auto gate = DispatchSemaphore::create(0);
    std::vector<DispatchQueueRef> queues;
    std::atomic<int> done{0};
    for (int i = 0; i < 3; ++i) {
        queues.push_back(DispatchQueue::create(QStringLiteral("group worker %1").arg(i)));
        group->async(queues.back(), [gate, &done] {
            gate->wait();
            ++done;
        });
    }
    group->enter(); // work that is not a block, left by hand below

    int notified = 0;
    bool notifiedOnMain = false;
    int doneWhenNotified = -1;
    group->notify(DispatchQueue::main(), [&] {
        ++notified;
        notifiedOnMain = onMainThread();
        doneWhenNotified = done.load();
    });
    // Four entries are outstanding: three blocks held at the gate and the one made by hand.
    EXPECT_FALSE(group->wait(5)) << "the group was empty while work was outstanding";

    for (int i = 0; i < 3; ++i)
        gate->signal();
    // Gives the workers time to leave and a premature notify the chance to show itself; checking
    // at once could pass merely because nothing had been delivered yet.
    testenv::spin(20);
    EXPECT_EQ(notified, 0) << "notified before the hand-entered work left";

    group->leave();
    ASSERT_TRUE(testenv::waitUntil([&] { return notified == 1; }));
    EXPECT_TRUE(notifiedOnMain);
    EXPECT_EQ(doneWhenNotified, 3);
    EXPECT_TRUE(group->wait(0));

    // An unbalanced leave is ignored, and a notify on an empty group still runs later,
    // from the event loop.
    group->leave();
    EXPECT_EQ(group->count(), 0);
    bool late = false;
    group->notify(DispatchQueue::main(), [&late] { late = true; });
    EXPECT_FALSE(late);
    EXPECT_TRUE(testenv::waitUntil([&] { return late; }));
}

TEST(DispatchSemaphore, CountsSignalsAndTimesOut)
{
    auto semaphore = DispatchSemaphore::create(2);
    EXPECT_TRUE(semaphore->wait(0));
    EXPECT_TRUE(semaphore->wait(0));
    // The two starting units are used up, so this wait can only time out.
    EXPECT_FALSE(semaphore->wait(10));

    auto queue = DispatchQueue::create(QStringLiteral("signalling queue"));
    queue->async([semaphore] { semaphore->signal(); });
    EXPECT_TRUE(semaphore->wait(5000));
    EXPECT_FALSE(semaphore->wait(0)) << "one signal let two waits through";
}

TEST(Dispatch, IgnoresEmptyBlocksAndMissingQueues)
{
    auto queue = DispatchQueue::create(QStringLiteral("bad input queue"));
    auto group = DispatchGroup::create();
    queue->async(DispatchBlock());
    queue->sync(DispatchBlock());
    DispatchQueue::main()->async(DispatchBlock());
    dispatchAsyncMain(DispatchBlock());
    group->async(queue, DispatchBlock());
    group->async(nullptr, [] {});
    group->notify(nullptr, [] {});
    group->notify(queue, DispatchBlock());
    // A refused block must not leave an entry behind, or later waits on the group could not
    // succeed.
    EXPECT_EQ(group->count(), 0);

    // The queue still works afterwards.
    bool ran = false;
    queue->sync([&ran] { ran = true; });
    EXPECT_TRUE(ran);
    testenv::spin(5);
}
