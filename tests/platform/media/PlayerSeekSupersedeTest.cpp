// A seek that a newer one replaces is given up, not waited for: the main thread's second
// seek returns while the render of the first is still stuck in a frame, the first seek is
// reported as not finished, and the second lands and shows its frame.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "PlayerTestSupport.h"
#include "support/TestEnvironment.h"

// Named after the file: unity builds compile it together with its neighbours.
namespace playerseeksupersedetest {

using namespace PlayerTestSupport;

// Answers each request with its source frame; while closed, the render's thread that asks
// for a frame from 1 s on stays in the call, as a decode that takes its time does (frames
// before, read ahead of the first one shown, come as they are asked for).
class GateCompositor : public SourceFrameCompositor
{
public:
    void startVideoCompositionRequest(const AsynchronousVideoCompositionRequestRef &request) override
    {
        {
            std::unique_lock guard(lock);
            if (!open && request->compositionTime() >= MediaTime::make(1, 1)) {
                ++waiting;
                changed.notify_all();
                changed.wait(guard, [this] { return open; });
                --waiting;
            }
        }
        passSourceFrame(request);
    }
    void cancelAllPendingVideoCompositionRequests() override {}

    void setOpen(bool value)
    {
        std::lock_guard guard(lock);
        open = value;
        changed.notify_all();
    }

    std::mutex lock;
    std::condition_variable changed;
    bool open = true;
    int waiting = 0;
};

TEST(PlayerSeekSupersede, ANewerSeekGivesUpTheRenderOfTheOneBeforeWithoutWaitingForIt)
{
    VideoCompositing::registerCompositorClass(QStringLiteral("GateCompositor"),
                                              [] { return std::make_shared<GateCompositor>(); });
    Rig rig;
    ASSERT_TRUE(rig.start(QStringLiteral("GateCompositor")));
    auto gate = std::dynamic_pointer_cast<GateCompositor>(rig.item->customVideoCompositor());
    ASSERT_TRUE(gate);
    ASSERT_EQ(rig.shownIndex(), 0);

    gate->setOpen(false);
    std::optional<bool> first, second;
    rig.player->seekToTime(MediaTime::make(30, 30), MediaTime::zero(), MediaTime::zero(), [&](bool finished) { first = finished; });
    {
        // The render of the first seek is now in a frame it cannot leave.
        std::unique_lock guard(gate->lock);
        ASSERT_TRUE(gate->changed.wait_for(guard, std::chrono::seconds(60), [&] { return gate->waiting > 0; }));
    }
    // Should the seek wait for that render, the gate opens after a while so that the test
    // ends, and it shows.
    std::atomic<bool> openedToEndAWait{false}, done{false};
    std::thread rescue([&] {
        for (int i = 0; i < 2000 && !done; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!done) {
            openedToEndAWait = true;
            gate->setOpen(true);
        }
    });
    rig.player->seekToTime(MediaTime::make(45, 30), MediaTime::zero(), MediaTime::zero(), [&](bool finished) { second = finished; });
    const bool waited = openedToEndAWait;
    done = true;
    rescue.join();
    EXPECT_FALSE(waited) << "the second seek waited for the first one's render";

    gate->setOpen(true);
    ASSERT_TRUE(testenv::waitUntil([&] { return first && second; }, 60000));
    EXPECT_FALSE(*first) << "the seek replaced is reported as not finished";
    EXPECT_TRUE(*second);
    EXPECT_EQ(rig.player->currentTime(), MediaTime::make(45, 30));
    EXPECT_EQ(rig.shownIndex(), 45);
}

} // namespace playerseeksupersedetest
