#include <gtest/gtest.h>

#include "platform/media/DecodedFrameConverter.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
}

#include <cstdint>
#include <cstring>
#include <iterator>

namespace {

// A frame with its planes allocated (their samples not set), or null.
AVFrame *allocatedFrame(AVPixelFormat format, int width, int height, AVColorRange range)
{
    AVFrame *frame = av_frame_alloc();
    if (!frame)
        return nullptr;
    frame->format = format;
    frame->width = width;
    frame->height = height;
    frame->color_range = range;
    if (av_frame_get_buffer(frame, 0) < 0)
        av_frame_free(&frame);
    return frame;
}

// A planar 4:2:0 frame whose every sample tells where it is: luma x + 10·y, Cb 100 + x + 8·y,
// Cr 200 − x − 8·y.
AVFrame *planarFrame(int width, int height, AVColorRange range)
{
    AVFrame *frame = allocatedFrame(AV_PIX_FMT_YUV420P, width, height, range);
    if (!frame)
        return nullptr;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            frame->data[0][y * frame->linesize[0] + x] = uint8_t(x + 10 * y);
    for (int y = 0; y < (height + 1) / 2; ++y)
        for (int x = 0; x < (width + 1) / 2; ++x) {
            frame->data[1][y * frame->linesize[1] + x] = uint8_t(100 + x + 8 * y);
            frame->data[2][y * frame->linesize[2] + x] = uint8_t(200 - x - 8 * y);
        }
    return frame;
}

} // namespace

// Planar 4:2:0 into '420v' / '420f': the planes are shared with the decoder, the chroma
// interleaved when it is asked for, and the picture outlives the frame and the converter.
// Odd sizes keep their last chroma column and row, and a row longer than one run of pairs
// keeps its tail.
TEST(DecodedFrameConverter, PlanarFramesBecomeBiPlanarPictures)
{
    const struct {
        int width, height;
        OSType format;
        AVColorRange range;
    } cases[] = {
        {16, 8, kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange, AVCOL_RANGE_MPEG},
        {7, 5, kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange, AVCOL_RANGE_UNSPECIFIED},
        {9, 3, kCVPixelFormatType_420YpCbCr8BiPlanarFullRange, AVCOL_RANGE_JPEG},
        // Chroma rows of two whole runs of sixteen pairs and three more.
        {70, 6, kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange, AVCOL_RANGE_MPEG},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        AVFrame *frame = planarFrame(c.width, c.height, c.range);
        ASSERT_TRUE(frame);
        PixelBufferRef first, second;
        {
            DecodedFrameConverter converter(c.format, 0, 0);
            first = converter.convert(frame);
            second = converter.convert(frame); // while the first is held: its own chroma
        }
        const uint8_t *luma = frame->data[0], *cb = frame->data[1], *cr = frame->data[2];
        av_frame_free(&frame);
        for (const PixelBufferRef &picture : {first, second}) {
            ASSERT_TRUE(picture);
            EXPECT_EQ(picture->pixelFormatType(), c.format);
            EXPECT_EQ(picture->planeCount(), 2u);
            EXPECT_EQ(picture->baseAddressOfPlane(0), luma);
            ASSERT_TRUE(picture->chromaPlanes());
            EXPECT_EQ(picture->chromaPlanes()->cb, cb);
            EXPECT_EQ(picture->chromaPlanes()->cr, cr);
            const auto *y = static_cast<const uint8_t *>(picture->baseAddressOfPlane(0));
            const size_t yStride = picture->bytesPerRowOfPlane(0);
            EXPECT_EQ(y[(c.height - 1) * yStride + size_t(c.width - 1)], uint8_t(c.width - 1 + 10 * (c.height - 1)));
            const auto *uv = static_cast<const uint8_t *>(picture->baseAddressOfPlane(1));
            const size_t uvStride = picture->bytesPerRowOfPlane(1);
            for (int row = 0; row < (c.height + 1) / 2; ++row)
                for (int x = 0; x < (c.width + 1) / 2; ++x) {
                    ASSERT_EQ(uv[row * uvStride + 2 * x], uint8_t(100 + x + 8 * row)) << x << "," << row;
                    ASSERT_EQ(uv[row * uvStride + 2 * x + 1], uint8_t(200 - x - 8 * row)) << x << "," << row;
                }
        }
        EXPECT_NE(first->baseAddressOfPlane(1), second->baseAddressOfPlane(1));
    }
}

