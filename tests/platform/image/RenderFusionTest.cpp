#include "ImageCoreTestSupport.h"

#include "platform/image/Kernel.h"
#include "platform/image/PixelBuffer.h"
#include "platform/image/PixelBufferIO.h"

#include <cstring>
#include <gtest/gtest.h>

using namespace imagetest;

namespace {

// Adds the pixel's own position to red and green: a kernel run on a piece of a row with the
// wrong x or y shows at once. Its sampler is the second argument, after a number.
std::shared_ptr<ColorKernel> shiftKernel()
{
    return ColorKernel::create("shift", [](const KernelSpan &s) {
        const float k = float(s.number(0));
        const float *in = s.inputs[1];
        for (int i = 0; i < s.count; ++i) {
            const float r = in[4 * i] + k * float(s.x + i), g = in[4 * i + 1] + k * float(s.y);
            s.out[4 * i] = r, s.out[4 * i + 1] = g, s.out[4 * i + 2] = in[4 * i + 2], s.out[4 * i + 3] = in[4 * i + 3];
        }
    });
}

Pixel shift(Pixel p, float k, int x, int y)
{
    p[0] = p[0] + k * float(x), p[1] = p[1] + k * float(y);
    return p;
}

std::shared_ptr<ColorKernel> scaleKernel()
{
    return ColorKernel::create("scale", [](const KernelSpan &s) {
        const float k = float(s.number(1));
        for (int f = 0; f < s.count * 4; ++f)
            s.out[f] = s.inputs[0][f] * k;
    });
}

Pixel scale(Pixel p, float k)
{
    for (float &v : p)
        v = v * k;
    return p;
}

// Two samplers: evaluated on its own, it ends one run of fused kernels and starts another.
std::shared_ptr<ColorKernel> averageKernel()
{
    return ColorKernel::create("average", [](const KernelSpan &s) {
        for (int f = 0; f < s.count * 4; ++f)
            s.out[f] = (s.inputs[0][f] + s.inputs[1][f]) * 0.5f;
    });
}

} // namespace

// Rows wider than the pieces a fused run goes through, with an odd tail; kernels whose
// sampler is not the first argument; a two-input kernel in the middle; an inner kernel
// whose smaller extent must keep it out of the run (outside it the outer kernel sees
// transparent black).
TEST(ColourChain, FusedRunsGiveEachKernelItsOwnPixelsAndPositions)
{
    const int W = 601, H = 6;
    const Rect extent(0, 0, W, H);
    const Image base = patternImage(extent);
    const auto shiftK = shiftKernel(), scaleK = scaleKernel(), averageK = averageKernel();
    const Image a = scaleK->applyWithExtent(extent, {shiftK->applyWithExtent(extent, {1.0 / 1024, base}), 0.75});
    const Image b = averageK->applyWithExtent(extent, {a, base});
    const Image top = shiftK->applyWithExtent(extent, {1.0 / 512, scaleK->applyWithExtent(extent, {b, 1.5})});
    const Rect narrow(130, 0, 300, H);
    const Image cut = shiftK->applyWithExtent(extent, {1.0 / 256, scaleK->applyWithExtent(narrow, {top, 0.5})});

    auto expectedTop = [](int x, int y) {
        const Pixel p = patternAt(x, y);
        const Pixel ap = scale(shift(p, 1.0f / 1024, x, y), 0.75f);
        Pixel bp;
        for (size_t c = 0; c < 4; ++c)
            bp[c] = (ap[c] + p[c]) * 0.5f;
        return shift(scale(bp, 1.5f), 1.0f / 512, x, y);
    };
    for (int strip : {1, 64}) {
        for (int threads : {1, 0}) {
            SCOPED_TRACE(testing::Message() << "strip " << strip << ", threads " << threads);
            QVariantMap options = unmanaged({{"OmbrelRenderStripHeight", strip}});
            if (threads)
                options.insert("OmbrelRenderThreadCount", threads);
            const Rendered got = render(cut, extent, options);
            ASSERT_EQ(got.data.size(), size_t(W) * H * 4);
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) {
                    const bool inside = x >= 130 && x < 430;
                    const Pixel want = shift(inside ? scale(expectedTop(x, y), 0.5f) : Pixel{0, 0, 0, 0}, 1.0f / 256, x, y);
                    const Pixel have = got.at(x, y);
                    for (size_t c = 0; c < 4; ++c)
                        ASSERT_FLOAT_EQ(have[c], want[c]) << "pixel (" << x << ", " << y << ") component " << c;
                }
        }
    }
}

