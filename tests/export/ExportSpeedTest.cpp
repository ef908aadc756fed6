// Slow motion in an export: each source frame written n times in consecutive slots, the
// in-between frames blending from the previous frame in every pool format, and a refused
// first frame retried with the next.
#include "ExportTestSupport.h"

#include "platform/image/PixelBufferIO.h"
#include "platform/image/PixelBufferPool.h"

#include <gtest/gtest.h>

namespace exportspeedtest {

using namespace exporttest;

// One appended frame: its time and its first pixel's red as a fraction.
struct Written
{
    MediaTime time;
    float red = 0;
    float alpha = 0;
};

// Runs the exporter with its buffer source and its frame appender replaced, so that each test sees
// the frames in the order they would be written.
class ExportSpeedTest : public ::testing::Test
{
protected:
    // Not GoogleTest's SetUp, which is spelled with a capital: nothing calls this by itself, so a
    // test must do so before its first frame.
    void setUp(double rate, double fps, OSType poolFormat = kCVPixelFormatType_32BGRA)
    {
        window.source.videoRate = rate;
        window.source.pixelFormatType = {poolFormat};
        exporter.setUpForTesting(window.source, {16, 16}, fps);
        // The callback holds the pool, which keeps it alive for as long as buffers are drawn from
        // it.
        exporter.setPixelBufferSourceForTesting(
            [pool = PixelBufferPool::create(poolFormat, 16, 16)] { return pool->createPixelBuffer(); });
        exporter.setFrameAppenderForTesting([this](const PixelBufferRef &buffer, const MediaTime &time) {
            // Refuses one frame only and records nothing for it; the flag clears itself, so the
            // next append succeeds.
            if (refuseNext) {
                refuseNext = false;
                return false;
            }
            std::vector<float> row(size_t(buffer->width()) * 4);
            PixelBufferIO::readRows(*buffer, 0, 1, row.data(), row.size());
            written.append({time, row[0], row[3]});
            return true;
        });
    }

    void slowMotion(uint8_t grey)
    {
        exporter.processFramesSlowMotionWithIndex(&index, sampleOf(solidFrame(16, 16, grey, grey, grey), 0), nullptr);
    }

    RecordingExportWindow window;
    EffectChain chain;
    // Built from the members above, which must stay declared before it because members are
    // initialised in declaration order.
    VideoExporter exporter{chain, window, window, window.playback};
    QList<Written> written;
    // The next output slot, advanced by the exporter once a frame is written.
    int64_t index = 0;
    bool refuseNext = false;
};

// The first frame fills one slot, each later one two: a blend, then the frame itself, so 1 + 2 + 2
// = 5. At 30 fps a slot is 60000000 / 30 = 2000000 units.
TEST_F(ExportSpeedTest, HalfSpeedWritesEachFrameTwiceWithABlendBetween)
{
    setUp(0.5, 30);
    slowMotion(100);
    slowMotion(200);
    slowMotion(100);
    ASSERT_EQ(written.size(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(written.at(i).time, MediaTime::make(int64_t(i) * 2000000, 60000000)) << i;
    const float expected[] = {100, 150, 200, 150, 100};
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(written.at(i).red * 255, expected[i], 1.0) << "frame " << i;
        EXPECT_EQ(written.at(i).alpha, 1.0f);
    }
    EXPECT_EQ(index, 5);
}

TEST_F(ExportSpeedTest, InBetweenFramesBlendInEveryPoolFormat)
{
    struct Case {
        OSType format;
        float tolerance; // in 8-bit steps
    };
    // A quarter speed: weights 0.25, 0.5, 0.75 of the current frame.
    for (const Case c : {Case{kCVPixelFormatType_32BGRA, 1.0f}, Case{kCVPixelFormatType_420YpCbCr10BiPlanarVideoRange, 1.5f},
                         Case{kCVPixelFormatType_64RGBAHalf, 1.0f}}) {
        written.clear();
        // Slot zero makes the next grey a first frame again, written once without a blend.
        index = 0;
        setUp(0.25, 25, c.format);
        slowMotion(100);
        slowMotion(200);
        ASSERT_EQ(written.size(), 5) << fourCharCodeString(c.format).toStdString();
        const float expected[] = {100, 125, 150, 175, 200};
        for (int i = 0; i < 5; ++i)
            EXPECT_NEAR(written.at(i).red * 255, expected[i], c.tolerance)
                << fourCharCodeString(c.format).toStdString() << " frame " << i;
        EXPECT_EQ(written.at(4).time, MediaTime::make(4 * 2400000, 60000000));
    }
}

// The refused 100 must leave no trace: 200 is then written unblended at time zero, where a kept
// 100 would have made it 150.
TEST_F(ExportSpeedTest, ARefusedFirstFrameIsRetriedWithTheNext)
{
    setUp(0.5, 25);
    refuseNext = true;
    slowMotion(100);
    EXPECT_EQ(index, 0);
    EXPECT_TRUE(written.isEmpty());
    EXPECT_FALSE(exporter.failed());
    slowMotion(200);
    ASSERT_EQ(written.size(), 1);
    EXPECT_EQ(written.at(0).time, MediaTime::zero());
    EXPECT_NEAR(written.at(0).red * 255, 200, 1.0);
    slowMotion(100);
    ASSERT_EQ(written.size(), 3);
    EXPECT_NEAR(written.at(1).red * 255, 150, 1.0) << "blended from the frame that was written first";
}

TEST_F(ExportSpeedTest, APoolWithoutBuffersFailsTheExport)
{
    setUp(0.5, 25);
    // Must follow setUp, which installs a working pool. Unlike a refused append, a missing buffer
    // fails the export.
    exporter.setPixelBufferSourceForTesting([] { return PixelBufferRef(); });
    slowMotion(100);
    EXPECT_TRUE(exporter.failed());
    EXPECT_TRUE(written.isEmpty());
}

} // namespace exportspeedtest
