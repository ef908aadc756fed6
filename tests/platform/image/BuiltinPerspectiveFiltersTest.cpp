// Perspective transform and correction, straighten and stretch crop.
#include "ColorToneTestSupport.h"

#include "platform/image/BuiltinFilters.h"

#include <cmath>
#include <cstring>
#include <numbers>

// Named after the file: unity builds compile it together with its neighbours.
namespace builtinperspectivefilterstest {

using namespace colortonetest;

namespace {

// Linear in the position, so a bilinear read anywhere inside gives exactly the value there:
// red x / 256, green y / 256, blue ¼, opaque.
Pixel rampAt(double x, double y) { return {float(x / 256), float(y / 256), 0.25f, 1}; }

// Draws rampAt over the extent. As a pixel depends on its position alone, this works for an
// infinite extent too, which some tests below ask for.
Image ramp(const Rect &extent)
{
    // One kernel shared by all calls; nothing in it depends on the extent.
    static const auto kernel = ColorKernel::create(QStringLiteral("ramp"), [](const KernelSpan &s) {
        for (int i = 0; i < s.count; ++i) {
            // Pixel i of the span has its centre half a pixel in, so pixel (0, 0) holds the ramp's
            // value at (0.5, 0.5). Expected values in the tests have to use the same half.
            const Pixel p = rampAt(s.x + i + 0.5, s.y + 0.5);
            std::copy(p.begin(), p.end(), s.out + 4 * i);
        }
    });
    return kernel->applyWithExtent(extent, {});
}

// Four opaque colours, one per quadrant of the extent.
const Pixel kQuadrant[4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 0, 1}}; // BL, BR, TR, TL

Image quadrants(const Rect &extent)
{
    // The middle lines of the extent. A pixel whose centre lies exactly on one counts as right or
    // top.
    const double mx = extent.midX(), my = extent.midY();
    // Made anew for each call, unlike the kernel in ramp(): it captures the middle lines, and a
    // static one would keep those of the first extent.
    const auto kernel = ColorKernel::create(QStringLiteral("quadrants"), [mx, my](const KernelSpan &s) {
        // A span lies in a single row, so top or bottom is settled once for all its pixels.
        const bool top = s.y + 0.5 >= my;
        for (int i = 0; i < s.count; ++i) {
            const bool right = s.x + i + 0.5 >= mx;
            // The index follows the order of kQuadrant, which is also the order of the corner
            // arrays: bottom left, bottom right, top right, top left. Thus colour k belongs at
            // corner q[k].
            const Pixel &p = kQuadrant[top ? (right ? 2 : 3) : (right ? 1 : 0)];
            std::copy(p.begin(), p.end(), s.out + 4 * i);
        }
    });
    return kernel->applyWithExtent(extent, {});
}

// Turns four points into the filters' corner inputs. `q` must have four elements in the order
// given; a different order describes a mirrored or a crossing quad.
QVariantMap corners(const Point q[4]) // bottom-left, bottom-right, top-right, top-left
{
    return {{"inputBottomLeft", v(Vector::withPoint(q[0]))}, {"inputBottomRight", v(Vector::withPoint(q[1]))},
            {"inputTopRight", v(Vector::withPoint(q[2]))}, {"inputTopLeft", v(Vector::withPoint(q[3]))}};
}

// Applies one of the two perspective filters. `extra` goes in last, so its values win over the
// corners and the image if a key occurs twice.
Image perspective(const char *name, const Image &in, const Point q[4], QVariantMap extra = {})
{
    QVariantMap values = corners(q);
    values.insert(QStringLiteral("inputImage"), v(in));
    values.insert(extra);
    return apply(QString::fromLatin1(name), values);
}

// Largest deviation over the four channels, so one tolerance bounds colour and alpha alike.
float difference(const Pixel &a, const Pixel &b)
{
    float m = 0;
    for (size_t k = 0; k < 4; ++k)
        m = std::max(m, std::fabs(a[k] - b[k]));
    return m;
}

// True for finite floats only; an empty vector passes too, so the tests render windows that
// contain pixels.
bool allFinite(const std::vector<float> &data)
{
    return std::all_of(data.begin(), data.end(), [](float f) { return std::isfinite(f); });
}

} // namespace

