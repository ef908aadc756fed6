// The preview follows its effect chain: nobody asks it to re-render. Paused, the edits of one
// turn of the event loop show in one re-render of the held frame; playing, the next frame
// shows them.

#include <gtest/gtest.h>

#include "PreviewTestSupport.h"

#include "platform/image/FilterInput.h"
#include "platform/image/PixelBufferPool.h"
#include "platform/image/RenderContext.h"
#include "support/TestEnvironment.h"

namespace chainfollowingtest {

namespace {

// Frame size shared by the pool and by each buffer the tests deliver. redOf reads the second pixel
// of the second row, so neither side may go below 2.
constexpr int kWidth = 8;
constexpr int kHeight = 4;

// Paints its input's extent with the red of "inputLevel" (0 to 1).
class LevelEffect : public Filter
{
public:
    LevelEffect()
    {
        setName(QStringLiteral("LevelEffect"));
        // The level defaults to 0, so the effect paints black until a test sets it. outputImage
        // does not read inputColor; it is there so that a test can edit a parameter of colour
        // type.
        declareInputs({FilterInput::image(kCIInputImageKey), FilterInput::number(QStringLiteral("inputLevel"), 0),
                       FilterInput::color(QStringLiteral("inputColor"), QVariant::fromValue(Color(0, 0, 0, 1)))});
    }
    Image outputImage() const override
    {
        const Image in = imageForKey(kCIInputImageKey);
        if (in.isNull())
            return in;
        const double level = numberForKey(QStringLiteral("inputLevel"));
        return Image::imageWithColor(Color(level, 0, 0, 1)).imageByCroppingToRect(in.extent());
    }
};

// The red byte, 0 to 255, of one pixel of a BGRA sample, or -1 when there is no sample or no image
// buffer, which no painted level can give.
int redOf(const SampleBufferRef &sample)
{
    const PixelBufferRef buffer = sample ? sample->imageBuffer() : nullptr;
    if (!buffer)
        return -1;
    const auto *base = static_cast<const uint8_t *>(buffer->baseAddress());
    // Row 1, column 1: one whole row, one pixel of 4 bytes, then 2 bytes past blue and green. The
    // row length comes from the buffer because rows may be padded beyond kWidth * 4.
    return base[buffer->bytesPerRow() + 4 + 2];
}

// Each test edits the chain, spins the event loop and then looks at the samples enqueued, the
// re-renders counted and the jobs pending. An edit shows no effect in these before the spin.
class ChainFollowing : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PlaybackEngine &engine = rig.playback();
        {
            PlayedMedium medium = engine.medium();
            medium.videoTimeScale = 600;
            engine.adoptMedium(std::move(medium));
        }
        engine.previewPipeline().coreImageContext =
            std::make_shared<RenderContext>(QVariantMap{{QStringLiteral("kCIContextWorkingColorSpace"), QVariant()}});
        engine.previewPipeline().pixelBufferPool = PixelBufferPool::create(kCVPixelFormatType_32BGRA, kWidth, kHeight);
        engine.previewPipeline().drawingPixelBuffer = engine.previewPipeline().pixelBufferPool->createPixelBuffer();
        entry = makeEntry(effect, 0, 10);
        rig.chain.appendEntry(entry);
        // The frame held: the preview showed it once.
        ASSERT_TRUE(engine.copyAndDisplayPixelBuffer(PixelBuffer::create(kWidth, kHeight, kCVPixelFormatType_32BGRA),
                                                     MediaTime::makeWithSeconds(1, 600), true, false));
        // Lets any re-render caused by appending the entry run now. Without this, and the clearing
        // and counting after it, the set-up's own work would be taken for the test's.
        testenv::spin();
        rig.enqueued.clear();
        rendersBefore = engine.previewPipeline().staticPixelBufferUpdates;
    }
    void setLevel(double level) { rig.chain.setParameter(effect.get(), QStringLiteral("inputLevel"), level); }
    // Counted from the end of SetUp and never reset within a test, so later checks in a test see
    // the running total.
    int renders() const { return int(rig.playback().previewPipeline().staticPixelBufferUpdates - rendersBefore); }

    PreviewRig rig;
    std::shared_ptr<LevelEffect> effect = std::make_shared<LevelEffect>();
    FilterEntryRef entry;
    quint64 rendersBefore = 0;
};