// A frame in one range converted into a picture of the other rescales the levels: video luma
// 16–235 and chroma 16–240 span full 0–255 (chroma around 128), and back; an untagged frame
// counts as video range. 10-bit pictures ('x420', video range) take the same levels times 4
// (64–940, chroma 64–960 around 512), from 8-bit and 10-bit frames of either range. Uniform
// planes, so only the levels decide the samples.
TEST(DecodedFrameConverter, ConvertsLevelsBetweenRanges)
{
    const OSType video8 = kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange;
    const OSType full8 = kCVPixelFormatType_420YpCbCr8BiPlanarFullRange;
    const OSType video10 = kCVPixelFormatType_420YpCbCr10BiPlanarVideoRange;
    const struct {
        AVPixelFormat source;
        AVColorRange range;
        OSType format;
        int luma, cb, cr;
        int expectedLuma, expectedCb, expectedCr;
        bool scaled = false; // to twice the size, through the scaler
    } cases[] = {
        {AV_PIX_FMT_YUV420P, AVCOL_RANGE_MPEG, full8, 16, 16, 240, 0, 0, 255},
        {AV_PIX_FMT_YUV420P, AVCOL_RANGE_MPEG, full8, 235, 128, 128, 255, 128, 128},
        {AV_PIX_FMT_YUV420P, AVCOL_RANGE_MPEG, full8, 126, 72, 184, 128, 64, 192},
        {AV_PIX_FMT_YUV420P, AVCOL_RANGE_UNSPECIFIED, full8, 16, 240, 16, 0, 255, 0},
        {AV_PIX_FMT_YUV420P, AVCOL_RANGE_JPEG, video8, 0, 0, 255, 16, 16, 240},
        {AV_PIX_FMT_YUV420P, AVCOL_RANGE_JPEG, video8, 255, 128, 128, 235, 128, 128},
        // Into 10 bits.
        {AV_PIX_FMT_YUV420P, AVCOL_RANGE_MPEG, video10, 16, 16, 240, 64, 64, 960},
        {AV_PIX_FMT_YUV420P, AVCOL_RANGE_MPEG, video10, 235, 128, 128, 940, 512, 512},
        {AV_PIX_FMT_YUV420P, AVCOL_RANGE_JPEG, video10, 0, 1, 255, 64, 66, 958},
        {AV_PIX_FMT_YUV420P, AVCOL_RANGE_JPEG, video10, 255, 128, 128, 940, 512, 512},
        {AV_PIX_FMT_YUV420P10LE, AVCOL_RANGE_MPEG, video10, 64, 64, 960, 64, 64, 960},
        {AV_PIX_FMT_YUV420P10LE, AVCOL_RANGE_JPEG, video10, 0, 0, 1023, 64, 64, 960},
        {AV_PIX_FMT_YUV420P10LE, AVCOL_RANGE_JPEG, video10, 1023, 512, 512, 940, 512, 512},
        {AV_PIX_FMT_YUV420P10LE, AVCOL_RANGE_JPEG, video10, 512, 256, 768, 502, 288, 736},
        // From 10 bits into 8.
        {AV_PIX_FMT_YUV420P10LE, AVCOL_RANGE_MPEG, full8, 64, 64, 960, 0, 0, 255},
        {AV_PIX_FMT_YUV420P10LE, AVCOL_RANGE_JPEG, video8, 1023, 0, 1023, 235, 16, 240},
        // Scaled.
        {AV_PIX_FMT_YUV420P, AVCOL_RANGE_MPEG, video10, 16, 16, 240, 64, 64, 960, true},
        {AV_PIX_FMT_YUV420P, AVCOL_RANGE_MPEG, video10, 235, 128, 128, 940, 512, 512, true},
        {AV_PIX_FMT_YUV420P, AVCOL_RANGE_JPEG, video10, 255, 1, 255, 940, 66, 958, true},
        {AV_PIX_FMT_YUV420P10LE, AVCOL_RANGE_MPEG, full8, 64, 64, 960, 0, 0, 255, true},
        {AV_PIX_FMT_YUV420P10LE, AVCOL_RANGE_JPEG, video8, 1023, 0, 1023, 235, 16, 240, true},
        {AV_PIX_FMT_YUV420P10LE, AVCOL_RANGE_MPEG, video10, 502, 288, 736, 502, 288, 736, true},
        {AV_PIX_FMT_YUV420P, AVCOL_RANGE_MPEG, full8, 126, 72, 184, 128, 64, 192, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << av_get_pix_fmt_name(c.source) << " luma " << c.luma << " range "
                                        << int(c.range) << " into " << c.format << (c.scaled ? " scaled" : ""));
        AVFrame *frame = av_frame_alloc();
        ASSERT_TRUE(frame);
        frame->format = c.source;
        frame->width = 6;
        frame->height = 4;
        frame->color_range = c.range;
        ASSERT_GE(av_frame_get_buffer(frame, 0), 0);
        const bool wideSource = c.source == AV_PIX_FMT_YUV420P10LE;
        auto fill = [&](int plane, int rows, int count, int value) {
            for (int y = 0; y < rows; ++y)
                for (int x = 0; x < count; ++x) {
                    uint8_t *row = frame->data[plane] + y * frame->linesize[plane];
                    if (wideSource) {
                        const uint16_t word = uint16_t(value);
                        std::memcpy(row + 2 * x, &word, 2);
                    } else {
                        row[x] = uint8_t(value);
                    }
                }
        };
        fill(0, 4, 6, c.luma);
        fill(1, 2, 3, c.cb);
        fill(2, 2, 3, c.cr);
        DecodedFrameConverter converter(c.format, c.scaled ? 12 : 0, c.scaled ? 8 : 0);
        const PixelBufferRef picture = converter.convert(frame);
        av_frame_free(&frame);
        ASSERT_TRUE(picture);
        ASSERT_EQ(picture->pixelFormatType(), c.format);
        const int width = picture->width(), height = picture->height();
        const bool wide = c.format == video10;
        // 10-bit pictures hold each value in the top bits of a 16-bit word.
        auto sample = [&](size_t plane, int index, int y) {
            const auto *row = static_cast<const uint8_t *>(picture->baseAddressOfPlane(plane))
                + size_t(y) * picture->bytesPerRowOfPlane(plane);
            if (!wide)
                return int(row[index]);
            uint16_t word;
            std::memcpy(&word, row + 2 * index, 2);
            // The unused low bits are clear, as the layout wants them.
            return (word & 0x3f) ? -1 : int(word >> 6);
        };
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                ASSERT_EQ(sample(0, x, y), c.expectedLuma) << x << "," << y;
        for (int y = 0; y < height / 2; ++y)
            for (int x = 0; x < width / 2; ++x) {
                ASSERT_EQ(sample(1, 2 * x, y), c.expectedCb) << x << "," << y;
                ASSERT_EQ(sample(1, 2 * x + 1, y), c.expectedCr) << x << "," << y;
            }
    }
}