TEST(PerspectiveTransform, TheExtentsCornersKeepTheImage)
{
    const Rect extent(0, 0, 48, 32);
    const Image in = imagetest::patternImage(extent);
    const Point same[4] = {{0, 0}, {48, 0}, {48, 32}, {0, 32}};
    // Compares images, not renders: corners equal to the extent's must hand back the input without
    // resampling it.
    EXPECT_EQ(perspective("CIPerspectiveTransform", in, same), in);
    // Moved as a whole by (10, 5): the same pixels, resampled at their own centres.
    const Point moved[4] = {{10, 5}, {58, 5}, {58, 37}, {10, 37}};
    const Image out = perspective("CIPerspectiveTransform", in, moved);
    EXPECT_EQ(out.extent(), Rect(10, 5, 48, 32));
    // Renders are addressed by image coordinates, not from their own first pixel. The result
    // starts at (10, 5), hence the offset in the comparison below.
    const auto got = imagetest::render(out, out.extent());
    const auto want = imagetest::render(in, extent);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 48; ++x)
            ASSERT_LE(difference(got.at(x + 10, y + 5), want.at(x, y)), 1e-4f) << x << "," << y;
}

TEST(PerspectiveTransform, QuadrantsLandOnTheQuadsCorners)
{
    const Rect extent(0, 0, 80, 60);
    const Point q[4] = {{10, 20}, {150, 5}, {120, 110}, {30, 90}};
    const Image out = perspective("CIPerspectiveTransform", quadrants(extent), q);
    // The bounding box of the quad: x from 10 to 150 and y from 5 to 110.
    EXPECT_EQ(out.extent(), Rect(10, 5, 140, 105));
    const auto got = imagetest::render(out, out.extent());
    // The mean of the four corners: (10 + 150 + 120 + 30) / 4 = 77.5 and (20 + 5 + 110 + 90) / 4 =
    // 56.25.
    const Point centroid{77.5, 56.25};
    for (int k = 0; k < 4; ++k) {
        // Four pixels in from the corner, towards the middle.
        const double dx = centroid.x - q[k].x, dy = centroid.y - q[k].y, len = std::hypot(dx, dy);
        // For corner 0 the direction is (67.5, 36.25) with length 76.6, so four pixels along it
        // lead from (10, 20) to (13.5, 21.9), in pixel (13, 21). This keeps the sample clear of
        // the quad's edge and still far from the borders between the colours.
        const int x = int(std::floor(q[k].x + 4 * dx / len)), y = int(std::floor(q[k].y + 4 * dy / len));
        EXPECT_LE(difference(got.at(x, y), kQuadrant[k]), 1e-5f) << k;
    }
    // Inside the bounding box but outside the quad: transparent.
    EXPECT_EQ(got.at(11, 6), (Pixel{0, 0, 0, 0}));
    EXPECT_EQ(got.at(148, 108), (Pixel{0, 0, 0, 0}));
}

// The correction undoes the transform: the picture comes back on the correction's rectangle,
// scaled from the original extent.
TEST(PerspectiveCorrection, UndoesTheTransform)
{
    const Rect extent(0, 0, 160, 100);
    // None of the sides is parallel to an axis, and top and bottom differ in length, so a mapping
    // that is merely affine would not pass.
    const Point q[4] = {{20, 10}, {190, 30}, {170, 140}, {40, 120}};
    const Image warped = perspective("CIPerspectiveTransform", ramp(extent), q);
    const Image back = perspective("CIPerspectiveCorrection", warped, q);
    const Rect r = back.extent();
    // The rectangle takes the mean length of opposite sides. Bottom (170, 20) and top (130, 20)
    // give (171.2 + 131.5) / 2 ≈ 151.4; left and right are both (20, 110) long, about 111.8. Its
    // origin is the quad's bottom-left corner, (20, 10).
    const double width = (std::hypot(130, 20) + std::hypot(170, 20)) / 2, height = (std::hypot(20, 110) + std::hypot(20, 110)) / 2;
    EXPECT_NEAR(r.x, 20, 1e-9);
    EXPECT_NEAR(r.y, 10, 1e-9);
    EXPECT_NEAR(r.width, width, 1e-9);
    EXPECT_NEAR(r.height, height, 1e-9);
    // The rectangle has fractional sides, so it is widened to whole pixels for rendering.
    const auto got = imagetest::render(back, r.integral());
    float worst = 0;
    // Three pixels are left out on each side, because the pixels at the rim may be mixed with the
    // transparent surroundings.
    for (int y = int(r.y) + 3; y < int(r.maxY()) - 3; ++y)
        for (int x = int(r.x) + 3; x < int(r.maxX()) - 3; ++x) {
            // Position in the original for this pixel's centre: the offset within the rectangle,
            // scaled by 160 / 151.4 across and 100 / 111.8 up.
            const double sx = (x + 0.5 - r.x) * extent.width / r.width, sy = (y + 0.5 - r.y) * extent.height / r.height;
            worst = std::max(worst, difference(got.at(x, y), rampAt(sx, sy)));
        }
    // Two resamplings lie behind this. Once warped, the ramp is no longer linear in the position,
    // so bilinear reads are only approximate and the tolerance is wider than in the affine cases.
    EXPECT_LE(worst, 2.0f / 255);
}

