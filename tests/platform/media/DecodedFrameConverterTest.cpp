#include <gtest/gtest.h>

#include "platform/media/DecodedFrameConverter.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <cstdint>
#include <cstring>

namespace {

// A planar 4:2:0 frame whose every sample tells where it is: luma x + 10·y, Cb 100 + x + 8·y,
// Cr 200 − x − 8·y.
AVFrame *planarFrame(int width, int height, AVColorRange range)
{
    AVFrame *frame = av_frame_alloc();
    if (!frame)
        return nullptr;
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width;
    frame->height = height;
    frame->color_range = range;
    if (av_frame_get_buffer(frame, 0) < 0) {
        av_frame_free(&frame);
        return nullptr;
    }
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

// Planar 4:2:0 into '420v' / '420f': the luma plane is shared with the decoder, the chroma
// interleaved, and the picture outlives the frame and the converter. Odd sizes keep their
// last chroma column and row.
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
        const uint8_t *luma = frame->data[0];
        av_frame_free(&frame);
        for (const PixelBufferRef &picture : {first, second}) {
            ASSERT_TRUE(picture);
            EXPECT_EQ(picture->pixelFormatType(), c.format);
            EXPECT_EQ(picture->planeCount(), 2u);
            EXPECT_EQ(picture->baseAddressOfPlane(0), luma);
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
// counts as video range. Uniform planes, so only the levels decide the samples.
TEST(DecodedFrameConverter, ConvertsLevelsBetweenRanges)
{
    const struct {
        AVColorRange range;
        OSType format;
        uint8_t luma, cb, cr;
        int expectedLuma, expectedCb, expectedCr;
    } cases[] = {
        {AVCOL_RANGE_MPEG, kCVPixelFormatType_420YpCbCr8BiPlanarFullRange, 16, 16, 240, 0, 0, 255},
        {AVCOL_RANGE_MPEG, kCVPixelFormatType_420YpCbCr8BiPlanarFullRange, 235, 128, 128, 255, 128, 128},
        {AVCOL_RANGE_MPEG, kCVPixelFormatType_420YpCbCr8BiPlanarFullRange, 126, 72, 184, 128, 64, 192},
        {AVCOL_RANGE_UNSPECIFIED, kCVPixelFormatType_420YpCbCr8BiPlanarFullRange, 16, 240, 16, 0, 255, 0},
        {AVCOL_RANGE_JPEG, kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange, 0, 0, 255, 16, 16, 240},
        {AVCOL_RANGE_JPEG, kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange, 255, 128, 128, 235, 128, 128},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "luma " << int(c.luma) << " range " << int(c.range));
        AVFrame *frame = av_frame_alloc();
        ASSERT_TRUE(frame);
        frame->format = AV_PIX_FMT_YUV420P;
        frame->width = 6;
        frame->height = 4;
        frame->color_range = c.range;
        ASSERT_GE(av_frame_get_buffer(frame, 0), 0);
        for (int y = 0; y < 4; ++y) {
            std::memset(frame->data[0] + y * frame->linesize[0], c.luma, 6);
            if (y < 2) {
                std::memset(frame->data[1] + y * frame->linesize[1], c.cb, 3);
                std::memset(frame->data[2] + y * frame->linesize[2], c.cr, 3);
            }
        }
        DecodedFrameConverter converter(c.format, 0, 0);
        const PixelBufferRef picture = converter.convert(frame);
        av_frame_free(&frame);
        ASSERT_TRUE(picture);
        auto sample = [&](size_t plane, int x, int y) {
            return int(static_cast<const uint8_t *>(picture->baseAddressOfPlane(plane))[size_t(y) * picture->bytesPerRowOfPlane(plane) + size_t(x)]);
        };
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x)
                ASSERT_EQ(sample(0, x, y), c.expectedLuma) << x << "," << y;
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) {
                ASSERT_EQ(sample(1, 2 * x, y), c.expectedCb) << x << "," << y;
                ASSERT_EQ(sample(1, 2 * x + 1, y), c.expectedCr) << x << "," << y;
            }
    }
}
