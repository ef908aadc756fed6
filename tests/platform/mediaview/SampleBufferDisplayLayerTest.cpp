#include "platform/mediaview/SampleBufferDisplayLayer.h"

#include "platform/foundation/Dispatch.h"
#include "platform/image/PixelBuffer.h"
#include "platform/media/VideoFormatDescription.h"

#include "support/TestEnvironment.h"

#include <QFloat16>
#include <QWindow>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <set>

namespace {

SampleBufferRef sampleFor(const PixelBufferRef &buffer, bool displayImmediately = false)
{
    const SampleTimingInfo timing{MediaTime::invalid(), MediaTime::zero(), MediaTime::invalid()};
    SampleBufferRef sample =
        SampleBuffer::createForImageBuffer(buffer, VideoFormatDescription::createForImageBuffer(buffer), timing);
    if (sample && displayImmediately)
        sample->setAttachment(QString::fromLatin1(kSampleAttachmentKey_DisplayImmediately), true);
    return sample;
}

void tag(PixelBuffer &buffer, const char *primaries, const char *transfer, const char *matrix)
{
    const auto mode = AttachmentMode::ShouldPropagate;
    buffer.setAttachment(QString::fromLatin1(kCVImageBufferColorPrimariesKey), QString::fromLatin1(primaries), mode);
    buffer.setAttachment(QString::fromLatin1(kCVImageBufferTransferFunctionKey), QString::fromLatin1(transfer), mode);
    buffer.setAttachment(QString::fromLatin1(kCVImageBufferYCbCrMatrixKey), QString::fromLatin1(matrix), mode);
}

// Opaque BGRA of one colour; the top half `top`, the bottom half `bottom` when given.
PixelBufferRef bgra(int w, int h, QRgb top, std::optional<QRgb> bottom = {})
{
    PixelBufferRef buffer = PixelBuffer::create(w, h, kCVPixelFormatType_32BGRA);
    for (int y = 0; y < h; ++y) {
        const QRgb c = (bottom && y >= h / 2) ? *bottom : top;
        auto *row = static_cast<uint8_t *>(buffer->baseAddress()) + y * buffer->bytesPerRow();
        for (int x = 0; x < w; ++x) {
            row[4 * x + 0] = uint8_t(qBlue(c));
            row[4 * x + 1] = uint8_t(qGreen(c));
            row[4 * x + 2] = uint8_t(qRed(c));
            row[4 * x + 3] = 255;
        }
    }
    return buffer;
}

// 10-bit video-range Y'CbCr 4:2:0 of one colour, codes as given (P010 layout).
PixelBufferRef x420(int w, int h, int y, int cb, int cr)
{
    PixelBufferRef buffer = PixelBuffer::create(w, h, kCVPixelFormatType_420YpCbCr10BiPlanarVideoRange);
    for (int row = 0; row < buffer->heightOfPlane(0); ++row) {
        auto *p = reinterpret_cast<uint16_t *>(static_cast<uint8_t *>(buffer->baseAddressOfPlane(0))
                                               + row * buffer->bytesPerRowOfPlane(0));
        for (int x = 0; x < buffer->widthOfPlane(0); ++x)
            p[x] = uint16_t(y << 6);
    }
    for (int row = 0; row < buffer->heightOfPlane(1); ++row) {
        auto *p = reinterpret_cast<uint16_t *>(static_cast<uint8_t *>(buffer->baseAddressOfPlane(1))
                                               + row * buffer->bytesPerRowOfPlane(1));
        for (int x = 0; x < buffer->widthOfPlane(1); ++x) {
            p[2 * x] = uint16_t(cb << 6);
            p[2 * x + 1] = uint16_t(cr << 6);
        }
    }
    return buffer;
}

// Half-float RGBA of one opaque colour.
PixelBufferRef rgha(int w, int h, float r, float g, float b)
{
    PixelBufferRef buffer = PixelBuffer::create(w, h, kCVPixelFormatType_64RGBAHalf);
    for (int y = 0; y < h; ++y) {
        auto *row = reinterpret_cast<qfloat16 *>(static_cast<uint8_t *>(buffer->baseAddress()) + y * buffer->bytesPerRow());
        for (int x = 0; x < w; ++x) {
            row[4 * x + 0] = qfloat16(r);
            row[4 * x + 1] = qfloat16(g);
            row[4 * x + 2] = qfloat16(b);
            row[4 * x + 3] = qfloat16(1.0f);
        }
    }
    return buffer;
}

double sRGBEncode(double linear)
{
    return linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
}

// SMPTE ST 2084 signal for a light level in cd/m².
double pqSignal(double nits)
{
    const double m1 = 2610.0 / 16384, m2 = 2523.0 / 4096 * 128, c1 = 3424.0 / 4096, c2 = 2413.0 / 4096 * 32,
                 c3 = 2392.0 / 4096 * 32;
    const double y = std::pow(nits / 10000.0, m1);
    return std::pow((c1 + c2 * y) / (1 + c3 * y), m2);
}

// Y' code of a grey at signal `v` in 10-bit video range.
int grey10(double v)
{
    return int(std::lround(64 + 876 * v));
}

class DisplayLayerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        layer.resize(320, 240);
    }

    void showLayer()
    {
        layer.show();
        ASSERT_TRUE(testenv::waitUntil([&] {
            return layer.windowHandle() && layer.windowHandle()->isExposed();
        }));
    }

    // Waits until the layer has painted what it holds.
    void waitPainted()
    {
        ASSERT_TRUE(testenv::waitUntil([&] { return layer.isReadyForMoreMediaData(); }));
    }

    QRgb centrePixel()
    {
        return layer.grab().toImage().pixel(layer.width() / 2, layer.height() / 2);
    }

    // The converted bitmap of `buffer`, shown immediately.
    QImage shownImage(const PixelBufferRef &buffer)
    {
        layer.enqueueSampleBuffer(sampleFor(buffer, true));
        QImage image;
        testenv::waitUntil([&] {
            image = layer.displayedImage();
            return !image.isNull();
        });
        return image;
    }

    SampleBufferDisplayLayer layer;
};