TEST(PerspectiveFilters, DegenerateQuadsGiveAnEmptyImage)
{
    const Image in = ramp(Rect(0, 0, 100, 100));
    // Top right and top left are swapped, so the left and right sides cross at (50, 50).
    const Point crossing[4] = {{0, 0}, {100, 0}, {0, 100}, {100, 100}};
    // The first three corners lie on y = 0.
    const Point collinear[4] = {{0, 0}, {50, 0}, {100, 0}, {0, 100}};
    const Point repeated[4] = {{0, 0}, {0, 0}, {100, 100}, {0, 100}};
    // The top-right corner (30, 30) lies inside the triangle of the other three.
    const Point concave[4] = {{0, 0}, {100, 0}, {30, 30}, {0, 100}};
    for (const Point *q : {crossing, collinear, repeated, concave})
        for (const char *name : {"CIPerspectiveTransform", "CIPerspectiveCorrection"}) {
            const Image out = perspective(name, in, q);
            // Empty and null are different results: a degenerate quad must still give a valid
            // image, just one without pixels.
            EXPECT_FALSE(out.isNull()) << name;
            EXPECT_TRUE(out.extent().isEmpty()) << name;
        }
    // Mirrored is not degenerate.
    const Point mirrored[4] = {{100, 0}, {0, 0}, {0, 100}, {100, 100}};
    // The bottom corners and the top corners are exchanged, which maps x to 100 − x. Pixel 10 has
    // its centre at 10.5 and therefore shows the ramp at 89.5.
    const Image flipped = perspective("CIPerspectiveTransform", in, mirrored);
    EXPECT_NEAR(pixelOf(flipped, 10, 50)[0], 89.5f / 256, 1e-4f);
    // Corners far out: no NaN, and nothing unbounded to render.
    for (double far : {1e12, 1e150, 1e300}) {
        // The square of 1e150 still fits in a double, that of 1e300 overflows to infinity, so the
        // three sizes take the products of coordinates from harmless to out of range.
        const Point huge[4] = {{0, 0}, {far, 0}, {far, far}, {-far, 100}};
        for (const char *name : {"CIPerspectiveTransform", "CIPerspectiveCorrection"}) {
            const bool correction = std::strcmp(name, "CIPerspectiveCorrection") == 0;
            // The correction is asked for the uncropped picture, the case in which its extent
            // depends on where the input's corners are mapped. The transform has no such input and
            // gets an empty map.
            const Image out = perspective(name, in, huge, correction ? QVariantMap{{"inputCrop", 0.0}} : QVariantMap{});
            EXPECT_FALSE(out.isNull()) << name << " " << far;
            EXPECT_TRUE(allFinite(imagetest::render(out, Rect(-50, -50, 100, 100)).data)) << name << " " << far;
        }
    }
    // A transform needs a finite extent to map.
    const Point q[4] = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    EXPECT_TRUE(perspective("CIPerspectiveTransform", Image::imageWithColor(Color(1, 1, 1, 1)), q).extent().isEmpty());
}