// A frame shown at exactly half its size is averaged down in its planes: every luma and
// chroma sample of the picture is the rounded mean of its 2 × 2 block (wide enough that
// both the vector and the scalar columns are checked), and a BGRA picture at half size is
// the conversion of that averaged frame at its own size.
TEST(DecodedFrameConverter, HalfSizeFramesAreAveragedInTheirPlanes)
{
    const int width = 72, height = 8;
    AVFrame *frame = av_frame_alloc();
    ASSERT_TRUE(frame);
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width;
    frame->height = height;
    frame->color_range = AVCOL_RANGE_MPEG;
    ASSERT_GE(av_frame_get_buffer(frame, 0), 0);
    auto value = [](int plane, int x, int y) { return uint8_t((plane * 71 + x * 37 + y * 101 + (x * y) % 13) % 256); };
    for (int plane = 0; plane < 3; ++plane)
        for (int y = 0; y < (plane ? height / 2 : height); ++y)
            for (int x = 0; x < (plane ? width / 2 : width); ++x)
                frame->data[plane][y * frame->linesize[plane] + x] = value(plane, x, y);
    auto mean = [&](int plane, int x, int y) {
        return (value(plane, 2 * x, 2 * y) + value(plane, 2 * x + 1, 2 * y) + value(plane, 2 * x, 2 * y + 1)
                + value(plane, 2 * x + 1, 2 * y + 1) + 2)
            / 4;
    };

    DecodedFrameConverter halved(kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange, width / 2, height / 2);
    const PixelBufferRef picture = halved.convert(frame);
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->width(), width / 2);
    const auto *luma = static_cast<const uint8_t *>(picture->baseAddressOfPlane(0));
    const auto *chroma = static_cast<const uint8_t *>(picture->baseAddressOfPlane(1));
    for (int y = 0; y < height / 2; ++y)
        for (int x = 0; x < width / 2; ++x)
            ASSERT_EQ(luma[size_t(y) * picture->bytesPerRowOfPlane(0) + size_t(x)], mean(0, x, y)) << x << "," << y;
    for (int y = 0; y < height / 4; ++y)
        for (int x = 0; x < width / 4; ++x) {
            ASSERT_EQ(chroma[size_t(y) * picture->bytesPerRowOfPlane(1) + size_t(2 * x)], mean(1, x, y)) << x << "," << y;
            ASSERT_EQ(chroma[size_t(y) * picture->bytesPerRowOfPlane(1) + size_t(2 * x + 1)], mean(2, x, y)) << x << "," << y;
        }

    // BGRA: the same as the averaged frame converted at its own size.
    AVFrame *averaged = av_frame_alloc();
    ASSERT_TRUE(averaged);
    averaged->format = AV_PIX_FMT_YUV420P;
    averaged->width = width / 2;
    averaged->height = height / 2;
    averaged->color_range = AVCOL_RANGE_MPEG;
    ASSERT_GE(av_frame_get_buffer(averaged, 0), 0);
    for (int plane = 0; plane < 3; ++plane)
        for (int y = 0; y < (plane ? height / 4 : height / 2); ++y)
            for (int x = 0; x < (plane ? width / 4 : width / 2); ++x)
                averaged->data[plane][y * averaged->linesize[plane] + x] = uint8_t(mean(plane, x, y));
    DecodedFrameConverter reduced(kCVPixelFormatType_32BGRA, width / 2, height / 2);
    DecodedFrameConverter same(kCVPixelFormatType_32BGRA, 0, 0);
    const PixelBufferRef bgra = reduced.convert(frame);
    const PixelBufferRef expected = same.convert(averaged);
    av_frame_free(&frame);
    av_frame_free(&averaged);
    ASSERT_TRUE(bgra && expected);
    ASSERT_EQ(bgra->width(), width / 2);
    for (int y = 0; y < height / 2; ++y)
        EXPECT_EQ(std::memcmp(static_cast<const uint8_t *>(bgra->baseAddress()) + size_t(y) * bgra->bytesPerRow(),
                              static_cast<const uint8_t *>(expected->baseAddress()) + size_t(y) * expected->bytesPerRow(),
                              size_t(width / 2) * 4),
                  0)
            << "row " << y;
}

