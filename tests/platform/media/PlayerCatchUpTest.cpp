// Composing slower than real time: the player's video thread aims ahead of the clock by the
// clock time a frame takes to come, and the frame due when the clock stands is always
// composed.

#include "PlayerTestSupport.h"

#include "platform/media/AsynchronousVideoCompositionRequest.h"
#include "platform/media/PixelBufferAttributes.h"
#include "platform/media/VideoCompositing.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <set>
#include <thread>
#include <vector>

namespace playercatchuptest {

using namespace PlayerTestSupport;

// Answers each request with its first source frame once the clock has moved on by `cost`
// seconds since the request came: composing is slower than real time by that much. (It
// gives up waiting after a few seconds of wall time, so that a test stopped early ends.)
class SlowCompositor : public VideoCompositing
{
public:
    ManualPlayerClockRef clock;
    std::atomic<double> cost{0.0};

    QVariantMap sourcePixelBufferAttributes() const override
    {
        return {{QString::fromLatin1(kCVPixelBufferPixelFormatTypeKey), uint(kCVPixelFormatType_32BGRA)}};
    }
    QVariantMap requiredPixelBufferAttributesForRenderContext() const override { return sourcePixelBufferAttributes(); }
    void renderContextChanged(const VideoCompositionRenderContextRef &) override {}
    void startVideoCompositionRequest(const AsynchronousVideoCompositionRequestRef &request) override
    {
        if (clock) {
            const double until = clock->seconds() + cost.load();
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (cost.load() > 0 && clock->seconds() < until - 1e-9 && std::chrono::steady_clock::now() < giveUp)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        for (int32_t id : request->sourceTrackIDs())
            if (PixelBufferRef frame = request->sourceFrameByTrackID(id)) {
                request->finishWithComposedVideoFrame(frame);
                return;
            }
        request->finishWithError(QStringLiteral("no source"));
    }
};

} // namespace playercatchuptest

using namespace playercatchuptest;

// Each frame takes 2.5 frames of clock time to compose, so the video thread falls behind
// and aims ahead of the clock. The frames that show come in order, and once the clock
// stands the frame due then shows, though the catch-up had aimed past it (a lead taken
// from the wall clock rather than the player's clock left it out for good).
TEST(PlayerCatchUp, SlowComposingShowsTheFrameDueWhenTheClockStands)
{
    VideoCompositing::registerCompositorClass(QStringLiteral("SlowCompositor"),
                                              [] { return std::make_shared<SlowCompositor>(); });
    Rig rig;
    ASSERT_TRUE(rig.start(QStringLiteral("SlowCompositor")));
    auto compositor = std::dynamic_pointer_cast<SlowCompositor>(rig.item->customVideoCompositor());
    ASSERT_TRUE(compositor);
    ASSERT_EQ(rig.shownIndex(), 0);
    compositor->clock = rig.clock;
    compositor->cost = 2.5 / 30.0;
    rig.player->play();

    std::set<int> shown;
    std::vector<int> order;
    for (int slot = 1; slot <= 40; ++slot) {
        rig.advance(1.0 / 30.0, 1.0 / 30.0);
        const int index = frameIndex(rig.videoOutput->copyPixelBufferForItemTime(rig.player->currentTime()));
        if (index >= 0 && shown.insert(index).second)
            order.push_back(index);
    }
    EXPECT_FALSE(shown.empty());
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));

    // The clock stands: the frame due now comes, whatever was aimed at before.
    compositor->cost = 0.0;
    testenv::spin(20);
    const int due = int(rig.player->currentTime().seconds() * 30.0 + 1e-6);
    EXPECT_EQ(rig.shownIndex(), due);
}