TEST(PerspectiveCorrection, UncroppedKeepsTheWholePictureAndStaysBounded)
{
    const Rect extent(0, 0, 200, 150);
    // A mild quad well inside the input, so there is picture on all sides of it for the uncropped
    // result to keep.
    const Point gentle[4] = {{40, 30}, {160, 20}, {150, 120}, {50, 110}};
    const Image cropped = perspective("CIPerspectiveCorrection", ramp(extent), gentle);
    const Image whole = perspective("CIPerspectiveCorrection", ramp(extent), gentle, {{"inputCrop", 0.0}});
    EXPECT_TRUE(whole.extent().containsRect(cropped.extent()));
    EXPECT_FALSE(whole.extent().isInfinite());
    // Inside the rectangle both agree.
    const Rect inner = cropped.extent().insetBy(2, 2).integral();
    // Exact equality: cropping may only limit the extent, not change how a pixel is read.
    EXPECT_EQ(imagetest::render(whole, inner).data, imagetest::render(cropped, inner).data);
    // Converging so hard that the horizon crosses the input: capped, finite, and it renders.
    const Point steep[4] = {{20, 10}, {180, 10}, {101, 40}, {99, 40}};
    // The sides run from 160 apart at y = 10 to 2 apart at y = 40, so they meet at y ≈ 40.4, far
    // below the input's top at 150. Points of the input near that height are mapped towards
    // infinity, so the uncropped extent needs a limit.
    const Image far = perspective("CIPerspectiveCorrection", ramp(extent), steep, {{"inputCrop", 0.0}});
    const Rect e = far.extent();
    EXPECT_LE(e.width, 3 * 4096);
    const Rect window(20 - 300, 10 - 300, 600, 900);
    EXPECT_TRUE(allFinite(imagetest::render(far, window).data));
    // An infinite input is corrected onto its rectangle.
    const Image fromInfinite = perspective("CIPerspectiveCorrection", ramp(Rect::infinite()), gentle);
    // The rectangle follows from the four corners alone, so the size of the input makes no
    // difference to it.
    EXPECT_EQ(fromInfinite.extent(), cropped.extent());
    // The rectangle starts at the quad's bottom-left corner (40, 30), so its first pixel shows
    // very nearly the input at the same place.
    EXPECT_LE(difference(pixelOf(fromInfinite, 40, 30), rampAt(40.5, 30.5)), 2.0f / 256);
}

TEST(Straighten, ZeroAndAFullTurnKeepTheImage)
{
    const Rect extent(0, 0, 64, 40);
    const Image in = ramp(extent);
    // Angle 0 gives back the input image itself, not a resampled copy.
    EXPECT_EQ(apply("CIStraightenFilter", {{"inputImage", v(in)}, {"inputAngle", 0.0}}), in);
    // Rounded to float, 2π is about 1.7e−7 too large, so this is a turn that is almost but not
    // exactly whole. The extent must still be exact, and the pixels may differ only slightly.
    const Image turned = apply("CIStraightenFilter", {{"inputImage", v(in)}, {"inputAngle", double(float(2 * std::numbers::pi))}});
    EXPECT_EQ(turned.extent(), extent);
    EXPECT_LE(maxDifference(imagetest::render(turned, extent).data, imagetest::render(in, extent).data), 1e-3f);
}

TEST(Straighten, TurnsAboutTheCentreAndCoversTheExtent)
{
    // A square covers itself after a quarter turn, so no enlargement enters the next two checks.
    const Rect extent(0, 0, 64, 64);
    const Image in = ramp(extent);
    // A quarter turn counter-clockwise: what was right of the centre is now above it.
    const Image quarter = apply("CIStraightenFilter", {{"inputImage", v(in)}, {"inputAngle", std::numbers::pi / 2}});
    // Pixel (31, 41) has its centre at (−0.5, 9.5) from the middle (32, 32). Turned back clockwise
    // that is (9.5, 0.5), so it reads the source at (41.5, 32.5).
    EXPECT_LE(difference(pixelOf(quarter, 31, 41), rampAt(41.5, 32.5)), 1e-4f);
    EXPECT_LE(difference(pixelOf(quarter, 31, 31), rampAt(31.5, 32.5)), 1e-4f);
    // 10°: enlarged so no pixel of the extent is left uncovered.
    const Rect wide(0, 0, 96, 54);
    const Image ten = apply("CIStraightenFilter", {{"inputImage", v(ramp(wide))}, {"inputAngle", 10 * std::numbers::pi / 180}});
    // The picture is enlarged within the extent; the extent itself stays as it was.
    EXPECT_EQ(ten.extent(), wide);
    const auto got = imagetest::render(ten, wide);
    for (int y = 0; y < 54; ++y)
        for (int x = 0; x < 96; ++x)
            ASSERT_EQ(got.at(x, y)[3], 1.0f) << x << "," << y;
    // Each pixel reads c + R(−10°)·(p − c) / s, s the enlargement that covers the extent.
    const double a = 10 * std::numbers::pi / 180, cs = std::cos(a), sn = std::sin(a);
    // The turned-back extent must fit inside the enlarged picture in both directions, so the
    // larger ratio decides. Here they are about 1.08 across and 1.29 up, and the height sets s ≈
    // 1.29.
    const double s = std::max((96 * cs + 54 * sn) / 96, (96 * sn + 54 * cs) / 54);
    for (const auto &[x, y] : {std::pair{47, 26}, std::pair{20, 40}, std::pair{90, 3}}) {
        // Offset of the pixel's centre from the middle of the extent, (48, 27).
        const double dx = x + 0.5 - 48, dy = y + 0.5 - 27;
        EXPECT_LE(difference(got.at(x, y), rampAt(48 + (cs * dx + sn * dy) / s, 27 + (-sn * dx + cs * dy) / s)), 1e-5f) << x << "," << y;
    }
}

