#include <gtest/gtest.h>

#include "platform/media/DecodedFrameConverter.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// A 1080p planar 4:2:0 frame of fine detail (every sample differs from its neighbours), in
// video range, of the given matrix.
AVFrame *detailedFrame(AVColorSpace matrix)
{
    AVFrame *frame = av_frame_alloc();
    if (!frame)
        return nullptr;
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = 1920;
    frame->height = 1080;
    frame->color_range = AVCOL_RANGE_MPEG;
    frame->colorspace = matrix;
    if (av_frame_get_buffer(frame, 0) < 0) {
        av_frame_free(&frame);
        return nullptr;
    }
    for (int plane = 0; plane < 3; ++plane) {
        const int w = plane ? 960 : 1920, h = plane ? 540 : 1080;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                frame->data[plane][y * frame->linesize[plane] + x] = uint8_t(16 + (x * 7 + y * 13 + plane * 50) % 220);
    }
    return frame;
}

// The picture's rows, without their padding.
std::vector<uint8_t> rowsOf(const PixelBuffer &picture)
{
    std::vector<uint8_t> rows;
    const size_t planes = picture.isPlanar() ? 2 : 1;
    for (size_t plane = 0; plane < planes; ++plane) {
        const auto *base = static_cast<const uint8_t *>(picture.isPlanar() ? picture.baseAddressOfPlane(plane)
                                                                            : picture.baseAddress());
        const size_t stride = picture.isPlanar() ? picture.bytesPerRowOfPlane(plane) : picture.bytesPerRow();
        const int height = picture.isPlanar() ? picture.heightOfPlane(plane) : picture.height();
        const size_t bytes = picture.isPlanar() ? size_t(picture.width()) : size_t(picture.width()) * 4;
        for (int y = 0; y < height; ++y)
            rows.insert(rows.end(), base + size_t(y) * stride, base + size_t(y) * stride + bytes);
    }
    return rows;
}

} // namespace

// A large frame reduced by a converter whose scaling several threads share is the picture one
// thread makes, byte for byte: into BGRA (the levels widened from video range, each frame
// read with its own matrix, one converter for a run of frames) and into '420v'.
TEST(DecodedFrameConverter, ScalingSharedAmongThreadsMakesTheSamePictures)
{
    const struct {
        OSType format;
        int width, height;
    } targets[] = {
        {kCVPixelFormatType_32BGRA, 320, 180},
        {kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange, 640, 360},
    };
    const AVColorSpace matrices[] = {AVCOL_SPC_BT709, AVCOL_SPC_SMPTE170M, AVCOL_SPC_UNSPECIFIED};
    for (const auto &target : targets) {
        SCOPED_TRACE(testing::Message() << target.width << "x" << target.height);
        DecodedFrameConverter alone(target.format, target.width, target.height, {}, 1);
        DecodedFrameConverter shared(target.format, target.width, target.height, {}, 4);
        for (const AVColorSpace matrix : matrices) {
            SCOPED_TRACE(testing::Message() << "matrix " << int(matrix));
            AVFrame *frame = detailedFrame(matrix);
            ASSERT_TRUE(frame);
            const PixelBufferRef one = alone.convert(frame);
            const PixelBufferRef four = shared.convert(frame);
            av_frame_free(&frame);
            ASSERT_TRUE(one && four);
            ASSERT_EQ(four->width(), target.width);
            ASSERT_EQ(four->height(), target.height);
            const std::vector<uint8_t> expected = rowsOf(*one), made = rowsOf(*four);
            ASSERT_EQ(made.size(), expected.size());
            EXPECT_EQ(std::memcmp(made.data(), expected.data(), made.size()), 0);
        }
    }
}