TEST_F(DisplayLayerTest, StartsWithTheLayerStyleOfThePreview)
{
    EXPECT_EQ(layer.videoGravity(), SampleBufferDisplayLayer::VideoGravity::ResizeAspect);
    EXPECT_EQ(layer.borderColor(), QColor(Qt::black));
    EXPECT_EQ(layer.borderWidth(), 1.0);
    EXPECT_EQ(layer.shadowColor(), QColor(Qt::black));
    EXPECT_EQ(layer.shadowOpacity(), 1.0);
    EXPECT_EQ(layer.shadowRadius(), 6.0);
    EXPECT_EQ(layer.shadowOffset(), QSizeF(0, 0));
}

TEST_F(DisplayLayerTest, FlushShowsTheLatestFrameWhetherMarkedOrNot)
{
    showLayer();
    for (bool immediately : {true, false}) {
        SCOPED_TRACE(immediately ? "display immediately" : "unmarked");
        const SampleBufferRef first = sampleFor(bgra(64, 48, qRgb(255, 0, 0)), immediately);
        const SampleBufferRef second = sampleFor(bgra(64, 48, qRgb(0, 255, 0)), immediately);
        layer.enqueueSampleBuffer(first);
        layer.enqueueSampleBuffer(second);
        layer.flush();
        EXPECT_EQ(layer.currentSampleBuffer(), second);
        waitPainted();
        EXPECT_EQ(layer.currentSampleBuffer(), second);
        EXPECT_EQ(centrePixel(), qRgb(0, 255, 0));
    }
}

