#include "platform/image/PixelBuffer.h"
#include "platform/image/PixelBufferIO.h"
#include "platform/vision/TrackingFrame.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(TrackingFrameTest, ReductionKeepsThePictureAndTheObjectSmall)
{
    struct Case
    {
        int width, height;
        double objectWidth, objectHeight, maxSide;
        int reduction;
    };
    const Case cases[] = {
        {1280, 720, 40, 40, 48, 1},      // within both limits
        {1920, 1080, 40, 40, 48, 2},     // the picture within 1280 × 720
        {1920, 1080, 200, 200, 48, 5},   // 200 × 200 → at most 48 × 48: 40 × 40
        {1920, 1080, 200, 200, 36, 6},   // → at most 36 × 36: 33⅓ × 33⅓
        {1920, 1080, 96, 96, 48, 2},     // exactly 48 × 48 at 2
        {1920, 1080, 97, 96, 48, 3},
        {3840, 2160, 10, 10, 48, 3},
        {640, 360, 640, 360, 48, 10},    // the whole frame: 64 × 36 pixels
        {1280, 16, 1280, 16, 48, 2},     // not under 8 pixels a side for the object's sake…
        {100, 16384, 100, 16384, 48, 23}, // …but within 1280 × 720 whatever
    };
    for (const Case &c : cases)
        EXPECT_EQ(TrackingFrame::reductionFor(c.width, c.height, c.objectWidth, c.objectHeight, c.maxSide), c.reduction)
            << c.width << "×" << c.height << " object " << c.objectWidth << "×" << c.objectHeight << " at most "
            << c.maxSide;
    EXPECT_EQ(TrackingFrame::reducedSize(1366, 768, 4), cv::Size(342, 192));
}

// Each tracker pixel stands for its block, the last column and row of what is left: on a
// picture that varies evenly, its two rows about the block's middle give the block's mean,
// in B, G, R order, from every format the engine reads; a region converts only its pixels.
TEST(TrackingFrameTest, BlocksAreAveragedFromEveryFormat)
{
    const int width = 7, height = 6;
    struct Format
    {
        OSType format;
        bool grey; // 4:2:0 shares colour between neighbours: its picture varies in grey only
        int tolerance; // 8-bit levels
    };
    const Format formats[] = {{kCVPixelFormatType_32BGRA, false, 1},
                              {kCVPixelFormatType_64RGBAHalf, false, 1},
                              {kCVPixelFormatType_128RGBAFloat, false, 1},
                              {kCVPixelFormatType_420YpCbCr10BiPlanarVideoRange, true, 2},
                              {kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange, true, 2}};
    for (const Format &f : formats) {
        SCOPED_TRACE(f.format);
        // Column c, row r (top first): red = c / 6, green = r / 5, blue 0.5; in grey, all
        // three = c / 6 · r / 5.
        std::vector<float> rgba(size_t(width) * height * 4);
        for (int r = 0; r < height; ++r)
            for (int c = 0; c < width; ++c) {
                float *p = &rgba[(size_t(r) * width + c) * 4];
                p[0] = f.grey ? c / 6.0f * (r / 5.0f) : c / 6.0f;
                p[1] = f.grey ? p[0] : r / 5.0f;
                p[2] = f.grey ? p[0] : 0.5f;
                p[3] = 1;
            }
        PixelBufferRef buffer = PixelBuffer::create(width, height, f.format);
        ASSERT_TRUE(buffer);
        ASSERT_TRUE(PixelBufferIO::writeRows(*buffer, 0, height, rgba.data(), size_t(width) * 4));
        cv::Mat out;
        ASSERT_TRUE(TrackingFrame::convert(*buffer, 3, out));
        ASSERT_EQ(out.size(), cv::Size(3, 2));
        // Columns {0,1,2}, {3,4,5}, {6}; rows {0,1,2}, {3,4,5}.
        // The means of c / 6 and of r / 5 over the blocks (the mean of a product of a column
        // and a row term is the product of their means).
        const double reds[] = {1 / 6.0, 4 / 6.0, 1.0};
        const double greens[] = {1 / 5.0, 4 / 5.0};
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 3; ++c) {
                const cv::Vec3b px = out.at<cv::Vec3b>(r, c);
                const double grey = reds[c] * greens[r] * 255;
                EXPECT_NEAR(px[0], f.grey ? grey : 127.5, f.tolerance) << r << "," << c;
                EXPECT_NEAR(px[1], f.grey ? grey : greens[r] * 255, f.tolerance) << r << "," << c;
                EXPECT_NEAR(px[2], f.grey ? grey : reds[c] * 255, f.tolerance) << r << "," << c;
            }
        // Rows 1 and 4 of a block six rows high, about its middle.
        cv::Mat tall;
        ASSERT_TRUE(TrackingFrame::convert(*buffer, 6, tall));
        ASSERT_EQ(tall.size(), cv::Size(2, 1));
        EXPECT_NEAR(tall.at<cv::Vec3b>(0, 0)[1], f.grey ? 2.5 / 6 * 0.5 * 255 : 0.5 * 255, f.tolerance);
        // A region writes only its own pixels.
        cv::Mat partial(2, 3, CV_8UC3, cv::Scalar(1, 2, 3));
        ASSERT_TRUE(TrackingFrame::convert(*buffer, 3, partial, cv::Rect(1, 1, 5, 5)));
        EXPECT_EQ(partial.at<cv::Vec3b>(0, 0), cv::Vec3b(1, 2, 3));
        EXPECT_EQ(partial.at<cv::Vec3b>(0, 2), cv::Vec3b(1, 2, 3));
        EXPECT_EQ(partial.at<cv::Vec3b>(1, 0), cv::Vec3b(1, 2, 3));
        EXPECT_EQ(partial.at<cv::Vec3b>(1, 1), out.at<cv::Vec3b>(1, 1));
        EXPECT_EQ(partial.at<cv::Vec3b>(1, 2), out.at<cv::Vec3b>(1, 2));
    }
    PixelBufferRef buffer = PixelBuffer::create(width, height, kCVPixelFormatType_32BGRA);
    cv::Mat untouched;
    EXPECT_FALSE(TrackingFrame::convert(*buffer, 0, untouched));
    EXPECT_FALSE(TrackingFrame::convert(*buffer, TrackingFrame::kMaxReduction + 1, untouched));
    EXPECT_TRUE(untouched.empty());
}

} // namespace
