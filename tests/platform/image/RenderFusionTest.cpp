#include "ImageCoreTestSupport.h"

#include "platform/image/ImageNode.h"
#include "platform/image/Kernel.h"
#include "platform/image/PixelBuffer.h"
#include "platform/image/PixelBufferIO.h"

#include <QImage>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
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

// Changes the colours of straight planes, keeping alpha, by the pixel's column too.
std::shared_ptr<ColorKernel> liftKernel()
{
    return ColorKernel::createPlanar(QStringLiteral("lift"), [](const PlanarSpan &s) {
        for (int i = 0; i < s.count; ++i)
            s.r[i] = s.r[i] * 1.25f - 0.05f, s.g[i] += float(s.x + i) / 2048.0f, s.b[i] *= 0.75f;
    });
}

// Sets alpha to one of five steps by the pixel's position.
std::shared_ptr<ColorKernel> punchKernel()
{
    return ColorKernel::createPlanar(
        QStringLiteral("punch"), [](const PlanarSpan &s) {
            for (int i = 0; i < s.count; ++i)
                s.a[i] = float((s.x + i + s.y) % 5) / 4.0f;
        },
        ColorKernel::Alpha::Changed);
}

// Lays the pixels over black: every alpha one, as the export's ground makes them.
// Colour times alpha, alpha one: left out where the run's pixels are opaque already.
std::shared_ptr<ColorKernel> overBlackKernel()
{
    return ColorKernel::overOpaqueBlack();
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

namespace {

// Partly transparent pattern: alpha 0, 1/3, 2/3, 1 along x, colour premultiplied.
Image translucentImage(const Rect &extent)
{
    static const auto kernel = ColorKernel::create(QStringLiteral("translucent"), [](const KernelSpan &s) {
        for (int i = 0; i < s.count; ++i) {
            const Pixel p = patternAt(s.x + i, s.y);
            const float a = float((s.x + i) % 4) / 3.0f;
            for (int c = 0; c < 3; ++c)
                s.out[4 * i + c] = p[size_t(c)] * a;
            s.out[4 * i + 3] = a;
        }
    });
    return kernel->applyWithExtent(extent, {});
}

// What one colour operation does to a premultiplied pixel: unpremultiply, change, clamp
// alpha, premultiply.
template <class Op>
Pixel straightStage(Pixel p, Op op)
{
    float c[4] = {0, 0, 0, p[3]};
    if (p[3] > 0)
        for (int k = 0; k < 3; ++k)
            c[k] = p[size_t(k)] / p[3];
    op(c);
    const float a = std::clamp(c[3], 0.0f, 1.0f);
    return {c[0] * a, c[1] * a, c[2] * a, a};
}

} // namespace

// Planar kernels run in straight colours between one unpremultiply and one premultiply, yet
// each must see what a premultiplied pixel would give it: a lift of a transparent pixel's
// colour is lost (premultiplied by 0) before the next kernel of the run makes the pixel
// opaque; alpha above 1 is clamped; a classic kernel after them sees premultiplied values; the
// pieces of wide rows and the kernel's own arguments and positions arrive intact.
TEST(ColourChain, PlanarRunsGiveWhatPremultipliedStagesWould)
{
    const int W = 601, H = 3;
    const Rect extent(0, 0, W, H);
    const auto lift = ColorKernel::createPlanar(QStringLiteral("lift"), [](const PlanarSpan &s) {
        const float k = float(s.number(1));
        for (int i = 0; i < s.count; ++i)
            s.r[i] += k, s.g[i] += k * float(s.x + i) / 1024.0f, s.b[i] += k * float(s.y);
    });
    const auto opaque = ColorKernel::createPlanar(
        QStringLiteral("opaque"), [](const PlanarSpan &s) {
            for (int i = 0; i < s.count; ++i)
                s.a[i] = s.a[i] * 0.5f + 0.75f; // 0 → 0.75, 1 → 1.25 (clamped)
        },
        ColorKernel::Alpha::Changed);
    const auto halve = scaleKernel();
    const Image base = translucentImage(extent);
    const Image lifted = lift->applyWithExtent(extent, {base, 0.25});
    const Image chain =
        lift->applyWithExtent(extent, {halve->applyWithExtent(extent, {opaque->applyWithExtent(extent, {lifted}), 0.5}), 0.125});

    auto liftOp = [](float k, int x, int y) {
        return [k, x, y](float c[4]) { c[0] += k, c[1] += k * float(x) / 1024.0f, c[2] += k * float(y); };
    };
    auto expected = [&](int x, int y) {
        const Pixel q = patternAt(x, y);
        const float a = float(x % 4) / 3.0f;
        Pixel p = straightStage(Pixel{q[0] * a, q[1] * a, q[2] * a, a}, liftOp(0.25f, x, y));
        p = straightStage(p, [](float c[4]) { c[3] = c[3] * 0.5f + 0.75f; });
        p = scale(p, 0.5f);
        return straightStage(p, liftOp(0.125f, x, y));
    };
    for (int strip : {1, 64}) {
        SCOPED_TRACE(testing::Message() << "strip " << strip);
        const Rendered got = render(chain, extent, unmanaged({{"OmbrelRenderStripHeight", strip}}));
        ASSERT_EQ(got.data.size(), size_t(W) * H * 4);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const Pixel want = expected(x, y), have = got.at(x, y);
                for (size_t c = 0; c < 4; ++c)
                    ASSERT_NEAR(have[c], want[c], 1e-6f) << "pixel (" << x << ", " << y << ") component " << c;
            }
    }

    // The planar function wrapped for premultiplied spans does the same on its own.
    std::vector<float> in(size_t(W) * 4), out(size_t(W) * 4);
    for (int x = 0; x < W; ++x) {
        const Pixel q = patternAt(x, 2);
        const float a = float(x % 4) / 3.0f;
        for (size_t c = 0; c < 3; ++c)
            in[size_t(x) * 4 + c] = q[c] * a;
        in[size_t(x) * 4 + 3] = a;
    }
    const QList<KernelArgument> args{base, 0.25};
    const float *inputs[2] = {in.data(), nullptr};
    KernelSpan span;
    span.x = 0, span.y = 2, span.count = W, span.out = out.data(), span.inputs = inputs;
    span.arguments = args.constData(), span.argumentCount = int(args.size());
    lift->function()(span);
    for (int x = 0; x < W; ++x) {
        const Pixel want = straightStage(Pixel{in[size_t(x) * 4], in[size_t(x) * 4 + 1], in[size_t(x) * 4 + 2], in[size_t(x) * 4 + 3]},
                                         liftOp(0.25f, x, 2));
        for (size_t c = 0; c < 4; ++c)
            ASSERT_NEAR(out[size_t(x) * 4 + c], want[c], 1e-6f) << "pixel " << x << " component " << c;
    }
}