TEST_F(DisplayLayerTest, UnmarkedFramesShowInOrderOnePerPaint)
{
    showLayer();
    const SampleBufferRef first = sampleFor(bgra(64, 48, qRgb(255, 0, 0)));
    const SampleBufferRef second = sampleFor(bgra(64, 48, qRgb(0, 0, 255)));
    layer.enqueueSampleBuffer(first);
    layer.enqueueSampleBuffer(second);
    EXPECT_EQ(layer.currentSampleBuffer(), first);
    waitPainted();
    EXPECT_EQ(layer.currentSampleBuffer(), second);
    // A marked frame jumps the queue.
    const SampleBufferRef third = sampleFor(bgra(64, 48, qRgb(0, 255, 0)));
    const SampleBufferRef marked = sampleFor(bgra(64, 48, qRgb(255, 255, 255)), true);
    layer.enqueueSampleBuffer(third);
    layer.enqueueSampleBuffer(marked);
    EXPECT_EQ(layer.currentSampleBuffer(), marked);
    waitPainted();
    EXPECT_EQ(layer.currentSampleBuffer(), marked);
}

TEST_F(DisplayLayerTest, NotReadyUntilTheFrameHasBeenPainted)
{
    showLayer();
    waitPainted();
    layer.enqueueSampleBuffer(sampleFor(bgra(64, 48, qRgb(10, 20, 30)), true));
    EXPECT_FALSE(layer.isReadyForMoreMediaData());
    // A frame that needs conversion is not ready before its bitmap is painted either.
    waitPainted();
    PixelBufferRef hdr = bgra(64, 48, qRgb(10, 20, 30));
    tag(*hdr, kCVImageBufferColorPrimaries_ITU_R_2020, kCVImageBufferTransferFunction_SMPTE_ST_2084_PQ,
        kCVImageBufferYCbCrMatrix_ITU_R_2020);
    layer.enqueueSampleBuffer(sampleFor(hdr, true));
    EXPECT_FALSE(layer.isReadyForMoreMediaData());
    waitPainted();
    EXPECT_FALSE(layer.displayedImage().isNull());
}

TEST_F(DisplayLayerTest, AHiddenLayerIsAlwaysReadyAndKeepsOnlyTheLatest)
{
    ASSERT_FALSE(layer.isVisible());
    std::vector<SampleBufferRef> frames;
    for (int i = 0; i < 20; ++i) {
        frames.push_back(sampleFor(bgra(16, 16, qRgb(i, i, i))));
        layer.enqueueSampleBuffer(frames.back());
        EXPECT_TRUE(layer.isReadyForMoreMediaData());
    }
    EXPECT_EQ(layer.currentSampleBuffer(), frames.back());
    // The frames handed over are not held on to.
    frames.pop_back();
    for (const SampleBufferRef &f : frames)
        EXPECT_EQ(f.use_count(), 1);
}

TEST_F(DisplayLayerTest, IgnoresWhatItCannotShow)
{
    layer.enqueueSampleBuffer(nullptr);
    layer.enqueueSampleBuffer(SampleBuffer::createForAudio({{0.f, 0.f}, {0.f, 0.f}}, 48000, MediaTime::zero()));
    EXPECT_EQ(layer.currentSampleBuffer(), nullptr);
    EXPECT_TRUE(layer.videoRect().isEmpty());
    layer.flush();
    EXPECT_TRUE(layer.isReadyForMoreMediaData());
}

