// The cell, halftone, tile, glow and line stylize built-ins.
#include "ColorToneTestSupport.h"

#include <cmath>
#include <limits>
#include <numbers>

// Named after the file: unity builds compile it together with its neighbours.
namespace builtinstylizefilterstest {

using namespace colortonetest;

namespace {

QVariantMap with(const Image &image, QVariantMap values)
{
    values.insert(QStringLiteral("inputImage"), v(image));
    return values;
}

std::vector<float> renderWithStrips(const Image &image, const Rect &rect, int stripHeight)
{
    return imagetest::render(image, rect, imagetest::unmanaged({{QStringLiteral("OmbrelRenderStripHeight"), stripHeight}})).data;
}

bool allFinite(const std::vector<float> &data)
{
    return std::all_of(data.begin(), data.end(), [](float f) { return std::isfinite(f); });
}

// The bilinear read of the pattern half way between four pixels.
Pixel patternMean(int x, int y)
{
    Pixel m{};
    for (const auto &[dx, dy] : {std::pair{0, 0}, {1, 0}, {0, 1}, {1, 1}}) {
        const Pixel p = imagetest::patternAt(x + dx, y + dy);
        for (size_t k = 0; k < 4; ++k)
            m[k] += p[k] / 4;
    }
    return m;
}

void expectNear(const Pixel &actual, const Pixel &expected, float tolerance, const char *what)
{
    for (size_t k = 0; k < 4; ++k)
        EXPECT_NEAR(actual[k], expected[k], tolerance) << what << " component " << k;
}

} // namespace

TEST(StylizeBuiltins, PixellateCells)
{
    const Rect rect(0, 0, 22, 20);
    const Image pattern = imagetest::patternImage(rect);
    // Scale 1 (and below) gives the input back.
    for (double scale : {1.0, 0.5, -3.0})
        EXPECT_EQ(apply("CIPixellate", with(pattern, {{"inputScale", scale}})), pattern) << scale;

    const Image cells = apply("CIPixellate", with(pattern, {{"inputScale", 4.0}, {"inputCenter", v(Vector{0, 0})}}));
    EXPECT_EQ(cells.extent(), rect);
    const auto out = imagetest::render(cells, rect);
    // Cell [4, 8) × [0, 4) takes the colour at its centre (6, 2).
    for (int y = 0; y < 4; ++y)
        for (int x = 4; x < 8; ++x)
            expectNear(out.at(x, y), patternMean(5, 1), 1e-6f, "cell");
    // Cell [20, 24) × [16, 20) is centred outside the image, on (22, 18): it is read at the
    // last column's centre, (21.5, 18).
    Pixel border{};
    for (int y : {17, 18})
        for (size_t k = 0; k < 4; ++k)
            border[k] += imagetest::patternAt(21, y)[k] / 2;
    for (int y = 16; y < 20; ++y)
        for (int x = 20; x < 22; ++x)
            expectNear(out.at(x, y), border, 1e-6f, "border cell");
    // Any strip layout gives the same bytes.
    EXPECT_EQ(renderWithStrips(cells, rect, 1), out.data);
    EXPECT_EQ(renderWithStrips(cells, rect, 7), out.data);
}

TEST(StylizeBuiltins, CrystallizeAndPointillizeAreDeterministic)
{
    const Rect rect(0, 0, 90, 70);
    const Image pattern = imagetest::patternImage(rect);
    for (const char *name : {"CICrystallize", "CIPointillize"}) {
        const Image out = apply(name, with(pattern, {{"inputRadius", 9.0}}));
        EXPECT_EQ(out.extent(), rect) << name;
        const std::vector<float> first = imagetest::render(out, rect).data;
        EXPECT_EQ(imagetest::render(out, rect).data, first) << name;
        EXPECT_EQ(renderWithStrips(out, rect, 3), first) << name;
        // A rectangle cut elsewhere holds the same pixels.
        const auto part = imagetest::render(out, Rect(13, 11, 40, 30));
        const auto whole = imagetest::render(out, rect);
        EXPECT_EQ(part.at(20, 20), whole.at(20, 20)) << name;
        EXPECT_EQ(part.at(52, 40), whole.at(52, 40)) << name;
    }
}

TEST(StylizeBuiltins, CellColoursComeFromTheSites)
{
    const Rect rect(0, 0, 60, 60);
    const Pixel red{0.8f, 0.1f, 0.1f, 1};
    // Crystallize of a flat image is that image.
    const auto flat = imagetest::render(apply("CICrystallize", with(solid(red, rect), {})), rect);
    for (int y = 0; y < 60; y += 7)
        for (int x = 0; x < 60; x += 7)
            EXPECT_EQ(flat.at(x, y), red) << x << "," << y;
    // Pointillize: red dots on white, mixed only at their edges.
    const auto dots = imagetest::render(apply("CIPointillize", with(solid(red, rect), {{"inputRadius", 10.0}})), rect);
    int reds = 0, whites = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x) {
            const Pixel p = dots.at(x, y);
            const float t = (1 - p[0]) / (1 - red[0]); // 0 white … 1 red
            expectNear(p, {1 - t * (1 - red[0]), 1 - t * (1 - red[1]), 1 - t * (1 - red[2]), 1}, 1e-5f, "on the line");
            reds += t > 0.999f, whites += t < 0.001f;
        }
    EXPECT_GT(reds, 1200);
    EXPECT_GT(whites, 100);
}

