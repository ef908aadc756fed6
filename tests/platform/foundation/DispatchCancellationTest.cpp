#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "platform/foundation/Dispatch.h"

namespace {

using Result = DispatchSemaphore::WaitResult;

TEST(DispatchSemaphoreCancellableWait, EndsOnSignalCancellationOrTimeOut)
{
    // Signal before the wait: taken at once, the count is used up.
    auto token = DispatchCancellationToken::create();
    auto semaphore = DispatchSemaphore::create(1);
    EXPECT_EQ(semaphore->wait(token, 0), Result::Signalled);
    EXPECT_EQ(semaphore->wait(token, 0), Result::TimedOut);

    // A cancellation from another thread ends a wait without a time-out.
    std::atomic<bool> waiting{false};
    Result result = Result::Signalled;
    std::thread waiter([&] {
        waiting = true;
        result = semaphore->wait(token, -1);
    });
    while (!waiting)
        std::this_thread::yield();
    token->cancel();
    waiter.join();
    EXPECT_EQ(result, Result::Cancelled);

    // Once cancelled, every later wait ends at once; a late signal stays in the count and
    // is not reported as a cancellation.
    EXPECT_EQ(semaphore->wait(token, -1), Result::Cancelled);
    semaphore->signal();
    EXPECT_EQ(semaphore->wait(token, -1), Result::Signalled);

    // Without a token it is the plain wait with a time-out.
    auto other = DispatchSemaphore::create(0);
    EXPECT_EQ(other->wait(nullptr, 10), Result::TimedOut);
    other->signal();
    EXPECT_EQ(other->wait(nullptr, -1), Result::Signalled);
}

TEST(DispatchSemaphoreCancellableWait, OneTokenWakesEveryWaiter)
{
    auto token = DispatchCancellationToken::create();
    auto semaphore = DispatchSemaphore::create(0);
    std::atomic<int> cancelled{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; ++i) {
        waiters.emplace_back([&] {
            if (semaphore->wait(token, -1) == Result::Cancelled)
                ++cancelled;
        });
    }
    token->cancel();
    token->cancel(); // a second cancel changes nothing
    for (std::thread &t : waiters)
        t.join();
    EXPECT_EQ(cancelled.load(), 4);
    EXPECT_TRUE(token->isCancelled());
}

TEST(DispatchGroupGuard, LeavesExactlyOnceWhateverPathTheWorkTakes)
{
    auto group = DispatchGroup::create();
    {
        DispatchGroupGuard guard(group);
        EXPECT_EQ(group->count(), 1);
        guard.leave();
        guard.leave();
        EXPECT_TRUE(guard.hasLeft());
        EXPECT_EQ(group->count(), 0);
    }
    EXPECT_EQ(group->count(), 0); // the destructor does not leave again

    // An exception thrown inside the work still leaves the group once.
    try {
        DispatchGroupGuard guard(group);
        throw std::runtime_error("work failed");
    } catch (const std::runtime_error &) {
    }
    EXPECT_EQ(group->count(), 0);

    // Carried into a block that is dropped without running, it leaves when the block goes.
    {
        auto shared = std::make_shared<DispatchGroupGuard>(group);
        DispatchBlock block = [shared] { shared->leave(); };
        EXPECT_EQ(group->count(), 1);
    }
    EXPECT_EQ(group->count(), 0);
    EXPECT_TRUE(group->wait(5000));

    // Moving hands the entry over: only the new owner leaves.
    DispatchGroupGuard first(group);
    DispatchGroupGuard second(std::move(first));
    EXPECT_TRUE(first.hasLeft());
    EXPECT_EQ(group->count(), 1);
    second.leave();
    EXPECT_EQ(group->count(), 0);
    // A null group is allowed and does nothing.
    DispatchGroupGuard none(nullptr);
    EXPECT_TRUE(none.hasLeft());
}

} // namespace
