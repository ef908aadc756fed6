#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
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

// A wait that checks the token while holding its semaphore's lock, racing a cancel that
// runs the wakers (which take that lock) under the token's lock, must never deadlock.
// The race runs on threads of its own so that a deadlock fails here instead of hanging the
// run; on failure the stuck threads are left behind on purpose. A deadlock is a round that
// never ends, so the limit is on the time without a round finishing, not on the whole race:
// on a loaded machine a round takes as long as the scheduler makes it.
TEST(DispatchSemaphoreCancellableWait, CancelRacingManyWaitsNeverDeadlocks)
{
    constexpr int kRounds = 1000;
    struct Race {
        std::atomic<int> roundsDone{0};
        std::promise<void> done;
    };
    auto race = std::make_shared<Race>();
    std::future<void> finished = race->done.get_future();
    std::thread([race] {
        for (int round = 0; round < kRounds; ++round) {
            auto token = DispatchCancellationToken::create();
            auto semaphore = DispatchSemaphore::create(0);
            std::thread waiter([token, semaphore] {
                // Short time-outs make the waiter re-check the token over and over.
                while (semaphore->wait(token, 0) == DispatchSemaphore::WaitResult::TimedOut) {
                }
            });
            std::thread canceller([token] { token->cancel(); });
            canceller.join();
            waiter.join();
            ++race->roundsDone;
        }
        race->done.set_value();
    }).detach();
    const auto stallLimit = std::chrono::seconds(30);
    int seen = 0;
    auto lastProgress = std::chrono::steady_clock::now();
    while (finished.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
        const int now = race->roundsDone.load();
        if (now != seen) {
            seen = now;
            lastProgress = std::chrono::steady_clock::now();
        }
        const bool stalled = std::chrono::steady_clock::now() - lastProgress >= stallLimit;
        ASSERT_FALSE(stalled) << "a cancellable wait and the token's cancel deadlocked in round " << seen;
    }
    EXPECT_EQ(race->roundsDone.load(), kRounds);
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