TEST(StylizeBuiltins, LineScreenOnBlack)
{
    const Rect rect(0, 0, 8, 18);
    const Image black = solid({0, 0, 0, 1}, rect);
    // Horizontal lines through y = 0.5, every 6 pixels: ½cos(2πy/6) where positive.
    const auto out = imagetest::render(
        apply("CILineScreen", with(black, {{"inputSharpness", 0.0}, {"inputCenter", v(Vector{0, 0.5})}})), rect);
    const float expected[6] = {0.5f, 0.25f, 0, 0, 0, 0.25f};
    for (int y = 0; y < 18; ++y)
        for (int x = 0; x < 8; ++x) {
            const Pixel p = out.at(x, y);
            EXPECT_NEAR(p[0], expected[y % 6], 1e-5f) << x << "," << y;
            EXPECT_EQ(p[0], p[1]);
            EXPECT_EQ(p[3], 1.0f);
        }
}

TEST(StylizeBuiltins, DotScreenKeepsAlpha)
{
    const Image grey = solid({0.5f, 0.5f, 0.5f, 0.5f}, Rect(0, 0, 12, 12));
    const Image out = apply("CIDotScreen", with(grey, {{"inputSharpness", 0.0}, {"inputCenter", v(Vector{0.5, 0.5})}}));
    // Straight luma ½: grey = p, 1 on the dot's centre, 0 half a period away on both axes.
    expectNear(straight(pixelOf(out, 0, 0)), {1, 1, 1, 0.5f}, 1e-5f, "dot centre");
    expectNear(straight(pixelOf(out, 3, 3)), {0, 0, 0, 0.5f}, 1e-5f, "between dots");
    expectNear(straight(pixelOf(out, 6, 0)), {1, 1, 1, 0.5f}, 1e-5f, "next dot");
}

TEST(StylizeBuiltins, KaleidoscopeSymmetry)
{
    const Rect rect(0, 0, 100, 100);
    const Image pattern = imagetest::patternImage(rect);
    // Four wedges about (50, 50): a quarter turn and the mirror about the horizontal axis
    // both map pixel centres onto pixel centres.
    const auto out = imagetest::render(
        apply("CIKaleidoscope", with(pattern, {{"inputCount", 4.0}, {"inputCenter", v(Vector{50, 50})}})), rect);
    for (int y = 10; y < 90; y += 3)
        for (int x = 10; x < 90; x += 3) {
            const Pixel p = out.at(x, y);
            expectNear(out.at(99 - y, x), p, 1e-4f, "quarter turn");
            expectNear(out.at(x, 99 - y), p, 1e-4f, "mirror");
        }
    // The wedge above the axis, up to 45°, is the input itself.
    expectNear(out.at(70, 55), imagetest::patternAt(70, 55), 1e-4f, "source wedge");
}

TEST(StylizeBuiltins, OpTileScales)
{
    const Rect rect(0, 0, 40, 40);
    const Image pattern = imagetest::patternImage(rect);
    // Scale 1 shows every pixel in its place.
    const Image same = apply("CIOpTile", with(pattern, {{"inputScale", 1.0}, {"inputWidth", 10.0}, {"inputCenter", v(Vector{0, 0})}}));
    EXPECT_LE(maxDifference(imagetest::render(same, rect).data, imagetest::render(pattern, rect).data), 1e-5f);
    // Scale 0 fills each tile with the colour at its centre.
    const auto flat = imagetest::render(
        apply("CIOpTile", with(pattern, {{"inputScale", 0.0}, {"inputWidth", 10.0}, {"inputCenter", v(Vector{0, 0})}})), rect);
    for (int y = 10; y < 20; ++y)
        for (int x = 20; x < 30; ++x)
            expectNear(flat.at(x, y), patternMean(24, 14), 1e-6f, "tile");
}