// A run over opaque pixels (every frame of a movie) leaves out the passes that bring straight
// planes to what a premultiplied pixel holds, until a kernel changes alpha: from there the
// lift of a pixel that kernel made transparent is lost again before the next one raises its
// alpha, and a kernel that makes every pixel opaque over black gives colour times alpha.
TEST(ColourChain, OpaqueRunsGiveWhatPremultipliedStagesWould)
{
    const int W = 601, H = 2;
    const Rect extent(0, 0, W, H);
    const auto lift = ColorKernel::createPlanar(QStringLiteral("lift"), [](const PlanarSpan &s) {
        const float k = float(s.number(1));
        for (int i = 0; i < s.count; ++i)
            s.r[i] += k, s.g[i] += k * float(s.x + i) / 1024.0f, s.b[i] += k;
    });
    const auto punch = ColorKernel::createPlanar(
        QStringLiteral("punch"), [](const PlanarSpan &s) {
            for (int i = 0; i < s.count; ++i)
                s.a[i] = float((s.x + i) % 4) / 3.0f;
        },
        ColorKernel::Alpha::Changed);
    const auto raise = ColorKernel::createPlanar(
        QStringLiteral("raise"), [](const PlanarSpan &s) {
            for (int i = 0; i < s.count; ++i)
                s.a[i] = s.a[i] * 0.5f + 0.25f;
        },
        ColorKernel::Alpha::Changed);
    const auto overBlack = overBlackKernel();
    auto apply = [&](const std::shared_ptr<ColorKernel> &k, const Image &in, QList<KernelArgument> more = {}) {
        return k->applyWithExtent(extent, QList<KernelArgument>{in} + more);
    };
    const Image opaqueOnly = apply(lift, patternImage(extent), {0.5});
    const Image throughPunch =
        apply(lift, apply(overBlack, apply(raise, apply(lift, apply(punch, apply(lift, patternImage(extent), {0.5})), {0.25}))),
              {0.125});

    auto liftOp = [](float k, int x) {
        return [k, x](float c[4]) { c[0] += k, c[1] += k * float(x) / 1024.0f, c[2] += k; };
    };
    auto expectedOpaque = [&](int x, int y) { return straightStage(patternAt(x, y), liftOp(0.5f, x)); };
    auto expectedPunched = [&](int x, int y) {
        Pixel p = expectedOpaque(x, y);
        p = straightStage(p, [x](float c[4]) { c[3] = float(x % 4) / 3.0f; });
        p = straightStage(p, liftOp(0.25f, x));
        p = straightStage(p, [](float c[4]) { c[3] = c[3] * 0.5f + 0.25f; });
        p = straightStage(p, [](float c[4]) { c[0] *= c[3], c[1] *= c[3], c[2] *= c[3], c[3] = 1.0f; });
        return straightStage(p, liftOp(0.125f, x));
    };
    const struct
    {
        const char *name;
        Image image;
        std::function<Pixel(int, int)> expected;
    } cases[] = {{"opaque", opaqueOnly, expectedOpaque}, {"punched", throughPunch, expectedPunched}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Rendered got = render(c.image, extent, unmanaged({{"OmbrelRenderStripHeight", 64}}));
        ASSERT_EQ(got.data.size(), size_t(W) * H * 4);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const Pixel want = c.expected(x, y), have = got.at(x, y);
                for (size_t k = 0; k < 4; ++k)
                    ASSERT_NEAR(have[k], want[k], 1e-6f) << "pixel (" << x << ", " << y << ") component " << k;
            }
    }
}