TEST(StretchCrop, CropOnlyTakesTheCentralRows)
{
    const Rect extent(0, 0, 1920, 1080);
    const Image in = imagetest::patternImage(extent);
    // 1080 rows go into 810 at the same width. Crop amount 1 takes the whole difference of 270
    // rows away, 135 at the top and 135 at the bottom, and leaves nothing to stretch.
    const Image out = apply("CIStretchCrop", {{"inputImage", v(in)}, {"inputSize", v(Vector{1920, 810})}, {"inputCropAmount", 1.0},
                                              {"inputCenterStretchAmount", 0.0}});
    EXPECT_EQ(out.extent(), Rect(0, 0, 1920, 810));
    const auto got = imagetest::render(out, out.extent());
    // The expected rows begin at 135, so output row y is compared with input row y + 135.
    const auto want = imagetest::render(in, Rect(0, 135, 1920, 810));
    float worst = 0;
    for (int y = 0; y < 810; ++y)
        for (int x = 0; x < 1920; ++x)
            worst = std::max(worst, difference(got.at(x, y), want.at(x, y + 135)));
    EXPECT_LE(worst, 1e-5f);
}

TEST(StretchCrop, StretchesLinearlyOrKeepsTheCentresAspect)
{
    const Rect extent(0, 0, 160, 90);
    const Image in = ramp(extent);
    // Centre stretch 1: the whole picture, twice as wide.
    const auto linear = imagetest::render(apply("CIStretchCrop", {{"inputImage", v(in)}, {"inputSize", v(Vector{320, 90})},
                                                                  {"inputCropAmount", 0.0}, {"inputCenterStretchAmount", 1.0}}),
                                          Rect(0, 0, 320, 90));
    // Output x reads the source at (x + 0.5) / 2. For x = 0 that is 0.25, outside the first
    // pixel's centre at 0.5, where there is no second pixel to interpolate with, so two columns on
    // each side are left out. The steps of 7 and 11 just thin out the samples.
    for (int x = 2; x < 318; x += 7)
        for (int y = 0; y < 90; y += 11)
            ASSERT_LE(difference(linear.at(x, y), rampAt((x + 0.5) / 2, y + 0.5)), 1e-5f) << x << "," << y;
    // Centre stretch 0: one source pixel per output pixel at the centre, as vertically;
    // the edges take up the rest, still reaching the source's edges, never transparent.
    const auto kept = imagetest::render(apply("CIStretchCrop", {{"inputImage", v(in)}, {"inputSize", v(Vector{320, 90})},
                                                                {"inputCropAmount", 0.0}, {"inputCenterStretchAmount", 0.0}}),
                                        Rect(0, 0, 320, 90));
    // Red is x / 256, so the difference of two neighbours times 256 is the number of source pixels
    // moved per output pixel. The middle of the 320 columns lies between 159 and 160.
    EXPECT_NEAR((kept.at(160, 45)[0] - kept.at(159, 45)[0]) * 256, 1.0, 0.01);
    EXPECT_NEAR((kept.at(160, 46)[1] - kept.at(160, 45)[1]) * 256, 1.0, 1e-4);
    // The source's last pixel has its centre at 159.5 and its first at 0.5, so the stretched edges
    // still have to arrive at the picture's own borders.
    EXPECT_NEAR(kept.at(319, 45)[0] * 256, 159.5, 0.5);
    EXPECT_NEAR(kept.at(0, 45)[0] * 256, 0.5, 0.5);
    // The position read must never run backwards, or part of the picture would appear twice. Away
    // from the borders it has to advance by at least 1e-4 · 256 ≈ 0.026 source pixels per column;
    // in the outermost columns it may stand still.
    for (int x = 1; x < 320; ++x)
        ASSERT_GE(kept.at(x, 45)[0], kept.at(x - 1, 45)[0] + (x > 2 && x < 317 ? 1e-4f : 0.0f)) << x;
    for (int x = 0; x < 320; ++x)
        ASSERT_EQ(kept.at(x, 0)[3], 1.0f) << x;
}