TEST_F(ChainFollowing, PausedTheEditsOfOneTurnShowInOneReRender)
{
    // A hundred edits, 0.01 to 1.00, with no spin between them, so they all fall in one turn.
    for (int k = 1; k <= 100; ++k)
        setLevel(k / 100.0);
    // An edit of another kind, which must join the same re-render as the parameter changes.
    rig.chain.setEntryFade(entry, 0, 0);
    EXPECT_TRUE(rig.enqueued.isEmpty()) << "nothing is drawn while the turn goes on";
    testenv::spin();
    ASSERT_EQ(rig.enqueued.size(), 1);
    EXPECT_EQ(renders(), 1);
    EXPECT_EQ(redOf(rig.enqueued.first()), 255) << "the last value shows";

    // The next turn's edit is a re-render of its own.
    setLevel(0.0);
    testenv::spin();
    ASSERT_EQ(rig.enqueued.size(), 2);
    EXPECT_EQ(redOf(rig.enqueued.last()), 0);
}

TEST_F(ChainFollowing, PlayingTheNextFrameShowsTheChange)
{
    rig.playing = true;
    setLevel(1.0);
    testenv::spin();
    EXPECT_TRUE(rig.enqueued.isEmpty());
    EXPECT_EQ(renders(), 0);
    EXPECT_TRUE(rig.playback().isPending(PlaybackJob::UpdateCompositingRectWhilePlaying))
        << "the placed effects' rectangles follow at that frame";

    ASSERT_TRUE(rig.playback().copyAndDisplayPixelBuffer(
        PixelBuffer::create(kWidth, kHeight, kCVPixelFormatType_32BGRA), MediaTime::makeWithSeconds(2, 600), true, false));
    ASSERT_EQ(rig.enqueued.size(), 1);
    EXPECT_EQ(redOf(rig.enqueued.first()), 255);
    // The delivered frame has used up the pending job. The colour check below depends on this,
    // since a job left over would look like one the colour had caused.
    EXPECT_FALSE(rig.playback().isPending(PlaybackJob::UpdateCompositingRectWhilePlaying));

    // A colour never moves a rectangle.
    rig.chain.setParameter(effect.get(), QStringLiteral("inputColor"), QVariant::fromValue(Color(1, 0, 0, 1)));
    EXPECT_FALSE(rig.playback().isPending(PlaybackJob::UpdateCompositingRectWhilePlaying));
    // A paused effect leaves the picture at once, even while playing.
    rig.chain.setEntryState(entry, false);
    testenv::spin();
    // The total for the whole test: the frame delivered above added nothing to it.
    EXPECT_EQ(renders(), 1);
}

TEST_F(ChainFollowing, ABulkChangeUnderTheLockedTimeRecordShowsWhenItIsReleased)
{
    const auto lock = [&](bool locked) {
        editPlayerTimeRecord(rig.playback(), [&](PlayerTimeRecord &record) { record.timeLocked = locked; });
    };
    lock(true);
    setLevel(0.5);
    testenv::spin();
    EXPECT_EQ(renders(), 0);
    // The edits made under the lock come from two turns, yet the release brings one re-render,
    // with the later value.
    setLevel(1.0);
    lock(false);
    testenv::spin();
    EXPECT_EQ(renders(), 1);
    ASSERT_EQ(rig.enqueued.size(), 1);
    EXPECT_EQ(redOf(rig.enqueued.first()), 255);

    // Released with nothing held back: nothing to show again.
    lock(true);
    lock(false);
    testenv::spin();
    EXPECT_EQ(renders(), 1);
}

TEST_F(ChainFollowing, AnItemNotReadyYetTakesTheReRenderWithItsFirstFrame)
{
    rig.ready = false;
    setLevel(1.0);
    testenv::spin();
    EXPECT_EQ(renders(), 0);
    // The re-render is kept as a pending job, not dropped.
    EXPECT_TRUE(rig.playback().isPending(PlaybackJob::UpdateStaticPixelBuffer));
}

TEST_F(ChainFollowing, ATeardownDropsTheReRenderStillToCome)
{
    setLevel(1.0);
    // Comes before the spin, while the edit's re-render is still waiting for its turn.
    rig.playback().releasePreviewPipeline();
    testenv::spin();
    EXPECT_EQ(renders(), 0);
}

} // namespace

} // namespace chainfollowingtest