TEST_F(DisplayLayerTest, FitsThePictureInsideItsBoundsLetterboxed)
{
    using G = SampleBufferDisplayLayer::VideoGravity;
    struct Case
    {
        QSizeF frame;
        QRectF bounds;
        G gravity;
        QRectF expected;
    };
    const Case cases[] = {
        {{1920, 1080}, {0, 0, 800, 600}, G::ResizeAspect, {0, 75, 800, 450}},
        {{1080, 1920}, {0, 0, 800, 600}, G::ResizeAspect, {231.25, 0, 337.5, 600}},
        {{640, 480}, {0, 0, 800, 600}, G::ResizeAspect, {0, 0, 800, 600}},
        {{1920, 1080}, {0, 0, 800, 600}, G::ResizeAspectFill, {-133.33333333333334, 0, 1066.6666666666667, 600}},
        {{1920, 1080}, {0, 0, 800, 600}, G::Resize, {0, 0, 800, 600}},
        {{0, 1080}, {0, 0, 800, 600}, G::ResizeAspect, {}},
        {{1920, 1080}, {0, 0, 0, 600}, G::ResizeAspect, {}},
    };
    for (const Case &c : cases) {
        const QRectF r = SampleBufferDisplayLayer::videoRectForSize(c.frame, c.bounds, c.gravity);
        EXPECT_NEAR(r.x(), c.expected.x(), 1e-9);
        EXPECT_NEAR(r.y(), c.expected.y(), 1e-9);
        EXPECT_NEAR(r.width(), c.expected.width(), 1e-9);
        EXPECT_NEAR(r.height(), c.expected.height(), 1e-9);
    }

    // The widget's own rect follows its size.
    layer.resize(800, 600);
    layer.enqueueSampleBuffer(sampleFor(PixelBuffer::create(1920, 1080, kCVPixelFormatType_32BGRA), true));
    EXPECT_EQ(layer.videoRect(), QRectF(0, 75, 800, 450));
    layer.resize(400, 300);
    EXPECT_EQ(layer.videoRect(), QRectF(0, 37.5, 400, 225));
}

TEST_F(DisplayLayerTest, PaintsBorderShadowAndLetterbox)
{
    layer.resize(200, 200);
    showLayer();
    layer.enqueueSampleBuffer(sampleFor(bgra(200, 100, qRgb(255, 255, 255)), true));
    waitPainted();
    const QImage shot = layer.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // Picture in (0, 50, 200, 100); border on the outer pixel row and column.
    EXPECT_EQ(shot.pixel(100, 100), qRgb(255, 255, 255));
    EXPECT_EQ(qAlpha(shot.pixel(0, 100)), 255);
    EXPECT_EQ(qRed(shot.pixel(0, 100)), 0);
    EXPECT_EQ(qRed(shot.pixel(100, 0)), 0);
    // The shadow darkens the letterbox right next to the picture and is gone beyond its radius.
    const QRgb background = shot.pixel(100, 25);
    EXPECT_EQ(background, shot.pixel(100, 35));
    EXPECT_LT(qGray(shot.pixel(100, 48)) + 40, qGray(background));
    EXPECT_LT(qGray(shot.pixel(100, 48)), qGray(shot.pixel(100, 45)));
    EXPECT_LT(qGray(shot.pixel(100, 151)), qGray(shot.pixel(100, 154)));
}

TEST_F(DisplayLayerTest, RunsTheWhenReadyBlockUntilStopped)
{
    showLayer();
    for (const DispatchQueueRef &queue : {DispatchQueueRef(), DispatchQueue::create(QStringLiteral("feeder queue"))}) {
        SCOPED_TRACE(queue ? "own queue" : "main queue");
        std::atomic<int> runs{0};
        std::atomic<bool> onRightThread{true};
        const QString expectedLabel = queue ? queue->label() : QStringLiteral("main");
        layer.requestMediaDataWhenReadyOnQueue(queue, [&] {
            if (DispatchQueue::currentLabel() != expectedLabel)
                onRightThread = false;
            // Feeds while ready, as a producer does.
            while (layer.isReadyForMoreMediaData())
                layer.enqueueSampleBuffer(sampleFor(bgra(32, 24, qRgb(runs % 255, 0, 0)), true));
            ++runs;
        });
        ASSERT_TRUE(testenv::waitUntil([&] { return runs >= 5; }));
        EXPECT_TRUE(onRightThread);
        layer.stopRequestingMediaData();
        testenv::spin(50); // a run already dispatched may still finish
        const int stoppedAt = runs;
        testenv::spin(200);
        EXPECT_EQ(runs, stoppedAt);
    }
}