TEST(StretchCrop, DegenerateSizesAndValues)
{
    const Image in = ramp(Rect(0, 0, 160, 90));
    // `empty` tells whether the result must have an empty extent; where it is false, the pixels
    // are rendered and must be finite.
    struct Case {
        QVariantMap values;
        bool empty;
    };
    // A width below one pixel, a negative width and a crop amount of a million leave no picture.
    // Negative crop and stretch amounts far outside 0 to 1 must still give one.
    const QList<Case> cases{
        {{{"inputSize", v(Vector{0.5, 90})}}, true},
        {{{"inputSize", v(Vector{-100, 90})}}, true},
        {{{"inputSize", v(Vector{100, 90})}, {"inputCropAmount", 1e6}}, true},
        {{{"inputSize", v(Vector{100, 90})}, {"inputCropAmount", -3.0}, {"inputCenterStretchAmount", 40.0}}, false},
        {{{"inputSize", v(Vector{100, 90})}, {"inputCenterStretchAmount", -40.0}}, false},
    };
    for (const Case &c : cases) {
        // A copy, since the case is const and the image has to be added.
        QVariantMap values = c.values;
        values.insert(QStringLiteral("inputImage"), v(in));
        const Image out = apply("CIStretchCrop", values);
        EXPECT_EQ(out.extent().isEmpty(), c.empty);
        // Only a result with an extent has pixels worth checking.
        if (!c.empty) {
            EXPECT_TRUE(allFinite(imagetest::render(out, Rect(0, 0, 100, 90)).data));
        }
    }
    // An infinite input has no width or height to fit into the target size, here the default one.
    EXPECT_TRUE(apply("CIStretchCrop", {{"inputImage", v(ramp(Rect::infinite()))}}).extent().isEmpty());
}

// Every pixel is a function of its position alone: the same bits whatever the strips, even
// where a tile is split because its source region is large.
TEST(PerspectiveFilters, SameBitsWhateverTheStrips)
{
    const Rect extent(0, 0, 200, 150);
    const Image in = imagetest::patternImage(extent);
    // The quads of the uncropped test: `gentle` for the plain cases, and `steep`, whose horizon
    // crosses the input, for a picture that is stretched without limit in places.
    const Point gentle[4] = {{40, 30}, {160, 20}, {150, 120}, {50, 110}};
    const Point steep[4] = {{20, 10}, {180, 10}, {101, 40}, {99, 40}};
    const QList<Image> outputs{
        perspective("CIPerspectiveTransform", in, gentle),
        perspective("CIPerspectiveCorrection", in, gentle),
        perspective("CIPerspectiveCorrection", in, steep, {{"inputCrop", 0.0}}),
        apply("CIStraightenFilter", {{"inputImage", v(in)}, {"inputAngle", 0.3}}),
        apply("CIStretchCrop", {{"inputImage", v(in)}, {"inputSize", v(Vector{300, 100})}}),
    };
    // Begins below and to the left of the input, so transparent surroundings are rendered along
    // with the pictures.
    const Rect window(-40, -60, 320, 300);
    for (const Image &out : outputs) {
        // Rendered once per image with the default options, as the reference for the three strip
        // heights.
        const std::vector<float> reference = imagetest::render(out, window).data;
        for (int strip : {1, 5, 64}) {
            const auto again = imagetest::render(out, window, imagetest::unmanaged({{"OmbrelRenderStripHeight", strip},
                                                                                    {"OmbrelRenderThreadCount", 3}}));
            // Compared as bits, so even a difference in the last place between two ways of cutting
            // counts as a failure.
            EXPECT_EQ(std::memcmp(again.data.data(), reference.data(), reference.size() * sizeof(float)), 0) << strip;
        }
    }
}

} // namespace builtinperspectivefilterstest