// One converter turning a run of 4:4:4 frames into BGRA reads each with its own matrix, an
// untagged frame with Rec. 709's, however many frames went before with the same or another
// one. The frames are the red of a Rec. 601 encoding (Y' 81, Cb 90, Cr 240): read with
// Rec. 709's matrix it has green 24, with Rec. 601's none.
TEST(DecodedFrameConverter, EveryFrameOfARunIsReadWithItsOwnMatrix)
{
    const struct {
        AVColorSpace matrix;
        int green;
    } frames[] = {{AVCOL_SPC_UNSPECIFIED, 24}, {AVCOL_SPC_UNSPECIFIED, 24}, {AVCOL_SPC_UNSPECIFIED, 24},
                  {AVCOL_SPC_SMPTE170M, 0},    {AVCOL_SPC_SMPTE170M, 0},    {AVCOL_SPC_BT709, 24},
                  {AVCOL_SPC_UNSPECIFIED, 24}, {AVCOL_SPC_UNSPECIFIED, 24}};
    DecodedFrameConverter converter(kCVPixelFormatType_32BGRA, 0, 0);
    for (size_t i = 0; i < std::size(frames); ++i) {
        AVFrame *frame = allocatedFrame(AV_PIX_FMT_YUV444P, 8, 4, AVCOL_RANGE_MPEG);
        ASSERT_TRUE(frame);
        frame->colorspace = frames[i].matrix;
        const uint8_t planes[3] = {81, 90, 240};
        for (int plane = 0; plane < 3; ++plane)
            std::memset(frame->data[plane], planes[plane], size_t(frame->linesize[plane]) * size_t(frame->height));
        const PixelBufferRef picture = converter.convert(frame);
        av_frame_free(&frame);
        ASSERT_TRUE(picture);
        const auto *bgra = static_cast<const uint8_t *>(picture->baseAddress()) + picture->bytesPerRow() + 4 * 4;
        EXPECT_NEAR(bgra[1], frames[i].green, 2) << "frame " << i;
        EXPECT_GE(bgra[2], 250) << "frame " << i;
    }
}
