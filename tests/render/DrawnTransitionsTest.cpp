// The drawn transitions: their ends and the worked cases of their geometry and strengths.
#include "render/DrawnTransitions.h"

#include "platform/image/AffineTransform.h"
#include "platform/image/Filter.h"
#include "platform/image/ImageCoreTestSupport.h"
#include "platform/image/KernelRegistry.h"
#include "platform/image/PixelBuffer.h"
#include "platform/image/Vector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

// Named after the file: unity builds compile it together with its neighbours.
namespace drawntransitionstest {

namespace {

using imagetest::Pixel;
constexpr double pi = std::numbers::pi;

Image solid(const Pixel &c, const Rect &extent)
{
    return Image::imageWithColor(Color(c[0], c[1], c[2], c[3])).imageByCroppingToRect(extent);
}

Pixel pixelAt(const Image &image, double x, double y)
{
    const int ix = int(std::floor(x)), iy = int(std::floor(y));
    return imagetest::render(image, Rect(ix, iy, 1, 1)).at(ix, iy);
}

void expectPixel(const Pixel &got, const Pixel &expected, const std::string &what, double tolerance = 1.0 / 255)
{
    for (size_t k = 0; k < 4; ++k)
        EXPECT_NEAR(got[k], expected[k], tolerance) << what << " component " << k;
}

// Every pixel of `rect` as in `expected`.
void expectSame(const Image &actual, const Image &expected, const Rect &rect, const std::string &what)
{
    const auto a = imagetest::render(actual, rect), b = imagetest::render(expected, rect);
    size_t bad = 0;
    for (size_t i = 0; i < a.data.size(); ++i)
        bad += std::abs(a.data[i] - b.data[i]) > 1.0f / 255;
    EXPECT_EQ(bad, 0u) << what;
}

const Pixel kRed{1, 0, 0, 1}, kBlue{0, 0, 1, 1};

} // namespace

// Each drawn kind starts on the outgoing image and, but for the reveals that keep corners,
// ends on the incoming one; every other kind has no operation.
TEST(DrawnTransitions, EndsOfEveryKind)
{
    const Rect frame(0, 0, 24, 16);
    const Image outgoing = imagetest::patternImage(frame), incoming = solid(kBlue, frame);
    int drawn = 0;
    for (unsigned kind = 0; kind <= 45; ++kind) {
        const auto operation = DrawnTransitions::operationForKind(kind);
        if (!operation)
            continue;
        ++drawn;
        SCOPED_TRACE(kind);
        // The circle out and star out begin with the outgoing image inside their shapes only.
        if (kind != 24 && kind != 26)
            expectSame(operation(0, incoming, outgoing), outgoing, frame, "t = 0");
        if (kind != 23 && kind != 25)
            expectSame(operation(1, incoming, outgoing), incoming, frame, "t = 1");
    }
    EXPECT_EQ(drawn, 16);
}

// Through black and white: the outgoing image at 0, the plain colour over the outgoing extent
// at 0.5, the incoming image at 1.
TEST(DrawnTransitions, DissolvesThroughAColour)
{
    const Rect frame(0, 0, 8, 6);
    const Image outgoing = solid(kRed, frame), incoming = solid(kBlue, Rect(0, 0, 4, 6));
    for (const auto &[operation, colour] : {std::pair{&DrawnTransitions::dissolveBlackWithTime, Pixel{0, 0, 0, 1}},
                                           std::pair{&DrawnTransitions::dissolveWhiteWithTime, Pixel{1, 1, 1, 1}}}) {
        expectPixel(pixelAt(operation(0, incoming, outgoing), 6, 3), kRed, "t = 0");
        const Image middle = operation(0.5, incoming, outgoing);
        EXPECT_EQ(middle.extent(), frame);
        expectPixel(pixelAt(middle, 6, 3), colour, "t = 0.5");
        const Pixel quarter = pixelAt(operation(0.25, incoming, outgoing), 6, 3);
        expectPixel(quarter, {0.5f + 0.5f * colour[0], 0.5f * colour[1], 0.5f * colour[2], 1}, "t = 0.25");
        const Image end = operation(1, incoming, outgoing);
        EXPECT_EQ(end.extent(), Rect(0, 0, 4, 6));
        expectPixel(pixelAt(end, 2, 3), kBlue, "t = 1");
    }
}

// Move right at 0 shows only the outgoing image, at 1 the incoming covers it exactly, at 0.25
// the incoming image's right quarter shows at the frame's left; move left mirrors it.
TEST(DrawnTransitions, MovesSlideTheIncomingImage)
{
    const Rect frame(0, 0, 40, 10);
    const Image outgoing = solid(kRed, frame), incoming = imagetest::patternImage(frame);
    expectSame(DrawnTransitions::moveRightWithTime(0, incoming, outgoing), outgoing, frame, "right, t = 0");
    expectSame(DrawnTransitions::moveRightWithTime(1, incoming, outgoing), incoming, frame, "right, t = 1");
    const Image right = DrawnTransitions::moveRightWithTime(0.25, incoming, outgoing);
    expectPixel(pixelAt(right, 2, 5), imagetest::patternAt(32, 5), "right: the incoming image's right end");
    expectPixel(pixelAt(right, 12, 5), kRed, "right: outgoing beyond it");
    const Image left = DrawnTransitions::moveLeftWithTime(0.25, incoming, outgoing);
    expectPixel(pixelAt(left, 37, 5), imagetest::patternAt(7, 5), "left: the incoming image's left end");
    expectPixel(pixelAt(left, 27, 5), kRed, "left: outgoing before it");
}

// Rotate in at 0.5: the incoming image at half size, turned 30° counter-clockwise about the
// frame's middle, over the outgoing one.
TEST(DrawnTransitions, RotateInTurnsCounterClockwise)
{
    const Rect frame(0, 0, 200, 100);
    const Image result = DrawnTransitions::rotateInWithTime(0.5, solid(kBlue, frame), solid(kRed, frame));
    const double cx = 100, cy = 50;
    // A point near a corner of the half-size rectangle (50 × 25 from the middle), turned each way.
    const double x = 46, y = 21;
    const auto turned = [&](double degrees) {
        const double a = degrees * pi / 180;
        return std::pair{cx + x * std::cos(a) - y * std::sin(a), cy + x * std::sin(a) + y * std::cos(a)};
    };
    const auto [ccwX, ccwY] = turned(30);
    const auto [cwX, cwY] = turned(-30);
    expectPixel(pixelAt(result, ccwX, ccwY), kBlue, "turned counter-clockwise: inside");
    expectPixel(pixelAt(result, cwX, cwY), kRed, "turned clockwise: outside");
    expectPixel(pixelAt(result, cx + 60, cy), kRed, "beyond half size");
    expectPixel(pixelAt(result, cx + 40, cy), kBlue, "within half size");
}

// The strengths at the middle: blur radius 10 (a step spreads as a Gaussian of σ 10, with no
// dark border from the frame's edge), pixellate cells of 100 about the half-size point.
TEST(DrawnTransitions, CrossBlurAndPixellateAtTheirPeak)
{
    const Rect frame(0, 0, 200, 40);
    const auto half = ColorKernel::create(QStringLiteral("step"), [](const KernelSpan &s) {
        for (int i = 0; i < s.count; ++i) {
            const float v = s.x + i >= 100 ? 1.0f : 0.0f;
            float *o = s.out + 4 * i;
            o[0] = o[1] = o[2] = v, o[3] = 1;
        }
    });
    const Image step = half->applyWithExtent(frame, {});
    const Image blurred = DrawnTransitions::crossBlurWithTime(0.5, step, step);
    EXPECT_EQ(blurred.extent(), frame);
    // Φ(1) ≈ 0.841 ten pixels past the step, Φ(−1) ten before it.
    EXPECT_NEAR(pixelAt(blurred, 110, 20)[0], 0.841, 0.02);
    EXPECT_NEAR(pixelAt(blurred, 89, 20)[0], 0.159, 0.02);
    expectPixel(pixelAt(blurred, 0, 0), {0, 0, 0, 1}, "edge repeated, not faded");
    expectPixel(pixelAt(blurred, 199, 39), {1, 1, 1, 1}, "edge repeated, not faded");

    const auto ramp = ColorKernel::create(QStringLiteral("ramp"), [](const KernelSpan &s) {
        for (int i = 0; i < s.count; ++i) {
            float *o = s.out + 4 * i;
            o[0] = float(s.x + i) / 200.0f, o[1] = 0, o[2] = 0, o[3] = 1;
        }
    });
    const Image cells = DrawnTransitions::crossPixellateWithTime(0.5, ramp->applyWithExtent(frame, {}), ramp->applyWithExtent(frame, {}));
    EXPECT_EQ(cells.extent(), frame);
    // Cells of 100 about x = 100: [0, 100) and [100, 200) are each flat.
    EXPECT_FLOAT_EQ(pixelAt(cells, 1, 20)[0], pixelAt(cells, 98, 20)[0]);
    EXPECT_FLOAT_EQ(pixelAt(cells, 101, 20)[0], pixelAt(cells, 198, 20)[0]);
    EXPECT_NE(pixelAt(cells, 98, 20)[0], pixelAt(cells, 101, 20)[0]);
    // Twirled at the peak within min(w, h) = 40 of the middle; the plain mix beyond.
    const Image outgoing = imagetest::patternImage(frame), incoming = solid(kBlue, frame);
    const Image twirl = DrawnTransitions::crossTwirlDistortionWithTime(0.5, incoming, outgoing);
    EXPECT_EQ(twirl.extent(), frame);
    const auto plainMix = [](int x, int y) {
        const Pixel p = imagetest::patternAt(x, y);
        return Pixel{0.5f * p[0], 0.5f * p[1], 0.5f * p[2] + 0.5f, 1};
    };
    expectPixel(pixelAt(twirl, 150, 20), plainMix(150, 20), "beyond the twirl", 1e-5);
    float moved = 0;
    for (int x = 95; x < 105; ++x) {
        const Pixel got = pixelAt(twirl, x, 28), mix = plainMix(x, 28);
        for (size_t k = 0; k < 3; ++k)
            moved = std::max(moved, std::abs(got[k] - mix[k]));
    }
    EXPECT_GT(moved, 0.05f);
}

// The cross twirl reads 8-bit frames where they lie instead of rendering their mix first: the
// pixels are those of the twirl of the rendered mix to float rounding, with frames of other
// sizes, a missing one, and in a render that converts the frames' colours (which reads the
// mix as it is rendered).
TEST(DrawnTransitions, CrossTwirlOfFramesIsTheTwirlOfTheirMix)
{
    const auto frameOf = [](int w, int h, int seed) {
        PixelBufferRef buffer = PixelBuffer::create(w, h, kCVPixelFormatType_32BGRA);
        for (int y = 0; y < h; ++y) {
            auto *row = static_cast<uint8_t *>(buffer->baseAddress()) + size_t(y) * buffer->bytesPerRow();
            for (int x = 0; x < w; ++x) {
                const int a = 128 + ((x * 5 + y * seed) & 127); // premultiplied: colours within alpha
                row[4 * x + 0] = uint8_t(((x * 7 + y * 3 + seed) * 37) % (a + 1));
                row[4 * x + 1] = uint8_t(((x + y * 5) * 11 + seed) % (a + 1));
                row[4 * x + 2] = uint8_t((x * y + seed * 13) % (a + 1));
                row[4 * x + 3] = uint8_t(a);
            }
        }
        return Image::imageWithPixelBuffer(buffer);
    };
    // The mix rendered, edges repeated, twirled as the transition twirls it.
    const auto twirlOfMix = [](double t, const Image &in, const Image &out) {
        const Rect e = out.extent();
        const Image mixed = KernelRegistry::colorKernelWithName(QStringLiteral("mix"))
                                ->applyWithExtent(e, {out, in, 1 - t})
                                .imageByClampingToExtent();
        const std::unique_ptr<Filter> twirl = Filter::filterWithName(QStringLiteral("CITwirlDistortion"));
        twirl->setDefaults();
        twirl->setValue(QString::fromLatin1(kCIInputImageKey), QVariant::fromValue(mixed));
        twirl->setValue(QStringLiteral("inputAngle"), 4 * pi * (t <= 0.5 ? t : 1 - t));
        twirl->setValue(QStringLiteral("inputRadius"), std::min(e.width, e.height));
        twirl->setValue(QStringLiteral("inputCenter"), QVariant::fromValue(Vector{e.width / 2, e.height / 2}));
        return twirl->outputImage().imageByCroppingToRect(e);
    };
    const Image outgoing = frameOf(90, 50, 3), incoming = frameOf(90, 50, 11), small = frameOf(50, 30, 5);
    const Image wide = frameOf(160, 40, 7), wideIncoming = frameOf(160, 40, 2);
    const struct {
        double t;
        Image in, out;
        bool managed;
        const char *what;
    } cases[] = {
        {0.5, incoming, outgoing, false, "the peak"},
        {0.2, incoming, outgoing, false, "rising"},
        {0.85, incoming, outgoing, false, "falling"},
        {0.4, small, outgoing, false, "a smaller incoming frame"},
        {0.3, Image::emptyImage(), outgoing, false, "no incoming frame"},
        {0.35, wideIncoming, wide, false, "a frame wider than the twirl"},
        {0.5, incoming, outgoing, true, "colours converted"},
    };
    for (const auto &c : cases) {
        const Rect shown = c.out.extent();
        const QVariantMap options = c.managed ? QVariantMap{} : imagetest::unmanaged();
        const auto got = imagetest::render(DrawnTransitions::crossTwirlDistortionWithTime(c.t, c.in, c.out), shown, options);
        const auto want = imagetest::render(twirlOfMix(c.t, c.in, c.out), shown, options);
        ASSERT_EQ(got.data.size(), want.data.size()) << c.what;
        float worst = 0;
        for (size_t i = 0; i < got.data.size(); ++i)
            worst = std::max(worst, std::abs(got.data[i] - want.data[i]));
        EXPECT_LT(worst, 1e-5f) << c.what;
    }
}

// Zoom blur at 1 shows only the incoming image; at 0.5 the outgoing half faded over it.
TEST(DrawnTransitions, ZoomBlurFadesOut)
{
    const Rect frame(0, 0, 40, 20);
    const Image outgoing = solid(kRed, frame), incoming = solid(kBlue, frame);
    expectSame(DrawnTransitions::zoomBlurWithTime(1, incoming, outgoing), incoming, frame, "t = 1");
    expectPixel(pixelAt(DrawnTransitions::zoomBlurWithTime(0.5, incoming, outgoing), 10, 10), {0.5f, 0, 0.5f, 1}, "t = 0.5",
                0.02);
}

// The zoom blur fades the blurred outgoing image as a colour matrix scaling its alpha would,
// also where that image is not opaque, and lays it over the incoming one.
TEST(DrawnTransitions, ZoomBlurFadesAsAColourMatrix)
{
    const Rect frame(0, 0, 96, 40);
    const auto filtered = [](const char *name, const QVariantMap &values) {
        const std::unique_ptr<Filter> filter = Filter::filterWithName(QString::fromLatin1(name));
        filter->setDefaults();
        for (auto it = values.begin(); it != values.end(); ++it)
            filter->setValue(it.key(), it.value());
        return filter->outputImage();
    };
    const auto alphaTimes = [&](const Image &image, double a) {
        return filtered("CIColorMatrix", {{kCIInputImageKey, QVariant::fromValue(image)},
                                          {QStringLiteral("inputAVector"), QVariant::fromValue(Vector{0, 0, 0, a})}});
    };
    const Image outgoing = alphaTimes(imagetest::patternImage(frame), 0.6), incoming = solid(kBlue, frame);
    for (double t : {0.3, 0.7}) {
        SCOPED_TRACE(t);
        const Image blurred = filtered("CIZoomBlur", {{kCIInputImageKey, QVariant::fromValue(outgoing)},
                                                      {QStringLiteral("inputCenter"), QVariant::fromValue(Vector{96 * (1 - t), 20})},
                                                      {QStringLiteral("inputAmount"), 20 * t}});
        const Image expected = filtered("SourceOver", {{kCIInputImageKey, QVariant::fromValue(alphaTimes(blurred, 1 - t))},
                                                       {kCIInputBackgroundImageKey, QVariant::fromValue(incoming)}});
        expectSame(DrawnTransitions::zoomBlurWithTime(t, incoming, outgoing), expected, frame, "zoom blur");
    }
}

// Circle in at 1 on 1920 × 1080: radius 1080, opaque out to 972 px from (960, 540), so the
// corners still show the outgoing image; circle out at 0 likewise shows the incoming one there.
TEST(DrawnTransitions, CircleRevealsOnAFullFrame)
{
    const Rect frame(0, 0, 1920, 1080);
    const Image outgoing = solid(kRed, frame), incoming = solid(kBlue, frame);
    // Towards the top right corner, 1101 px away.
    const double toCorner = std::atan2(540.0, 960.0);
    const auto at = [&](const Image &image, double distance) {
        return pixelAt(image, 960 + distance * std::cos(toCorner), 540 + distance * std::sin(toCorner));
    };
    const Image in = DrawnTransitions::circleInWithTime(1, incoming, outgoing);
    expectPixel(at(in, 969), kBlue, "969 px out: opaque");
    const Pixel rim = at(in, 1026);
    EXPECT_NEAR(rim[2], 0.5, 0.05);
    EXPECT_NEAR(rim[0], 0.5, 0.05);
    for (const auto &[x, y] : {std::pair{0, 0}, {1919, 0}, {0, 1079}, {1919, 1079}})
        expectPixel(pixelAt(in, x, y), kRed, "corner");
    const Image out = DrawnTransitions::circleOutWithTime(0, incoming, outgoing);
    expectPixel(pixelAt(out, 0, 0), kBlue, "circle out: corner");
    expectPixel(pixelAt(out, 960, 540), kRed, "circle out: middle");
    // Half-way the circle is half the size.
    const Image halfway = DrawnTransitions::circleInWithTime(0.5, incoming, outgoing);
    expectPixel(pixelAt(halfway, 960 + 480, 540), kBlue, "inside 486");
    expectPixel(pixelAt(halfway, 960 + 545, 540), kRed, "beyond 540");
}

// The star mask's outer points lie at 6, 78, 150, 222 and 294° from the star's centre, at
// min(w, h) at full scale, its inner corners at half that; the star's bounding box is centred
// on E's middle, whatever the scale.
TEST(DrawnTransitions, StarMaskGeometry)
{
    const Rect e(0, 0, 500, 400);
    const double R = 400;
    // The middle of the star's bounding box, from the star's centre, at full scale.
    double x0 = 1e9, x1 = -1e9, y0 = 1e9, y1 = -1e9;
    for (int k = 0; k < 10; ++k) {
        const double a = (6 + 36 * k) * pi / 180, r = k % 2 ? R / 2 : R;
        x0 = std::min(x0, r * std::cos(a)), x1 = std::max(x1, r * std::cos(a));
        y0 = std::min(y0, r * std::sin(a)), y1 = std::max(y1, r * std::sin(a));
    }
    const double boxX = (x0 + x1) / 2, boxY = (y0 + y1) / 2;
    const auto alphaAt = [&](const Image &m, const Rect &extent, double f, double degrees, double distance) {
        const double a = degrees * pi / 180;
        const double cx = extent.midX() - f * boxX, cy = extent.midY() - f * boxY;
        return pixelAt(m, cx + distance * std::cos(a), cy + distance * std::sin(a))[3];
    };
    const Image mask = DrawnTransitions::starMaskForExtent(e, 1);
    ASSERT_FALSE(mask.isNull());
    for (double point : {6.0, 78.0, 150.0, 222.0, 294.0}) {
        SCOPED_TRACE(point);
        EXPECT_NEAR(alphaAt(mask, e, 1, point, 0.9 * R), 1, 0.01);
        EXPECT_NEAR(alphaAt(mask, e, 1, point, 1.03 * R), 0, 0.01);
        // Between two points the outline runs through the inner corner at R / 2.
        EXPECT_NEAR(alphaAt(mask, e, 1, point + 36, 0.45 * R), 1, 0.01);
        EXPECT_NEAR(alphaAt(mask, e, 1, point + 36, 0.55 * R), 0, 0.01);
    }
    const Image small = DrawnTransitions::starMaskForExtent(e, 0.5);
    EXPECT_NEAR(alphaAt(small, e, 0.5, 6, 0.45 * R), 1, 0.01);
    EXPECT_NEAR(alphaAt(small, e, 0.5, 6, 0.52 * R), 0, 0.01);
    const Rect elsewhere(100, 50, 500, 400);
    EXPECT_NEAR(alphaAt(DrawnTransitions::starMaskForExtent(elsewhere, 1), elsewhere, 1, 78, 0.9 * R), 1, 0.01);
    EXPECT_TRUE(DrawnTransitions::starMaskForExtent(Rect(), 1).isNull());
}

// Star in at 0 and star out at 1 show one image only; star in at 1 shows the incoming image
// inside the star and the outgoing one outside; an empty outgoing image comes back as it is.
TEST(DrawnTransitions, StarReveals)
{
    const Rect frame(0, 0, 160, 90);
    const Image outgoing = solid(kRed, frame), incoming = solid(kBlue, frame);
    expectSame(DrawnTransitions::starInWithTime(0, incoming, outgoing), outgoing, frame, "star in, t = 0");
    expectSame(DrawnTransitions::starOutWithTime(1, incoming, outgoing), incoming, frame, "star out, t = 1");
    const Image full = DrawnTransitions::starInWithTime(1, incoming, outgoing);
    expectPixel(pixelAt(full, 80, 45), kBlue, "middle");
    expectPixel(pixelAt(full, 1, 1), kRed, "corner");
    const Image out = DrawnTransitions::starOutWithTime(0, incoming, outgoing);
    expectPixel(pixelAt(out, 80, 45), kRed, "star out: middle");
    expectPixel(pixelAt(out, 1, 1), kBlue, "star out: corner");
    const Image empty = Image::emptyImage();
    EXPECT_EQ(DrawnTransitions::starInWithTime(0.5, incoming, empty), empty);
    EXPECT_EQ(DrawnTransitions::starOutWithTime(0.5, incoming, empty), empty);
}

// The reveals blend the two images by the star mask, as a blend with the mask image would,
// also where the star's edge runs between pixels and where it reaches past the frame.
TEST(DrawnTransitions, StarRevealsBlendByTheStarMask)
{
    const Rect frame(0, 0, 230, 130);
    const Image outgoing = imagetest::patternImage(frame);
    const Image incoming = imagetest::patternImage(Rect(-37, 11, 230, 130)).imageByApplyingTransform(AffineTransform::makeTranslation(37, -11));
    const auto blend = [](const Image &inside, const Image &outside, const Image &mask) {
        const std::unique_ptr<Filter> filter = Filter::filterWithName(QStringLiteral("CIBlendWithAlphaMask"));
        filter->setValue(kCIInputImageKey, QVariant::fromValue(inside));
        filter->setValue(kCIInputBackgroundImageKey, QVariant::fromValue(outside));
        filter->setValue(kCIInputMaskImageKey, QVariant::fromValue(mask));
        return filter->outputImage();
    };
    for (double t : {0.13, 0.5, 0.77, 1.0}) {
        SCOPED_TRACE(t);
        expectSame(DrawnTransitions::starInWithTime(t, incoming, outgoing),
                   blend(incoming, outgoing, DrawnTransitions::starMaskForExtent(frame, t)), frame, "star in");
        expectSame(DrawnTransitions::starOutWithTime(t, incoming, outgoing),
                   blend(outgoing, incoming, DrawnTransitions::starMaskForExtent(frame, 1 - t)), frame, "star out");
    }
}

// The zooms and turns resample the image as the engine's own transform does, over the other
// image, at every progress: inside the picture, along its edges and beyond them.
TEST(DrawnTransitions, ZoomsAndTurnsResampleAsTheEngineTransforms)
{
    const Rect frame(0, 0, 230, 130);
    const Image outgoing = imagetest::patternImage(frame);
    const Image incoming = imagetest::patternImage(Rect(-37, 11, 230, 130)).imageByApplyingTransform(AffineTransform::makeTranslation(37, -11));
    const auto expected = [&](const Image &moving, const Image &still, double degrees, double f) {
        const AffineTransform t = AffineTransform::identity()
                                      .translatedBy(frame.midX(), frame.midY())
                                      .rotatedBy(degrees * pi / 180)
                                      .scaledBy(f, f)
                                      .translatedBy(-frame.midX(), -frame.midY());
        const std::unique_ptr<Filter> over = Filter::filterWithName(QStringLiteral("SourceOver"));
        over->setValue(kCIInputImageKey, QVariant::fromValue(moving.imageByApplyingTransform(t)));
        over->setValue(kCIInputBackgroundImageKey, QVariant::fromValue(still));
        return over->outputImage();
    };
    for (double t : {0.21, 0.5, 0.83}) {
        SCOPED_TRACE(t);
        expectSame(DrawnTransitions::zoomInWithTime(t, incoming, outgoing), expected(incoming, outgoing, 0, t), frame, "zoom in");
        expectSame(DrawnTransitions::zoomOutWithTime(t, incoming, outgoing), expected(outgoing, incoming, 0, 1 - t), frame, "zoom out");
        expectSame(DrawnTransitions::rotateInWithTime(t, incoming, outgoing), expected(incoming, outgoing, (1 - t) * 60, t), frame,
                   "rotate in");
        expectSame(DrawnTransitions::rotateOutWithTime(t, incoming, outgoing), expected(outgoing, incoming, 60 * t, 1 - t), frame,
                   "rotate out");
    }
}

// No image at all: nothing to divide, no crash; missing images take part as empty ones.
TEST(DrawnTransitions, MissingImages)
{
    for (unsigned kind = 0; kind <= 40; ++kind) {
        const auto operation = DrawnTransitions::operationForKind(kind);
        if (!operation)
            continue;
        SCOPED_TRACE(kind);
        for (double t : {0.0, 0.5, 1.0}) {
            const Image result = operation(t, Image(), Image());
            if (!result.isNull()) {
                EXPECT_TRUE(result.extent().isEmpty());
            }
        }
    }
}

} // namespace drawntransitionstest
