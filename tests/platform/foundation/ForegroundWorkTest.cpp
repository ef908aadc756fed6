#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "platform/foundation/ThreadPriority.h"

namespace {

using Clock = std::chrono::steady_clock;

// giveWay() on a thread of its own, lowered below the caller's priority or not; `returned`
// is set once it returns.
std::thread givingWay(bool background, std::atomic<bool> &returned, std::function<bool()> interrupted = {})
{
    return std::thread([background, &returned, interrupted] {
        if (background)
            lowerCurrentThreadPriority();
        ForegroundWork::giveWay(interrupted);
        returned = true;
    });
}

// Whether `flag` is set within `ms`.
bool setWithin(const std::atomic<bool> &flag, int ms)
{
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    while (!flag && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return flag;
}

} // namespace

TEST(ForegroundWork, BackgroundThreadsWaitWhileAClaimIsHeld)
{
    ASSERT_FALSE(ForegroundWork::isClaimed());
    {
        // Nothing claimed: no wait.
        std::atomic<bool> returned{false};
        std::thread t = givingWay(true, returned);
        EXPECT_TRUE(setWithin(returned, 500));
        t.join();
    }
    ForegroundWork::Claim claim = ForegroundWork::claim();
    ASSERT_TRUE(ForegroundWork::isClaimed());
    {
        // A thread that did not lower its priority goes on.
        std::atomic<bool> returned{false};
        std::thread t = givingWay(false, returned);
        EXPECT_TRUE(setWithin(returned, 500));
        t.join();
    }
    {
        // A background thread waits until the last claim goes: a claim moved on is one claim.
        std::atomic<bool> returned{false};
        std::thread t = givingWay(true, returned);
        EXPECT_FALSE(setWithin(returned, 200));
        ForegroundWork::Claim moved = std::move(claim);
        claim.reset();
        EXPECT_FALSE(setWithin(returned, 100));
        EXPECT_TRUE(ForegroundWork::isClaimed());
        moved.reset();
        EXPECT_TRUE(setWithin(returned, 500));
        t.join();
    }
    EXPECT_FALSE(ForegroundWork::isClaimed());
}

TEST(ForegroundWork, AWaitEndsWhenInterruptedOrAfterTheLongestWait)
{
    const ForegroundWork::Claim claim = ForegroundWork::claim();
    {
        std::atomic<bool> stop{false};
        std::atomic<bool> returned{false};
        std::thread t = givingWay(true, returned, [&stop] { return stop.load(); });
        EXPECT_FALSE(setWithin(returned, 100));
        stop = true;
        EXPECT_TRUE(setWithin(returned, 500));
        t.join();
    }
    {
        // Claimed throughout: the background work goes on after the longest wait.
        std::atomic<bool> returned{false};
        const auto began = Clock::now();
        std::thread t = givingWay(true, returned);
        t.join();
        EXPECT_GE(Clock::now() - began, std::chrono::milliseconds(ForegroundWork::kLongestWaitMs));
    }
}