namespace {

// A 4:2:0 buffer of `format` filled with codes from a fixed sequence, tagged Rec. 709.
PixelBufferRef noiseFrame(int w, int h, OSType format)
{
    const PixelBufferRef b = PixelBuffer::create(w, h, format);
    if (!b)
        return b;
    uint32_t x = 11;
    for (size_t p = 0; p < b->planeCount(); ++p) {
        auto *base = static_cast<uint8_t *>(b->baseAddressOfPlane(p));
        const size_t bytes = b->bytesPerRowOfPlane(p) * size_t(b->heightOfPlane(p));
        for (size_t i = 0; i < bytes; ++i)
            base[i] = uint8_t((x = x * 1664525u + 1013904223u) >> 24);
    }
    return b;
}

// The samples of a 4:2:0 buffer's planes, without the padding at the ends of the rows.
std::vector<uint8_t> planeBytes(const PixelBuffer &b)
{
    const size_t sample = PixelBuffer::formatDescription(b.pixelFormatType())->bitsPerComponent > 8 ? 2 : 1;
    std::vector<uint8_t> bytes;
    for (size_t p = 0; p < b.planeCount(); ++p) {
        const auto *base = static_cast<const uint8_t *>(b.baseAddressOfPlane(p));
        const size_t used = size_t(b.widthOfPlane(p)) * (p == 0 ? 1 : 2) * sample;
        for (int y = 0; y < b.heightOfPlane(p); ++y)
            bytes.insert(bytes.end(), base + size_t(y) * b.bytesPerRowOfPlane(p),
                         base + size_t(y) * b.bytesPerRowOfPlane(p) + used);
    }
    return bytes;
}

// A picture over a frame that reads into planes, rendered as planes and as the interleaved
// rows a kernel that takes rows (adding nothing) forces: the same floats after an opaque
// run, and the same codes from the writer of 4:2:0 frames, in strips of any height.
void expectPlanesGiveRows(const Image &over, const Rect &extent, OSType format, const QVariantMap &context)
{
    const int W = int(extent.width), H = int(extent.height);
    const auto overBlack = overBlackKernel();
    const Image rows = shiftKernel()->applyWithExtent(extent, {0.0, over});
    for (const int strip : {0, 6}) {
        QVariantMap options = context;
        options.insert(QStringLiteral("OmbrelRenderStripHeight"), strip);
        const Rendered planar = render(overBlack->applyWithExtent(extent, {over}), extent, options);
        const Rendered interleaved = render(overBlack->applyWithExtent(extent, {rows}), extent, options);
        ASSERT_EQ(planar.data.size(), size_t(W) * H * 4);
        EXPECT_TRUE(std::memcmp(planar.data.data(), interleaved.data.data(), planar.data.size() * sizeof(float)) == 0)
            << "strips of " << strip;
        const RenderContext renderer(options);
        const PixelBufferRef fromPlanes = PixelBuffer::create(W, H, format), fromRows = PixelBuffer::create(W, H, format);
        ASSERT_TRUE(fromPlanes && fromRows);
        ASSERT_TRUE(renderer.render(over, *fromPlanes, extent, nullptr));
        ASSERT_TRUE(renderer.render(rows, *fromRows, extent, nullptr));
        EXPECT_TRUE(planeBytes(*fromPlanes) == planeBytes(*fromRows)) << "strips of " << strip;
    }
}

} // namespace