TEST_F(DisplayLayerTest, RunsABlockThatFeedsNothingAgain)
{
    showLayer();
    int runs = 0;
    layer.requestMediaDataWhenReadyOnQueue({}, [&] { ++runs; });
    EXPECT_TRUE(testenv::waitUntil([&] { return runs >= 3; }));
    layer.stopRequestingMediaData();
    const int stoppedAt = runs;
    testenv::spin(100);
    EXPECT_EQ(runs, stoppedAt);
}

TEST_F(DisplayLayerTest, ShowsSDRBGRAWithoutACopy)
{
    for (bool tagged : {false, true}) {
        PixelBufferRef frame = bgra(64, 48, qRgb(200, 100, 50));
        if (tagged)
            tag(*frame, kCVImageBufferColorPrimaries_ITU_R_709_2, kCVImageBufferTransferFunction_ITU_R_709_2,
                kCVImageBufferYCbCrMatrix_ITU_R_709_2);
        const QImage image = shownImage(frame);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.constBits(), frame->baseAddress());
        EXPECT_EQ(image.pixel(10, 10), qRgb(200, 100, 50));
    }
}

// Converted frames, by format and tags, against sRGB values worked out by hand.
TEST_F(DisplayLayerTest, ConvertsOtherFramesByTheirTagsIntoSRGB)
{
    const double pq100 = pqSignal(100.0);
    const int grey100 = int(std::lround(255 * sRGBEncode(100.0 / 203.0)));
    struct Case
    {
        const char *name;
        PixelBufferRef frame;
        const char *primaries;
        const char *transfer;
        const char *matrix;
        QRgb expected;
    };
    const Case cases[] = {
        // Rec. 709 red in 10-bit video range; Rec. 709 video shows as it is.
        {"x420 709 red", x420(16, 16, 250, 409, 960), kCVImageBufferColorPrimaries_ITU_R_709_2,
         kCVImageBufferTransferFunction_ITU_R_709_2, kCVImageBufferYCbCrMatrix_ITU_R_709_2, qRgb(255, 0, 0)},
        {"x420 untagged grey", x420(16, 16, grey10(0.5), 512, 512), nullptr, nullptr, nullptr, qRgb(128, 128, 128)},
        // A grey of 100 cd/m² in PQ is 100/203 of SDR white: below the roll-off, so exact.
        {"x420 2020 PQ grey", x420(16, 16, grey10(pq100), 512, 512), kCVImageBufferColorPrimaries_ITU_R_2020,
         kCVImageBufferTransferFunction_SMPTE_ST_2084_PQ, kCVImageBufferYCbCrMatrix_ITU_R_2020,
         qRgb(grey100, grey100, grey100)},
        // Linear light 0.2140 is sRGB 0.5.
        {"RGhA linear grey", rgha(16, 16, 0.2140f, 0.2140f, 0.2140f), kCVImageBufferColorPrimaries_ITU_R_709_2,
         kCVImageBufferTransferFunction_Linear, "", qRgb(128, 128, 128)},
        {"RGhA 2020 PQ grey", rgha(16, 16, float(pq100), float(pq100), float(pq100)),
         kCVImageBufferColorPrimaries_ITU_R_2020, kCVImageBufferTransferFunction_SMPTE_ST_2084_PQ, "",
         qRgb(grey100, grey100, grey100)},
        {"BGRA sRGB-tagged as 709 stays", bgra(16, 16, qRgb(30, 60, 90)), kCVImageBufferColorPrimaries_ITU_R_709_2,
         kCVImageBufferTransferFunction_sRGB, kCVImageBufferYCbCrMatrix_ITU_R_709_2, qRgb(30, 60, 90)},
        {"BGRA 2020 PQ grey", bgra(16, 16, qRgb(int(std::lround(pq100 * 255)), int(std::lround(pq100 * 255)), int(std::lround(pq100 * 255)))),
         kCVImageBufferColorPrimaries_ITU_R_2020, kCVImageBufferTransferFunction_SMPTE_ST_2084_PQ,
         kCVImageBufferYCbCrMatrix_ITU_R_2020, qRgb(grey100, grey100, grey100)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.primaries)
            tag(*c.frame, c.primaries, c.transfer, c.matrix);
        const QImage image = shownImage(c.frame);
        ASSERT_FALSE(image.isNull());
        const QRgb got = image.pixel(8, 8);
        EXPECT_NEAR(qRed(got), qRed(c.expected), 2);
        EXPECT_NEAR(qGreen(got), qGreen(c.expected), 2);
        EXPECT_NEAR(qBlue(got), qBlue(c.expected), 2);
        EXPECT_EQ(qAlpha(got), 255);
    }
}