// Every byte value in every channel, on a width that leaves a remainder after groups of
// four pixels: each becomes exactly value / 255 in RGBA order.
TEST(PixelBufferIO, EveryBGRAByteReadsAsItsExactFraction)
{
    const int W = 67, H = 4;
    const PixelBufferRef buffer = PixelBuffer::create(W, H, kCVPixelFormatType_32BGRA);
    ASSERT_TRUE(buffer);
    auto byteAt = [](int pixel, int channel) { return uint8_t((pixel * 3 + channel * 71) % 256); };
    for (int y = 0; y < H; ++y) {
        uint8_t *row = static_cast<uint8_t *>(buffer->baseAddress()) + size_t(y) * buffer->bytesPerRow();
        for (int x = 0; x < W; ++x)
            for (int c = 0; c < 4; ++c)
                row[4 * x + c] = byteAt(y * W + x, c);
    }
    std::vector<float> out(size_t(W) * H * 4);
    ASSERT_TRUE(PixelBufferIO::readRows(*buffer, 0, H, out.data(), size_t(W) * 4));
    const int order[4] = {2, 1, 0, 3}; // R, G, B, A from B, G, R, A
    for (int p = 0; p < W * H; ++p)
        for (int c = 0; c < 4; ++c)
            ASSERT_EQ(out[size_t(p) * 4 + size_t(c)], float(byteAt(p, order[c])) / 255.0f) << "pixel " << p << " component " << c;
}

// Bottom-up destinations (float renders, a blur's padded input) read whole buffer rows one by
// one: image row 0 is the buffer's last memory row.
TEST(Render, BufferRowsLandBottomUpInFloatRendersAndBlurs)
{
    const int W = 5, H = 3;
    const PixelBufferRef buffer = PixelBuffer::create(W, H, kCVPixelFormatType_32BGRA);
    ASSERT_TRUE(buffer);
    for (int y = 0; y < H; ++y) {
        uint8_t *row = static_cast<uint8_t *>(buffer->baseAddress()) + size_t(y) * buffer->bytesPerRow();
        for (int x = 0; x < W; ++x)
            row[4 * x] = uint8_t(10 * x), row[4 * x + 1] = uint8_t(100 * y), row[4 * x + 2] = 0, row[4 * x + 3] = 255;
    }
    const Image image = Image::imageWithPixelBuffer(buffer, {{"kCIImageColorSpace", QVariant()}});
    const Rendered got = render(image, Rect(0, 0, W, H));
    ASSERT_EQ(got.data.size(), size_t(W) * H * 4);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            EXPECT_EQ(got.at(x, y)[1], float(100 * (H - 1 - y)) / 255.0f) << x << ", " << y;
            EXPECT_EQ(got.at(x, y)[2], float(10 * x) / 255.0f) << x << ", " << y;
        }
    // A blur's weights sum to one: on a column of constant colour the middle keeps its value.
    const Rendered blurred = render(image.imageByApplyingGaussianBlur(0.6), Rect(0, 0, W, H));
    ASSERT_EQ(blurred.data.size(), size_t(W) * H * 4);
    EXPECT_GT(blurred.at(2, 0)[1], blurred.at(2, 2)[1]) << "the top memory row is image row 2";
}
