/*
 * Renders image graphs through RenderContext and checks the pixels, the evaluation counts and the
 * scratch memory. Tests build an Image from solids, patterns or kernels, then render it either
 * into a PixelBuffer, read back with readBack() or by address, or straight to a float vector with
 * renderToFloat(). The two paths order rows differently: a pixel buffer starts with the top row,
 * while the float vector starts with the bottom one. The bit-exact tests share one graph,
 * everyKindOfNode(), and compare renders of it under different strip heights, thread counts and
 * windows. The cost tests pass a RenderStatistics and bound what it recorded per kernel name.
 */
#include "ImageCoreTestSupport.h"

#include "platform/image/ColorSpace.h"
#include "platform/image/Kernel.h"
#include "platform/image/PixelBuffer.h"
#include "platform/image/PixelBufferIO.h"

#include <QImage>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <thread>

// Named after the file: unity builds compile it together with its neighbours.
namespace rendertest {

using namespace imagetest;

namespace {

// A constant colour image is cropped here because the tests need a finite extent with a known
// edge.
Image solid(const Color &c, const Rect &r)
{
    return Image::imageWithColor(c).imageByCroppingToRect(r);
}

// Returns four floats per pixel with no padding between rows, whatever the buffer's own format and
// row stride. A failed read is reported with EXPECT, since gtest's ASSERT macros need a void
// function, so the caller still gets a vector of the full size.
std::vector<float> readBack(const PixelBuffer &buffer)
{
    std::vector<float> rows(size_t(buffer.width()) * size_t(buffer.height()) * 4);
    EXPECT_TRUE(PixelBufferIO::readRows(buffer, 0, buffer.height(), rows.data(), size_t(buffer.width()) * 4));
    return rows;
}

// Image coordinates grow upwards while buffer memory runs from the top row down. With bounds
// starting at y = 20, the red row at y = 20 must land in memory row 2 and the blue row at y = 22
// in memory row 0.
TEST(Render, BottomImageRowBecomesTheLastBufferRow)
{
    // Red bottom row, blue above; the image sits at (10, 20) and so do the bounds.
    const Image image = solid(Color(1, 0, 0, 1), Rect(10, 20, 4, 1))
                            .imageByCompositingOverImage(solid(Color(0, 0, 1, 1), Rect(10, 20, 4, 3)));
    PixelBufferRef buffer = PixelBuffer::create(4, 3, kCVPixelFormatType_32BGRA);
    ASSERT_TRUE(buffer);
    RenderContext context(unmanaged());
    ASSERT_TRUE(context.render(image, *buffer, Rect(10, 20, 4, 3), nullptr));
    // Rows are stepped by bytesPerRow and not by width * 4, because a pixel buffer may pad its
    // rows.
    auto px = [&](int col, int row) {
        const uint8_t *p = static_cast<const uint8_t *>(buffer->baseAddress()) + size_t(row) * buffer->bytesPerRow() + size_t(col) * 4;
        return std::array<int, 4>{p[0], p[1], p[2], p[3]}; // B, G, R, A
    };
    for (int col = 0; col < 4; ++col) {
        EXPECT_EQ(px(col, 2), (std::array<int, 4>{0, 0, 255, 255})) << "last memory row is the bottom row";
        EXPECT_EQ(px(col, 0), (std::array<int, 4>{255, 0, 0, 255})) << "first memory row is the top row";
    }
}

// The 4 x 4 image is rendered into 6 x 6 bounds starting at (-1, -1), which leaves a border one
// pixel wide on all four sides.
TEST(Render, OutsideTheExtentIsTransparentBlack)
{
    const Image image = solid(Color(0.5, 0.5, 0.5, 1), Rect(0, 0, 4, 4));
    PixelBufferRef buffer = PixelBuffer::create(6, 6, kCVPixelFormatType_128RGBAFloat);
    ASSERT_TRUE(buffer);
    // Filling the memory with 0x3f makes each float about 0.747, which is none of the expected 0,
    // 0.5 or 1. A border pixel that the render skipped instead of clearing would therefore fail.
    for (int row = 0; row < 6; ++row)
        std::memset(static_cast<uint8_t *>(buffer->baseAddress()) + size_t(row) * buffer->bytesPerRow(), 0x3f, 6 * 16);
    RenderContext context(unmanaged());
    ASSERT_TRUE(context.render(image, *buffer, Rect(-1, -1, 6, 6), nullptr));
    const std::vector<float> rows = readBack(*buffer);
    for (int row = 0; row < 6; ++row)
        for (int col = 0; col < 6; ++col) {
            // Image columns 0 to 3 sit at buffer columns 1 to 4. Buffer row r shows y = 4 - r, so
            // image rows 3 to 0 sit at buffer rows 1 to 4 as well.
            const bool inside = row >= 1 && row <= 4 && col >= 1 && col <= 4;
            const float *p = rows.data() + (size_t(row) * 6 + size_t(col)) * 4;
            EXPECT_EQ(p[3], inside ? 1.0f : 0.0f) << row << "," << col;
            EXPECT_EQ(p[0], inside ? 0.5f : 0.0f) << row << "," << col;
        }
}

// One flat colour goes through each format and comes back as RGBA floats, so a single expected
// pixel serves for the whole buffer.
TEST(Render, EveryOutputFormat)
{
    struct Case {
        const char *name;
        OSType format;
        Color color;
        // Premultiplied RGBA as read back: the half-float case stores 0.25 at alpha 0.5 as 0.125.
        std::array<float, 4> expected;
        float tolerance;
    };
    // The 8-bit expectations are the rounded steps: 0.25 * 255 = 63.75 gives 64, 127.5 gives 128
    // and 191.25 gives 191. The wider tolerances cover half-float precision and the trip through
    // 10-bit video-range YCbCr.
    const std::vector<Case> cases = {
        {"BGRA", kCVPixelFormatType_32BGRA, Color(0.25, 0.5, 0.75, 1), {64 / 255.f, 128 / 255.f, 191 / 255.f, 1}, 1e-6f},
        {"BGRA clamps", kCVPixelFormatType_32BGRA, Color(1.5, -0.2, 0.5, 1), {1, 0, 128 / 255.f, 1}, 1e-6f},
        {"RGhA", kCVPixelFormatType_64RGBAHalf, Color(0.25, 0.5, 0.75, 0.5), {0.125f, 0.25f, 0.375f, 0.5f}, 1e-3f},
        {"RGfA", kCVPixelFormatType_128RGBAFloat, Color(0.3, 0.6, 0.9, 1), {0.3f, 0.6f, 0.9f, 1}, 1e-6f},
        {"x420", kCVPixelFormatType_420YpCbCr10BiPlanarVideoRange, Color(0.25, 0.5, 0.75, 1), {0.25f, 0.5f, 0.75f, 1}, 0.01f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // An odd strip height: 4:2:0 output must still be written in pairs of rows.
        RenderContext context(unmanaged({{QStringLiteral("OmbrelRenderStripHeight"), 3}}));
        PixelBufferRef buffer = PixelBuffer::create(6, 10, c.format);
        ASSERT_TRUE(buffer);
        // The colour image is not cropped, so it covers the whole buffer and no transparent border
        // enters the comparison.
        ASSERT_TRUE(context.render(Image::imageWithColor(c.color), *buffer, Rect(0, 0, 6, 10), nullptr));
        const std::vector<float> rows = readBack(*buffer);
        for (size_t i = 0; i < rows.size(); i += 4)
            for (size_t k = 0; k < 4; ++k)
                ASSERT_NEAR(rows[i + k], c.expected[k], c.tolerance) << "pixel " << i / 4 << " component " << k;
    }
}

// A graph with every kind of node: colour, warp and general kernels, blur, Lanczos,
// resampling and whole-pixel transforms, clamp, crop and over.
Image everyKindOfNode()
{
    const Image base = patternImage(Rect(0, 0, 97, 61));
    const Image adjusted = KernelRegistry::kernelWithName("hsl")->applyWithExtent(base.extent(), {base, 1.3, 1.2, 0.9});
    const Image blurred = adjusted.imageByApplyingGaussianBlur(1.7);
    // The fractional offset and the rotation force interpolation here, unlike the whole-pixel move
    // at the end of the graph.
    const Image turned = blurred.imageByApplyingTransform(AffineTransform::makeTranslation(7.25, -3.5).rotatedBy(0.3));
    // Clamping extends the edge pixels without limit, so the crop that follows is needed to give
    // the backdrop a finite extent.
    const Image backdrop = base.imageByApplyingLanczosScale(0.7, 1.3).imageByClampingToExtent().imageByCroppingToRect(Rect(-20, -15, 140, 100));
    // Positions are x, y pairs rewritten in place, from output position to source position. The
    // turn grows with the squared distance from (50, 30): 50 pixels away it is 0.002 * 2500 / 50 =
    // 0.1 radians.
    const auto swirl = WarpKernel::create("swirl", [](const WarpSpan &s) {
        for (int i = 0; i < s.count; ++i) {
            double &x = s.positions[2 * i], &y = s.positions[2 * i + 1];
            const double a = 0.002 * ((x - 50) * (x - 50) + (y - 30) * (y - 30)) / 50;
            // Both offsets are taken before x is overwritten, because x and y refer to the span
            // itself and the new y still needs the old dx.
            const double dx = x - 50, dy = y - 30;
            x = 50 + dx * std::cos(a) - dy * std::sin(a);
            y = 30 + dx * std::sin(a) + dy * std::cos(a);
        }
    });
    // The callback names the source area needed for an output area: a negative inset grows it by
    // 20 pixels on each side, room for the pixels that the swirl fetches from outside.
    const Image warped = swirl->applyWithExtent(Rect(-20, -15, 140, 100), [](int, const Rect &r) { return r.insetBy(-20, -20); },
                                                turned, {});
    const Image mixed = KernelRegistry::kernelWithName("mix")->applyWithExtent(warped.extent(), {warped, backdrop, 0.35});
    const Image over = KernelRegistry::kernelWithName("sourceover")->applyWithExtent(backdrop.extent(), {backdrop, mixed});
    return over.imageByApplyingTransform(AffineTransform::makeTranslation(3, 2));
}

// Splitting the work must not change a single bit, so strip seams and scheduling cannot show in a
// picture.
TEST(Render, IdenticalBitsForAnyThreadCountOrStripHeight)
{
    const Image image = everyKindOfNode();
    const Rect rect(-25, -20, 150, 110);
    // The reference uses one thread and a strip height of 1000, more than the 110 rows, so nothing
    // is split.
    const std::vector<float> reference = RenderContext(unmanaged({{"OmbrelRenderThreadCount", 1}, {"OmbrelRenderStripHeight", 1000}}))
                                             .renderToFloat(image, rect);
    ASSERT_EQ(reference.size(), size_t(150 * 110 * 4));
    // Two blank renders would also match bit for bit, so the sum first proves that the reference
    // has content.
    double total = 0;
    for (float v : reference)
        total += v;
    EXPECT_GT(total, 1000.0) << "the graph must draw something";
    // Zero stands for leaving the thread option out, which lets the context use its default count.
    for (int threads : {1, 0}) {
        for (int strip : {1, 7, 64}) {
            SCOPED_TRACE(testing::Message() << "threads " << threads << ", strip " << strip);
            QVariantMap options = unmanaged({{"OmbrelRenderStripHeight", strip}});
            if (threads)
                options.insert("OmbrelRenderThreadCount", threads);
            const std::vector<float> got = RenderContext(options).renderToFloat(image, rect);
            ASSERT_EQ(got.size(), reference.size());
            // memcmp compares representations, so it also tells 0 from -0, which a float
            // comparison would not.
            EXPECT_EQ(std::memcmp(got.data(), reference.data(), got.size() * sizeof(float)), 0);
        }
    }
    // Windows of the same graph give the same bits as the whole.
    const Rect window(31, 17, 23, 19);
    const std::vector<float> part = RenderContext(unmanaged()).renderToFloat(image, window);
    // The window begins 31 + 25 = 56 pixels to the right of the whole render and 17 + 20 = 37 rows
    // above its bottom. Adding 37 to j works because row 0 of both vectors is the lowest y.
    for (int j = 0; j < 19; ++j)
        EXPECT_EQ(std::memcmp(part.data() + size_t(j) * 23 * 4,
                              reference.data() + ((size_t(j) + 37) * 150 + 56) * 4, 23 * 4 * sizeof(float)),
                  0)
            << "row " << j;
}

// Four threads share one context and one graph, so state kept in either must not leak between
// renders that overlap. The strip height of 5 cuts the 110 rows into 22 pieces for more
// interleaving.
TEST(Render, ConcurrentRendersOfOneGraph)
{
    const Image image = everyKindOfNode();
    const Rect rect(-25, -20, 150, 110);
    RenderContext context(unmanaged({{"OmbrelRenderStripHeight", 5}}));
    const std::vector<float> reference = context.renderToFloat(image, rect);
    // Sized before the threads start: each one writes its own element by reference, and growing
    // the vector later would invalidate those references.
    std::vector<std::vector<float>> results(4);
    std::vector<std::thread> threads;
    for (auto &r : results)
        threads.emplace_back([&] { r = context.renderToFloat(image, rect); });
    // All threads are joined before the results are read, so the comparison itself does not race
    // with a render.
    for (auto &t : threads)
        t.join();
    for (const auto &r : results)
        EXPECT_TRUE(r == reference);
}

// The cost of a small window must follow the window and the blur radius, not the size of the 3840
// x 2160 frame.
TEST(Render, SmallWindowOfABlurEvaluatesOnlyItsNeighbourhood)
{
    const double sigma = 4;
    // Three sigmas on each side: 3 * 4 = 12 pixels, so a 64 pixel window needs a source area of 88
    // x 88.
    const int pad = int(std::ceil(3 * sigma));
    const Image frame = solid(Color(0.2, 0.4, 0.6, 1), Rect(0, 0, 3840, 2160));
    const Image blurred = frame.imageByApplyingGaussianBlur(sigma);
    RenderStatistics stats;
    const std::vector<float> out = RenderContext(unmanaged()).renderToFloat(blurred, Rect(1000, 1000, 64, 64), {}, &stats);
    ASSERT_EQ(out.size(), size_t(64 * 64 * 4));
    // The window lies far from the frame's edges, so blurring a constant colour must give that
    // colour back.
    EXPECT_NEAR(out[0], 0.2f, 1e-5);
    // A count of zero would satisfy the upper bound below without proving anything, so the source
    // must be seen to have run.
    EXPECT_GT(stats.pixelsOf("Color"), 0u);
    // The bound is twice the padded area, 2 * 88 * 88 = 15488 pixels, against more than eight
    // million in the frame.
    EXPECT_LE(stats.pixelsOf("Color"), uint64_t(2 * (64 + 2 * pad) * (64 + 2 * pad)));
    EXPECT_EQ(stats.pixelsOf("GaussianBlur"), uint64_t(64 * 64));
}

// A chain of colour kernels, each reading just the pixel it writes, must run strip by strip
// without storing a whole frame between steps.
TEST(Render, FusedColourKernelsNeedNoFullFrameIntermediate)
{
    const int W = 1920, H = 1080;
    Image image = patternImage(Rect(0, 0, W, H));
    // Argument 0 is the image and argument 1 the factor. The loop runs over count * 4 floats, so
    // alpha is scaled along with the colours.
    const auto gain = ColorKernel::create("gain", [](const KernelSpan &s) {
        const float k = float(s.number(1));
        for (int f = 0; f < s.count * 4; ++f)
            s.out[f] = s.inputs[0][f] * k;
    });
    // Each pass wraps the previous image, which gives a chain six deep with factors from 1 to 1 +
    // 5/64.
    for (int i = 0; i < 6; ++i)
        image = gain->applyWithExtent(image.extent(), {image, 1.0 + i / 64.0});
    RenderStatistics stats;
    const std::vector<float> out = RenderContext(unmanaged()).renderToFloat(image, Rect(0, 0, W, H), {}, &stats);
    ASSERT_EQ(out.size(), size_t(W) * H * 4);
    // 16 bytes per pixel for four floats. An eighth of the frame equals 135 of its 1080 rows, the
    // limit for any single intermediate.
    const uint64_t frameBytes = uint64_t(W) * H * 16;
    // The only scratch is the output strips themselves: one frame's worth in total.
    EXPECT_LT(stats.largestIntermediateBytes, frameBytes / 8);
    EXPECT_LE(stats.intermediateBytes, frameBytes);
    // And every kernel ran once per pixel.
    EXPECT_EQ(stats.pixelsOf("gain"), 6 * uint64_t(W) * H);
    EXPECT_EQ(stats.pixelsOf("pattern"), uint64_t(W) * H);
}

TEST(Render, AnImageReadTwiceIsEvaluatedOncePerStrip)
{
    // Each step mixes a filtered copy of the image before it with that image itself, as an
    // effect's fade does: every step reads the previous one twice. Evaluated as a tree this
    // grows as 2^steps; each step must be evaluated once per pixel.
    const int steps = 16;
    Image image = patternImage(Rect(0, 0, 64, 48));
    const auto gain = ColorKernel::create("gain", [](const KernelSpan &s) {
        for (int f = 0; f < s.count * 4; ++f)
            s.out[f] = s.inputs[0][f] * 0.99f;
    });
    const auto mix = ColorKernel::create("mix", [](const KernelSpan &s) {
        for (int f = 0; f < s.count * 4; ++f)
            s.out[f] = 0.5f * (s.inputs[0][f] + s.inputs[1][f]);
    });
    // The previous image is used both directly and through gain, so each step adds two more
    // references to it.
    for (int i = 0; i < steps; ++i)
        image = mix->applyWithExtent(image.extent(), {gain->applyWithExtent(image.extent(), {image}), image});
    // Zero leaves the option out and tests the default strip height; 5 does not divide the 48
    // rows, so the last strip is shorter.
    for (const int stripHeight : {0, 5}) {
        QVariantMap options = unmanaged();
        if (stripHeight)
            options.insert(QStringLiteral("OmbrelRenderStripHeight"), stripHeight);
        RenderStatistics stats;
        const std::vector<float> out = RenderContext(options).renderToFloat(image, Rect(0, 0, 64, 48), {}, &stats);
        ASSERT_EQ(out.size(), size_t(64 * 48 * 4));
        // Evaluated once, the pattern costs 64 * 48 = 3072 pixels; as a tree of 16 steps it would
        // cost 65536 times that.
        EXPECT_EQ(stats.pixelsOf("pattern"), uint64_t(64 * 48)) << stripHeight;
        EXPECT_EQ(stats.pixelsOf("gain"), uint64_t(steps) * 64 * 48) << stripHeight;
        // (1 + 0.99) / 2 per step on the pattern's first pixel.
        const std::vector<float> plain = RenderContext(unmanaged()).renderToFloat(patternImage(Rect(0, 0, 64, 48)), Rect(0, 0, 1, 1), {});
        // Each step multiplies by 0.995, so sixteen leave about 0.923 of the pattern's value. Both
        // vectors start at the pixel (0, 0), which makes their first floats comparable.
        EXPECT_NEAR(out[0], plain[0] * std::pow(0.995f, steps), 1e-5);
    }
}

TEST(Render, ColourManagementOfSourcesAndOutput)
{
    QImage white(2, 2, QImage::Format_ARGB32_Premultiplied);
    white.fill(qRgba(255, 255, 255, 255));
    const ColorSpaceRef hlg = ColorSpace::named(ColorSpace::Name::ITUR_2100_HLG);
    // Only the working space is set, so sources that carry a colour space are converted into HLG.
    RenderContext context({{QStringLiteral("kCIContextWorkingColorSpace"), QVariant::fromValue(hlg)}});

    // A generic-RGB bitmap's white sits well below HDR peak in an HLG working space …
    const Image tagged = Image::imageWithQImage(white);
    const std::vector<float> working = context.renderToFloat(tagged, Rect(0, 0, 2, 2));
    ASSERT_FALSE(working.empty());
    EXPECT_LT(working[0], 0.9f);
    EXPECT_GT(working[0], 0.5f);
    // … comes back near white when rendered into generic RGB (the HDR → SDR mapping rolls
    // highlights off, so not exactly) …
    const QImage back = context.createQImage(tagged, Rect(0, 0, 2, 2));
    ASSERT_FALSE(back.isNull());
    EXPECT_GT(qRed(back.pixel(0, 0)), 200);
    // … and an unmanaged bitmap passes untouched.
    const std::vector<float> raw = context.renderToFloat(Image::imageWithQImage(white, nullptr), Rect(0, 0, 2, 2));
    EXPECT_EQ(raw[0], 1.0f);

    // Same space in and out: bytes survive exactly.
    QImage pattern(5, 3, QImage::Format_ARGB32_Premultiplied);
    // The products stay within 0 to 200, and alpha is 255, so premultiplied and straight values
    // are the same and rounding cannot hide a difference.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            pattern.setPixel(x, y, qRgba(x * 50, y * 100, 30, 255));
    RenderContext generic;
    EXPECT_EQ(generic.createQImage(Image::imageWithQImage(pattern), Rect(0, 0, 5, 3)), pattern);
}

// One buffer is wrapped three ways to show which colour space wins: its attachment when no option
// is given, and otherwise the option, even when that is empty.
TEST(Render, BufferImagesHoldTheirBufferAndHonourTheColourSpaceOption)
{
    PixelBufferRef buffer = PixelBuffer::create(2, 1, kCVPixelFormatType_128RGBAFloat);
    ASSERT_TRUE(buffer);
    const float px[8] = {1, 1, 1, 1, 0.5f, 0.25f, 0, 1};
    // The stride is counted in floats: two pixels of four components make 8.
    ASSERT_TRUE(PixelBufferIO::writeRows(*buffer, 0, 1, px, 8));
    buffer->setAttachment(kCVImageBufferCGColorSpaceKey, QVariant::fromValue(ColorSpace::named(ColorSpace::Name::sRGB)),
                          AttachmentMode::ShouldPropagate);
    const ColorSpaceRef hlg = ColorSpace::named(ColorSpace::Name::ITUR_2100_HLG);
    RenderContext context({{QStringLiteral("kCIContextWorkingColorSpace"), QVariant::fromValue(hlg)}});

    const Image own = Image::imageWithPixelBuffer(buffer);
    EXPECT_EQ(own.pixelBuffer(), buffer);
    EXPECT_LT(context.renderToFloat(own, Rect(0, 0, 2, 1))[0], 0.9f) << "converted from the attached sRGB";
    // The key is present with an invalid QVariant, which is different from leaving it out: it
    // switches conversion off despite the sRGB attachment.
    const Image unmanagedImage = Image::imageWithPixelBuffer(buffer, {{QStringLiteral("kCIImageColorSpace"), QVariant()}});
    EXPECT_EQ(context.renderToFloat(unmanagedImage, Rect(0, 0, 2, 1))[0], 1.0f);
    // Naming the working space itself overrides the attachment, so all eight floats must come back
    // exactly as written.
    const Image given = Image::imageWithPixelBuffer(buffer, {{QStringLiteral("kCIImageColorSpace"), QVariant::fromValue(hlg)}});
    const std::vector<float> same = context.renderToFloat(given, Rect(0, 0, 2, 1));
    EXPECT_EQ(std::vector<float>(same.begin(), same.end()), std::vector<float>(px, px + 8)) << "no conversion within one space";
}

} // namespace

} // namespace rendertest