TEST_F(DisplayLayerTest, MapsHDRHighlightsInsteadOfClippingThem)
{
    int previous = -1;
    for (double nits : {203.0, 400.0, 1000.0}) {
        const int code = grey10(pqSignal(nits));
        PixelBufferRef frame = x420(16, 16, code, 512, 512);
        tag(*frame, kCVImageBufferColorPrimaries_ITU_R_2020, kCVImageBufferTransferFunction_SMPTE_ST_2084_PQ,
            kCVImageBufferYCbCrMatrix_ITU_R_2020);
        const int shown = qGreen(shownImage(frame).pixel(8, 8));
        EXPECT_GT(shown, previous) << nits << " cd/m²";
        previous = shown;
    }
    // The peak reaches white, and SDR white sits below it.
    EXPECT_GE(previous, 253);
}

TEST_F(DisplayLayerTest, ConvertedFramesKeepTheirTopRowOnTop)
{
    PixelBufferRef frame = bgra(32, 32, qRgb(255, 0, 0), qRgb(0, 0, 255));
    tag(*frame, kCVImageBufferColorPrimaries_ITU_R_2020, kCVImageBufferTransferFunction_ITU_R_709_2,
        kCVImageBufferYCbCrMatrix_ITU_R_2020);
    const QImage image = shownImage(frame);
    ASSERT_FALSE(image.isNull());
    EXPECT_NE(image.constBits(), frame->baseAddress());
    EXPECT_GT(qRed(image.pixel(16, 2)), 200);
    EXPECT_LT(qBlue(image.pixel(16, 2)), 60);
    EXPECT_GT(qBlue(image.pixel(16, 29)), 200);
    EXPECT_LT(qRed(image.pixel(16, 29)), 60);
}