TEST(StylizeBuiltins, BloomAndGloomOfAFlatImage)
{
    const Rect rect(0, 0, 12, 12);
    const Image grey = solid({0.5f, 0.5f, 0.5f, 1}, rect);
    EXPECT_EQ(apply("CIBloom", with(grey, {{"inputIntensity", 0.0}})), grey);
    EXPECT_EQ(apply("CIGloom", with(grey, {{"inputIntensity", 0.0}})), grey);
    // The blur of a flat image is flat, corners too: mix(½, screen = ¾, ½), mix(½, ¼, ½).
    const auto bloom = imagetest::render(apply("CIBloom", with(grey, {})), rect);
    const auto gloom = imagetest::render(apply("CIGloom", with(grey, {})), rect);
    for (const auto &[x, y] : {std::pair{0, 0}, {11, 11}, {5, 6}}) {
        expectNear(bloom.at(x, y), {0.625f, 0.625f, 0.625f, 1}, 1e-5f, "bloom");
        expectNear(gloom.at(x, y), {0.375f, 0.375f, 0.375f, 1}, 1e-5f, "gloom");
    }
}

TEST(StylizeBuiltins, LineOverlayDrawsEdgesOnly)
{
    const Rect rect(0, 0, 20, 10);
    const auto flat = imagetest::render(apply("CILineOverlay", with(solid({0.4f, 0.7f, 0.2f, 1}, rect), {})), rect);
    EXPECT_EQ(flat.data, std::vector<float>(flat.data.size(), 0.0f));
    // Black on the left half, white on the right: a black line along the step.
    const Image step = solid({1, 1, 1, 1}, Rect(10, 0, 10, 10)).imageByCompositingOverImage(solid({0, 0, 0, 1}, rect));
    const auto lines = imagetest::render(apply("CILineOverlay", with(step, {})), rect);
    for (int y = 0; y < 10; ++y) {
        expectNear(lines.at(9, y), {0, 0, 0, 1}, 0, "left of the step");
        expectNear(lines.at(10, y), {0, 0, 0, 1}, 0, "right of the step");
        EXPECT_EQ(lines.at(3, y)[3], 0.0f);
        EXPECT_EQ(lines.at(16, y)[3], 0.0f);
    }
}

// Stored values outside every range: no NaN, no crash, bounded work.
TEST(StylizeBuiltins, ExtremeValues)
{
    const Rect rect(0, 0, 16, 12);
    const Image pattern = imagetest::patternImage(rect);
    const double huge = 1e300, inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char *name;
        QVariantMap values;
    };
    const QList<Case> cases{
        {"CIPixellate", {{"inputScale", huge}}},
        {"CIPixellate", {{"inputCenter", v(Vector{huge, -huge})}}},
        {"CICrystallize", {{"inputRadius", 0.0}}},
        {"CICrystallize", {{"inputRadius", huge}, {"inputCenter", v(Vector{-huge, 3})}}},
        {"CIPointillize", {{"inputRadius", -5.0}, {"inputCenter", v(Vector{huge, huge})}}},
        {"CIDotScreen", {{"inputWidth", 0.0}, {"inputSharpness", 5.0}, {"inputCenter", v(Vector{huge, huge})}}},
        {"CILineScreen", {{"inputWidth", huge}, {"inputAngle", huge}, {"inputSharpness", -huge}}},
        {"CIKaleidoscope", {{"inputCount", 0.0}}},
        {"CIKaleidoscope", {{"inputCount", huge}, {"inputAngle", -huge}, {"inputCenter", v(Vector{huge, 0})}}},
        {"CIOpTile", {{"inputWidth", 0.0}, {"inputScale", huge}}},
        {"CIOpTile", {{"inputWidth", huge}, {"inputScale", -huge}, {"inputAngle", huge}, {"inputCenter", v(Vector{-huge, huge})}}},
        {"CIBloom", {{"inputRadius", -1.0}, {"inputIntensity", huge}}},
        {"CIGloom", {{"inputIntensity", -huge}}},
        {"CILineOverlay", {{"inputContrast", huge}, {"inputEdgeIntensity", huge}, {"inputThreshold", -huge}}},
        {"CILineOverlay", {{"inputNRNoiseLevel", huge}, {"inputNRSharpness", huge}, {"inputContrast", 0.0}}},
        {"CIPixellate", {{"inputScale", inf}}}, // not finite: the default
    };
    for (const Case &c : cases) {
        const Image out = apply(QString::fromLatin1(c.name), with(pattern, c.values));
        ASSERT_FALSE(out.isNull()) << c.name;
        const Rect bounds = out.extent().isInfinite() ? rect : out.extent().intersected(Rect(-50, -50, 120, 120));
        EXPECT_TRUE(allFinite(imagetest::render(out, bounds).data)) << c.name;
    }
}

} // namespace builtinstylizefilterstest
