#include <gtest/gtest.h>

#include "platform/media/DecodedFrameConverter.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <cstdint>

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