// Converted frames are drawn into a few pictures of the layer's own, not a new one each: a
// picture comes back once nothing shows it, never while a bitmap made from it is still held,
// and what it held before never shows through the frame drawn into it next.
TEST_F(DisplayLayerTest, ConvertedPicturesAreReusedOnceLetGo)
{
    struct Frame
    {
        const char *name;
        int width, height;
        int y, cb, cr; // 10-bit video-range codes
        QRgb expected;
    };
    const Frame red{"red", 64, 48, 250, 409, 960, qRgb(255, 0, 0)};
    const Frame blue{"blue", 64, 48, 127, 960, 471, qRgb(0, 0, 255)};
    const Frame grey{"smaller grey", 40, 30, grey10(0.5), 512, 512, qRgb(128, 128, 128)};
    const Frame sequence[] = {red, blue, red, blue, red, blue, red, blue, grey, grey, grey, red, blue, red, blue};
    std::vector<PixelBufferRef> frames;
    for (const Frame &f : sequence) {
        frames.push_back(x420(f.width, f.height, f.y, f.cb, f.cr));
        tag(*frames.back(), kCVImageBufferColorPrimaries_ITU_R_709_2, kCVImageBufferTransferFunction_ITU_R_709_2,
            kCVImageBufferYCbCrMatrix_ITU_R_709_2);
    }
    auto expectShows = [](const QImage &image, const Frame &f) {
        ASSERT_FALSE(image.isNull());
        ASSERT_EQ(image.size(), QSize(f.width, f.height));
        for (const QPoint p : {QPoint(0, 0), QPoint(f.width - 1, f.height - 1), QPoint(f.width / 2, f.height / 3)}) {
            const QRgb got = image.pixel(p);
            EXPECT_NEAR(qRed(got), qRed(f.expected), 2);
            EXPECT_NEAR(qGreen(got), qGreen(f.expected), 2);
            EXPECT_NEAR(qBlue(got), qBlue(f.expected), 2);
        }
    };

    auto madeWhileShowing = [&](size_t first, size_t last, QImage *keep = nullptr, size_t keepIndex = 0) {
        const uint64_t before = PixelBuffer::ownedBuffersMade();
        for (size_t i = first; i <= last; ++i) {
            SCOPED_TRACE(testing::Message() << "frame " << i << ", " << sequence[i].name);
            const QImage image = shownImage(frames[i]);
            expectShows(image, sequence[i]);
            if (keep && i == keepIndex)
                *keep = image;
        }
        return PixelBuffer::ownedBuffersMade() - before;
    };

    // Eight frames of one size: the first two make the layer's two pictures (the one shown,
    // the one drawn next), the others are drawn into them.
    EXPECT_EQ(madeWhileShowing(0, 7), 2u);
    // Frames of another size get pictures of their size.
    EXPECT_LE(madeWhileShowing(8, 10), 2u);
    // A bitmap still held keeps its picture out of the pool: one more is made, and the
    // frames drawn after it do not show through.
    QImage held;
    EXPECT_LE(madeWhileShowing(11, 14, &held, 12), 3u);
    expectShows(held, blue);
}

// A converted frame, then nothing for a while (a paused window), then the next: the picture
// the next one is drawn into was made while the layer had nothing to do, not when that frame
// came. Writing a new picture's memory the first time is slow (a page fault per page), and
// made on the frame's arrival it kept the display busy past the next frame's slot. Frames
// after that cycle through the pictures made, one shown, one drawn into.
TEST_F(DisplayLayerTest, TheNextFramesPictureIsMadeWhileTheLayerIsIdle)
{
    std::vector<PixelBufferRef> frames;
    for (int i = 0; i < 6; ++i) {
        frames.push_back(x420(64, 48, i % 2 ? 250 : 127, i % 2 ? 409 : 960, i % 2 ? 960 : 471));
        tag(*frames.back(), kCVImageBufferColorPrimaries_ITU_R_709_2, kCVImageBufferTransferFunction_ITU_R_709_2,
            kCVImageBufferYCbCrMatrix_ITU_R_709_2);
    }
    const uint64_t start = PixelBuffer::ownedBuffersMade();
    ASSERT_FALSE(shownImage(frames[0]).isNull());
    // The shown frame's picture and the spare, made once the layer is idle.
    EXPECT_TRUE(testenv::waitUntil([&] { return PixelBuffer::ownedBuffersMade() - start >= 2; }));
    testenv::spin(50);
    EXPECT_EQ(PixelBuffer::ownedBuffersMade() - start, 2u);

    for (size_t i = 1; i < frames.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "frame " << i);
        const uint64_t before = PixelBuffer::ownedBuffersMade();
        const SampleBufferRef sample = sampleFor(frames[i], true);
        layer.enqueueSampleBuffer(sample);
        QImage image;
        ASSERT_TRUE(testenv::waitUntil([&] {
            image = layer.displayedImage();
            return layer.currentSampleBuffer() == sample && !image.isNull()
                && (qRed(image.pixel(0, 0)) > 128) == (i % 2 == 1);
        }));
        image = QImage();
        EXPECT_EQ(PixelBuffer::ownedBuffersMade(), before);
    }
}

} // namespace