// A render into a 4:2:0 buffer takes the planes of an opaque run straight (or of a frame
// rendered as it is) where it used to pack them into interleaved pixels first: the codes
// written are those the interleaved rows give, whichever way the run's input came.
TEST(ColourChain, PlanarWritesOfOpaqueRunsGiveTheInterleavedCodes)
{
    const int W = 601, H = 37; // odd sides: the last column and row make chroma blocks of their own
    const Rect extent(0, 0, W, H);
    const auto lift = liftKernel();
    const auto punch = punchKernel();
    const auto overBlack = overBlackKernel();
    auto apply = [&](const std::shared_ptr<ColorKernel> &k, const Image &in, QList<KernelArgument> more = {}) {
        return k->applyWithExtent(extent, QList<KernelArgument>{in} + more);
    };
    for (const OSType format : {kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange,
                                kCVPixelFormatType_420YpCbCr10BiPlanarVideoRange}) {
        SCOPED_TRACE(format);
        const PixelBufferRef source = noiseFrame(W, H, format);
        ASSERT_TRUE(source);
        const Image frame = Image::imageWithPixelBuffer(source, {{QStringLiteral("kCIImageColorSpace"), QVariant()}});
        const struct
        {
            const char *name;
            Image image;
        } cases[] = {
            {"frame read into planes, planar run", apply(overBlack, apply(lift, frame))},
            {"interleaved input", apply(overBlack, apply(lift, patternImage(extent)))},
            {"interleaved kernel inside the run", apply(overBlack, shiftKernel()->applyWithExtent(extent, {0.001, apply(lift, frame)}))},
            {"alpha changed, then made opaque", apply(overBlack, apply(punch, apply(lift, frame)))},
            {"the frame itself", frame},
            {"a run left translucent (interleaved)", apply(punch, apply(lift, frame))},
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            // Strips of a few rows, of the threads' share, and one whole strip in bands.
            for (const int strip : {0, 6, 64}) {
                const RenderContext context(unmanaged({{"OmbrelRenderStripHeight", strip}}));
                // The interleaved way: float pixels, then written as rows.
                const PixelBufferRef floats = PixelBuffer::create(W, H, kCVPixelFormatType_128RGBAFloat);
                const PixelBufferRef packed = PixelBuffer::create(W, H, format);
                const PixelBufferRef planar = PixelBuffer::create(W, H, format);
                ASSERT_TRUE(floats && packed && planar);
                std::vector<float> rows(size_t(W) * H * 4);
                ASSERT_TRUE(context.render(c.image, *floats, extent, nullptr));
                ASSERT_TRUE(PixelBufferIO::readRows(*floats, 0, H, rows.data(), size_t(W) * 4));
                ASSERT_TRUE(PixelBufferIO::writeRows(*packed, 0, H, rows.data(), size_t(W) * 4));
                ASSERT_TRUE(context.render(c.image, *planar, extent, nullptr));
                EXPECT_TRUE(planeBytes(*planar) == planeBytes(*packed)) << "strips of " << strip;
            }
        }
    }
}

// A picture laid over a frame that reads into planes (a title or a layer over the export's
// movie) is laid over the planes themselves: what the run after it and the 4:2:0 writer get
// are the bits of the interleaved rows, which a kernel that takes rows (adding nothing) in
// between forces. A picture whose alpha leaves [0, 1] takes the interleaved way.
TEST(ColourChain, APictureOverAFrameInPlanesGivesWhatItsRowsWould)
{
    const int W = 601, H = 37;
    const Rect extent(0, 0, W, H);
    const auto punch = ColorKernel::createPlanar(
        QStringLiteral("punch"), [](const PlanarSpan &s) {
            const float k = float(s.number(1));
            for (int i = 0; i < s.count; ++i)
                s.a[i] = float((s.x + i + s.y) % 5) / 4.0f * k;
        },
        ColorKernel::Alpha::Changed);
    const OSType format = kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange;
    const PixelBufferRef source = noiseFrame(W, H, format);
    ASSERT_TRUE(source);
    const Image frame = Image::imageWithPixelBuffer(source, {{QStringLiteral("kCIImageColorSpace"), QVariant()}});
    // Translucent pictures over part of the frame, one of them moved by whole pixels.
    auto picture = [&](const Rect &r, double alphaScale) {
        return punch->applyWithExtent(extent, {patternImage(extent), alphaScale}).imageByCroppingToRect(r);
    };
    const Image title = picture(Rect(100, 5, 300, 20), 1.0);
    const Image layer = picture(Rect(0, 0, 200, 30), 1.0).imageByApplyingTransform(AffineTransform::makeTranslation(350, 4));
    const Image overBright = picture(Rect(50, 0, 100, 37), 1.5);
    const struct
    {
        const char *name;
        Image over;
    } cases[] = {
        {"one picture", title.imageByCompositingOverImage(frame)},
        {"a picture over a picture over the frame", title.imageByCompositingOverImage(layer.imageByCompositingOverImage(frame))},
        {"alphas above one", overBright.imageByCompositingOverImage(frame)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        expectPlanesGiveRows(c.over, extent, format, QVariantMap{{"kCIContextWorkingColorSpace", QVariant()}});
    }
}

// An opaque picture laid over such a frame (a second video's frame over the export's movie)
// goes into the planes as they are, and the frame is read only around it: the bits are
// those of the interleaved rows all the same, with the picture in the working space or
// converted into it, moved by whole pixels, hanging over the frame's edge, under a
// translucent title, and with one pixel not quite opaque (the blend then).
TEST(ColourChain, AnOpaquePictureOverAFrameInPlanesGivesWhatItsRowsWould)
{
    const int W = 601, H = 37;
    const Rect extent(0, 0, W, H);
    const OSType format = kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange;
    const PixelBufferRef source = noiseFrame(W, H, format);
    ASSERT_TRUE(source);
    const Image frame = Image::imageWithPixelBuffer(source, {{QStringLiteral("kCIImageColorSpace"), QVariant()}});
    QImage opaque(203, 31, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < opaque.height(); ++y)
        for (int x = 0; x < opaque.width(); ++x)
            opaque.setPixel(x, y, qRgb((x * 7 + y) % 256, (x * 3 + y * 11) % 256, (x + y * 5) % 256));
    QImage almost = opaque;
    almost.setPixel(100, 15, qRgba(10, 20, 30, 254));
    const ColorSpaceRef sRGB = ColorSpace::named(ColorSpace::Name::sRGB);
    const auto placed = [&](const QImage &picture, ColorSpaceRef space, double x, double y) {
        return Image::imageWithQImage(picture, std::move(space))
            .imageByApplyingTransform(AffineTransform::makeTranslation(x, y));
    };
    const auto punch = ColorKernel::createPlanar(
        QStringLiteral("punch"), [](const PlanarSpan &s) {
            for (int i = 0; i < s.count; ++i)
                s.a[i] = float((s.x + i + s.y) % 5) / 4.0f;
        },
        ColorKernel::Alpha::Changed);
    const Image title = punch->applyWithExtent(extent, {patternImage(extent)}).imageByCroppingToRect(Rect(150, 5, 300, 20));
    const struct
    {
        const char *name;
        Image over;
    } cases[] = {
        {"an opaque picture inside the frame", placed(opaque, sRGB, 350, 4).imageByCompositingOverImage(frame)},
        {"hanging over the frame's corner", placed(opaque, sRGB, 500, -10).imageByCompositingOverImage(frame)},
        {"unmanaged", placed(opaque, nullptr, 17, 3).imageByCompositingOverImage(frame)},
        {"under a translucent title",
         title.imageByCompositingOverImage(placed(opaque, sRGB, 200, 2).imageByCompositingOverImage(frame))},
        {"one pixel not opaque", placed(almost, sRGB, 350, 4).imageByCompositingOverImage(frame)},
    };
    // Working in linear light: the sRGB picture goes through a converter (into Rec. 709 it
    // would keep its values).
    const QVariantMap linear{{"kCIContextWorkingColorSpace", QVariant::fromValue(ColorSpace::named(ColorSpace::Name::LinearSRGB))}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        expectPlanesGiveRows(c.over, extent, format, linear);
    }
}

namespace {

// A 4:2:0 frame of noise that reads into planes, with odd sides, and the ways the blur tests
// build on it: a kernel over it, and its pixels forced into interleaved rows (a kernel that
// takes rows, adding nothing).
struct BlurredFrame
{
    static constexpr int W = 301, H = 45;
    const Rect extent{0, 0, W, H};
    const OSType format = kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange;
    const std::shared_ptr<ColorKernel> asRows = shiftKernel();
    const PixelBufferRef source = noiseFrame(W, H, format);
    const Image frame =
        source ? Image::imageWithPixelBuffer(source, {{QStringLiteral("kCIImageColorSpace"), QVariant()}}) : Image();

    Image apply(const std::shared_ptr<ColorKernel> &k, const Image &in) const { return k->applyWithExtent(extent, {in}); }
    Image rows(const Image &in) const { return asRows->applyWithExtent(extent, {0.0, in}); }
};

} // namespace

// A blur of a frame that reads into planes, through colour kernels that keep alpha (the
// export's colour adjustments before its blur), reads its input as planes and blurs the
// three colours alone: every float, the transparent border the blur grows and the alpha
// there included, is the one the blur of the same pixels in rows gives (a kernel that takes
// rows, adding nothing, forces those). Kernels that change alpha, and a blur whose input
// cannot give planes, go the interleaved way.
TEST(ColourChain, ABlurOfAFrameInPlanesGivesWhatItsRowsWould)
{
    const BlurredFrame f;
    ASSERT_FALSE(f.frame.isNull());
    const auto lift = liftKernel();
    const auto punch = punchKernel();
    const Image &frame = f.frame;
    const auto apply = [&](const std::shared_ptr<ColorKernel> &k, const Image &in) { return f.apply(k, in); };
    const auto rows = [&](const Image &in) { return f.rows(in); };
    const struct
    {
        const char *name;
        Image input;
    } cases[] = {
        {"the frame itself", frame},
        {"a run that keeps alpha", apply(lift, apply(lift, frame))},
        {"a run that changes alpha", apply(lift, apply(punch, frame))},
    };
    for (const auto &c : cases)
        for (const double sigma : {0.6, 1.0, 4.0, 9.5}) {
            SCOPED_TRACE(testing::Message() << c.name << ", sigma " << sigma);
            const Image planar = c.input.imageByApplyingGaussianBlur(sigma);
            const Image interleaved = rows(c.input).imageByApplyingGaussianBlur(sigma);
            // The whole blur with its border, and a piece of it away from the frame's edges.
            for (const Rect &at : {planar.extent(), Rect(40, 10, 200, 20)})
                for (const int strip : {0, 5}) {
                    const QVariantMap options = unmanaged({{"OmbrelRenderStripHeight", strip}});
                    const Rendered a = render(planar, at, options), b = render(interleaved, at, options);
                    ASSERT_EQ(a.data.size(), size_t(at.width * at.height) * 4);
                    EXPECT_TRUE(std::memcmp(a.data.data(), b.data.data(), a.data.size() * sizeof(float)) == 0)
                        << "strips of " << strip << " in " << at.width << " x " << at.height;
                }
        }
}

// The blur of a frame, cropped back to it, hands a run of planar kernels after it (the
// export's ground of black) its premultiplied planes with their alpha, which the run makes
// straight piece by piece: the floats and the 4:2:0 codes are those of the blur's
// interleaved rows, the frame's edges (where the blur leaves alpha below one) included.
TEST(ColourChain, ARunAfterABlurOfAFrameGivesWhatTheBlursRowsWould)
{
    const BlurredFrame f;
    ASSERT_FALSE(f.frame.isNull());
    const int W = f.W, H = f.H;
    const Rect extent = f.extent;
    const OSType format = f.format;
    const auto lift = liftKernel();
    const auto punch = punchKernel();
    const auto overBlack = overBlackKernel();
    const auto apply = [&](const std::shared_ptr<ColorKernel> &k, const Image &in) { return f.apply(k, in); };
    const auto rows = [&](const Image &in) { return f.rows(in); };
    const Image blurred = apply(lift, f.frame).imageByApplyingGaussianBlur(4).imageByCroppingToRect(f.extent);
    const struct
    {
        const char *name;
        std::function<Image(const Image &)> run;
    } cases[] = {
        {"laid over black", [&](const Image &in) { return apply(overBlack, in); }},
        {"lifted, then laid over black", [&](const Image &in) { return apply(overBlack, apply(lift, in)); }},
        {"alpha changed, then laid over black", [&](const Image &in) { return apply(overBlack, apply(punch, in)); }},
        {"lifted, left translucent", [&](const Image &in) { return apply(lift, in); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Image planar = c.run(blurred), interleaved = c.run(rows(blurred));
        for (const int strip : {0, 5}) {
            const QVariantMap options = unmanaged({{"OmbrelRenderStripHeight", strip}});
            const Rendered a = render(planar, extent, options), b = render(interleaved, extent, options);
            ASSERT_EQ(a.data.size(), size_t(W) * H * 4);
            EXPECT_TRUE(std::memcmp(a.data.data(), b.data.data(), a.data.size() * sizeof(float)) == 0)
                << "strips of " << strip;
            const RenderContext context(options);
            const PixelBufferRef fromPlanes = PixelBuffer::create(W, H, format), fromRows = PixelBuffer::create(W, H, format);
            ASSERT_TRUE(fromPlanes && fromRows);
            ASSERT_TRUE(context.render(planar, *fromPlanes, extent, nullptr));
            ASSERT_TRUE(context.render(interleaved, *fromRows, extent, nullptr));
            EXPECT_TRUE(planeBytes(*fromPlanes) == planeBytes(*fromRows)) << "strips of " << strip;
        }
    }
}

namespace {

// An opaque source that gives its pixels as rows only, counting how often it is asked for
// planes.
class RowsOnlySource final : public ImageNode {
public:
    explicit RowsOnlySource(const Rect &extent) : ImageNode(QStringLiteral("rows only"), extent) {}
    mutable std::atomic<int> planeAsks{0};

protected:
    void evaluateInside(RenderPass &, const PixelRect &r, float *dst, ptrdiff_t stride) const override
    {
        for (int j = 0; j < r.h; ++j)
            for (int i = 0; i < r.w; ++i) {
                const Pixel p = patternAt(r.x + i, r.y + j);
                std::copy(p.begin(), p.end(), dst + j * stride + 4 * i);
            }
    }
    bool evaluateOpaquePlanesInside(RenderPass &, const PixelRect &, float *, float *, float *, ptrdiff_t) const override
    {
        ++planeAsks;
        return false;
    }
};

} // namespace

// Thousands of colour kernels over a source without planes (a project's 5,000 colour
// effects over a frame in another colour space): each run of the chain asks the run below
// it for planes, and the source's refusal is remembered for the strip rather than asked for
// again down the whole chain from every run.
TEST(ColourChain, AChainOfThousandsOverASourceWithoutPlanesAsksItOnceAStrip)
{
    const int W = 40, H = 8, kernels = 2000;
    const Rect extent(0, 0, W, H);
    const auto nudge = ColorKernel::createPlanar(QStringLiteral("nudge"), [](const PlanarSpan &s) {
        for (int i = 0; i < s.count; ++i)
            s.r[i] += 1.0f / 1024, s.g[i] -= 1.0f / 2048, s.b[i] += float(s.x + i) / 65536;
    });
    const auto source = std::make_shared<RowsOnlySource>(extent);
    Image chain{NodeRef(source)};
    for (int k = 0; k < kernels; ++k)
        chain = nudge->applyWithExtent(extent, {chain});

    const Rendered got = render(chain, extent, unmanaged({{"OmbrelRenderStripHeight", 4}, {"OmbrelRenderThreadCount", 1}}));
    EXPECT_LE(source->planeAsks.load(), H / 4);
    ASSERT_EQ(got.data.size(), size_t(W) * H * 4);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            Pixel want = patternAt(x, y);
            for (int k = 0; k < kernels; ++k)
                want[0] += 1.0f / 1024, want[1] -= 1.0f / 2048, want[2] += float(x) / 65536;
            const Pixel have = got.at(x, y);
            for (size_t c = 0; c < 4; ++c)
                ASSERT_FLOAT_EQ(have[c], want[c]) << "pixel (" << x << ", " << y << ") component " << c;
        }
}
