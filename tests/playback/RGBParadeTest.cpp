#include <gtest/gtest.h>

#include "effects/FilterClassRegistry.h"
#include "effects/preview/RGBParade.h"
#include "controls/RGBParadeView.h"
#include "effects/preview/SplitPreview.h"

#include "platform/image/FilterRegistry.h"
#include "platform/image/RenderContext.h"

#include <QImage>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>

// Named after the file: unity builds compile it together with its neighbours.
namespace rgbparadetest {

namespace {

constexpr int kSize = RGBParade::kSize;
constexpr int kScopeWidth = 4 * kSize;
constexpr float kHit = RGBParade::kHitValue;

enum Panel { Red = 0, Green = 1, Blue = 2, Lightness = 3 };

// A 640 × 640 float frame (no colour tags: values are analysed as they are) whose pixel at
// memory row y, column x is `colour(x, y)` (r, g, b; alpha 1).
PixelBufferRef floatFrame(const std::function<std::array<float, 3>(int x, int y)> &colour)
{
    PixelBufferRef frame = PixelBuffer::create(kSize, kSize, kCVPixelFormatType_128RGBAFloat);
    auto *base = static_cast<uint8_t *>(frame->baseAddress());
    for (int y = 0; y < kSize; ++y) {
        auto *row = reinterpret_cast<float *>(base + size_t(y) * frame->bytesPerRow());
        for (int x = 0; x < kSize; ++x) {
            const auto c = colour(x, y);
            row[4 * x] = c[0];
            row[4 * x + 1] = c[1];
            row[4 * x + 2] = c[2];
            row[4 * x + 3] = 1.0f;
        }
    }
    return frame;
}

PixelBufferRef uniformFrame(float v)
{
    return floatFrame([v](int, int) { return std::array<float, 3>{v, v, v}; });
}

// The scope picture as floats: cell (panel, column, level) with level 0 at the bottom.
class Scope
{
public:
    Scope(const RenderContext &context, const Image &image)
        : m_pixels(context.renderToFloat(image, Rect(0, 0, kScopeWidth, kSize)))
    {
    }
    bool valid() const { return m_pixels.size() == size_t(kScopeWidth) * kSize * 4; }
    const float *cell(int panel, int x, int level) const
    {
        return m_pixels.data() + (size_t(level) * kScopeWidth + size_t(panel) * kSize + size_t(x)) * 4;
    }
    // The panel's own value of a cell (the red, green or blue channel; red for lightness).
    float value(int panel, int x, int level) const { return cell(panel, x, level)[panel == Lightness ? 0 : panel]; }
    // Levels of a column of one panel that are lit.
    QList<int> litLevels(int panel, int x) const
    {
        QList<int> levels;
        for (int level = 0; level < kSize; ++level) {
            if (value(panel, x, level) > 0)
                levels.append(level);
        }
        return levels;
    }

private:
    std::vector<float> m_pixels;
};

class RGBParadeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FilterClassRegistry::registerFilterClasses();
        context = std::make_shared<RenderContext>();
        parade.setCIContext(context);
    }

    Image analyse(const PixelBufferRef &frame)
    {
        parade.setCVPixelBuffer(frame);
        return parade.outputImage();
    }

    std::shared_ptr<RenderContext> context;
    RGBParade parade;
};

TEST_F(RGBParadeTest, MidGreyLightsLevel320OfEveryPanelAcrossAllColumnsSaturated)
{
    const PixelBufferRef frame = uniformFrame(0.5f);
    const Image image = analyse(frame);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.extent(), Rect(0, 0, kScopeWidth, kSize));
    const Scope scope(*context, image);
    ASSERT_TRUE(scope.valid());
    for (int panel : {Red, Green, Blue, Lightness}) {
        for (int x : {0, 1, 320, 639}) {
            EXPECT_EQ(scope.litLevels(panel, x), QList<int>{320}) << panel << " " << x;
            const float *c = scope.cell(panel, x, 320);
            // Each panel lights only its own channel; lightness all three; always opaque.
            EXPECT_FLOAT_EQ(c[0], panel == Red || panel == Lightness ? 1.0f : 0.0f);
            EXPECT_FLOAT_EQ(c[1], panel == Green || panel == Lightness ? 1.0f : 0.0f);
            EXPECT_FLOAT_EQ(c[2], panel == Blue || panel == Lightness ? 1.0f : 0.0f);
            EXPECT_FLOAT_EQ(c[3], 1.0f);
            EXPECT_FLOAT_EQ(scope.cell(panel, x, 0)[3], 1.0f);
        }
    }
}

TEST_F(RGBParadeTest, OnePureRedPixelAddsOneHitToEachPanelAtItsLevel)
{
    // A dark grey field (level 160) with one red pixel in column 10.
    const PixelBufferRef frame = floatFrame([](int x, int y) {
        if (x == 10 && y == 5)
            return std::array<float, 3>{1.0f, 0.0f, 0.0f};
        return std::array<float, 3>{0.25f, 0.25f, 0.25f};
    });
    const Scope scope(*context, analyse(frame));
    ASSERT_TRUE(scope.valid());
    EXPECT_FLOAT_EQ(scope.value(Red, 10, 639), kHit);
    EXPECT_FLOAT_EQ(scope.value(Green, 10, 0), kHit);
    EXPECT_FLOAT_EQ(scope.value(Blue, 10, 0), kHit);
    EXPECT_FLOAT_EQ(scope.value(Lightness, 10, 320), kHit);
    const float *lightness = scope.cell(Lightness, 10, 320);
    EXPECT_FLOAT_EQ(lightness[1], kHit);
    EXPECT_FLOAT_EQ(lightness[2], kHit);
    EXPECT_EQ(scope.litLevels(Red, 10), (QList<int>{160, 639}));
    EXPECT_EQ(scope.litLevels(Lightness, 10), (QList<int>{160, 320}));
    // Its neighbour column sees only the field.
    EXPECT_EQ(scope.litLevels(Red, 11), QList<int>{160});
}

TEST_F(RGBParadeTest, SevenHitsSaturateACellAndValuesOutsideTheRangeAreClamped)
{
    // Column 3: six pixels at 0.75; column 4: seven; column 5: one above 1, one below 0 and
    // one NaN; the rest black.
    const PixelBufferRef frame = floatFrame([](int x, int y) {
        const float nan = std::nanf("");
        if ((x == 3 && y < 6) || (x == 4 && y < 7))
            return std::array<float, 3>{0.75f, 0.75f, 0.75f};
        if (x == 5 && y == 0)
            return std::array<float, 3>{1.5f, 1.5f, 1.5f};
        if (x == 5 && y == 1)
            return std::array<float, 3>{-0.5f, 2.0f, nan};
        return std::array<float, 3>{0.0f, 0.0f, 0.0f};
    });
    const Scope scope(*context, analyse(frame));
    ASSERT_TRUE(scope.valid());
    const int level075 = 479; // round(0.75 × 639)
    EXPECT_FLOAT_EQ(scope.value(Red, 3, level075), 6 * kHit);
    EXPECT_FLOAT_EQ(scope.value(Red, 4, level075), 1.0f);
    EXPECT_EQ(scope.litLevels(Red, 5), (QList<int>{0, 639}));
    EXPECT_FLOAT_EQ(scope.value(Red, 5, 639), kHit);
    EXPECT_FLOAT_EQ(scope.value(Green, 5, 639), 2 * kHit);
    EXPECT_FLOAT_EQ(scope.value(Blue, 5, 639), kHit);
    // The NaN blue counts as 0; that pixel's lightness is (0 + 1) / 2.
    EXPECT_EQ(scope.litLevels(Blue, 5), (QList<int>{0, 639}));
    EXPECT_EQ(scope.litLevels(Lightness, 5), (QList<int>{0, 320, 639}));
}

TEST_F(RGBParadeTest, ALargerFrameIsScaledToTheAnalysisSizeFirst)
{
    // 1920 × 1080 8-bit grey 128: every column of the scope lit at round(128/255 × 639).
    PixelBufferRef frame = PixelBuffer::create(1920, 1080, kCVPixelFormatType_32BGRA);
    auto *base = static_cast<uint8_t *>(frame->baseAddress());
    for (int y = 0; y < 1080; ++y)
        std::memset(base + size_t(y) * frame->bytesPerRow(), 128, 1920 * 4);
    const Scope scope(*context, analyse(frame));
    ASSERT_TRUE(scope.valid());
    const int level = int(std::lround(128.0 / 255.0 * 639.0));
    for (int x : {0, 200, 639})
        EXPECT_EQ(scope.litLevels(Green, x), QList<int>{level}) << x;
    EXPECT_FLOAT_EQ(scope.value(Green, 0, level), 1.0f);
}

TEST_F(RGBParadeTest, ColourBarsOfASmallFrameLightTheirColumnsAtTheirLevels)
{
    // 320 × 180 8-bit, six vertical bars: red, green, yellow, blue, magenta, cyan. Each
    // panel's columns over a bar are lit at 639 where the bar holds the channel and at 0
    // where it does not, and nowhere else.
    const std::array<std::array<int, 3>, 6> bars{{{255, 0, 0}, {0, 255, 0}, {255, 255, 0}, {0, 0, 255},
                                                  {255, 0, 255}, {0, 255, 255}}};
    PixelBufferRef frame = PixelBuffer::create(320, 180, kCVPixelFormatType_32BGRA);
    auto *base = static_cast<uint8_t *>(frame->baseAddress());
    for (int y = 0; y < 180; ++y) {
        uint8_t *row = base + size_t(y) * frame->bytesPerRow();
        for (int x = 0; x < 320; ++x) {
            const auto &bar = bars[size_t(x * 6 / 320)];
            row[4 * x] = uint8_t(bar[2]);
            row[4 * x + 1] = uint8_t(bar[1]);
            row[4 * x + 2] = uint8_t(bar[0]);
            row[4 * x + 3] = 255;
        }
    }
    const Scope scope(*context, analyse(frame));
    ASSERT_TRUE(scope.valid());
    for (int bar = 0; bar < 6; ++bar) {
        // The middle column of the bar in the 640-wide analysis.
        const int x = (2 * bar + 1) * kSize / 12;
        for (int panel : {Red, Green, Blue}) {
            const int level = bars[size_t(bar)][size_t(panel)] ? kSize - 1 : 0;
            EXPECT_EQ(scope.litLevels(panel, x), QList<int>{level}) << "bar " << bar << " panel " << panel;
            EXPECT_FLOAT_EQ(scope.value(panel, x, level), 1.0f) << "bar " << bar << " panel " << panel;
        }
    }
}

TEST_F(RGBParadeTest, LightnessAdjustsTheStoredPictureWithoutAnalysingAgain)
{
    PixelBufferRef frame = floatFrame([](int x, int y) {
        if (x == 0 && y == 0)
            return std::array<float, 3>{0.0f, 0.0f, 0.0f};
        return std::array<float, 3>{0.5f, 0.5f, 0.5f};
    });
    EXPECT_TRUE(parade.applyLightnessToRGBParadeImage().isNull());
    ASSERT_FALSE(analyse(frame).isNull());

    // Neutral: the stored picture as it is.
    const Scope neutral(*context, parade.applyLightnessToRGBParadeImage());
    ASSERT_TRUE(neutral.valid());
    EXPECT_FLOAT_EQ(neutral.value(Red, 0, 0), kHit);

    // The frame changes, but re-adjusting does not look at it.
    auto *base = static_cast<float *>(frame->baseAddress());
    base[0] = base[1] = base[2] = 1.0f;
    parade.lightness = 2.0;
    const Scope brighter(*context, parade.applyLightnessToRGBParadeImage());
    EXPECT_FLOAT_EQ(brighter.value(Red, 0, 0), 2 * kHit);
    EXPECT_FLOAT_EQ(brighter.value(Red, 0, 639), 0.0f);
    parade.lightness = 0.5;
    const Scope darker(*context, parade.applyLightnessToRGBParadeImage());
    EXPECT_FLOAT_EQ(darker.value(Red, 0, 0), kHit / 2);
    EXPECT_FLOAT_EQ(darker.value(Red, 1, 320), 0.5f);

    // Reset: the neutral picture again.
    parade.lightness = 1.0;
    const Scope reset(*context, parade.applyLightnessToRGBParadeImage());
    EXPECT_FLOAT_EQ(reset.value(Red, 0, 0), kHit);
    EXPECT_FLOAT_EQ(reset.value(Red, 1, 320), 1.0f);
}

TEST_F(RGBParadeTest, NothingWithoutAContextOrAFrame)
{
    parade.setCVPixelBuffer(nullptr);
    EXPECT_TRUE(parade.outputImage().isNull());
    const PixelBufferRef frame = uniformFrame(0.5f);
    parade.setCVPixelBuffer(frame);
    parade.setCIContext(nullptr);
    EXPECT_TRUE(parade.outputImage().isNull());
    // The scope keeps neither alive.
    parade.setCIContext(context);
    {
        PixelBufferRef gone = uniformFrame(0.5f);
        parade.setCVPixelBuffer(gone);
    }
    EXPECT_TRUE(parade.outputImage().isNull());
}

TEST(PreviewFiltersTest, SplitPreviewAndRGBParadeAreRealRegisteredFilters)
{
    FilterClassRegistry::registerFilterClasses();
    for (const auto &[name, display] : {std::pair{"SplitPreview", "Split Preview"}, std::pair{"RGBParade", "RGB Parade"}}) {
        EXPECT_FALSE(FilterClassRegistry::isPlaceholderName(name)) << name;
        const std::unique_ptr<Filter> filter = FilterRegistry::createFilter(name);
        ASSERT_TRUE(filter) << name;
        const QVariantMap attributes = filter->attributes();
        EXPECT_EQ(attributes.value(kCIAttributeFilterDisplayName).toString(), display);
        EXPECT_EQ(filter->customAttributes().keys(),
                  (QStringList{kCIAttributeFilterDisplayName, kCIAttributeFilterName}));
    }
    EXPECT_TRUE(dynamic_cast<RGBParade *>(FilterRegistry::createFilter("RGBParade").get()));
}

// A solid picture of `colour` over (0, 0, w, h).
Image solid(const Color &colour, double w, double h)
{
    return Image::imageWithColor(colour).imageByCroppingToRect(Rect(0, 0, w, h));
}

TEST(SplitPreviewTest, LeftHalfFromTheLeftImageRightHalfFromTheRightOne)
{
    SplitPreview split;
    const Image right = solid(Color(0, 0, 1, 1), 1000, 500);
    split.setValue("inputImageRight", QVariant::fromValue(right));
    // Only a right picture: that picture.
    EXPECT_EQ(split.outputImage(), right);

    split.setValue("inputImageLeft", QVariant::fromValue(solid(Color(1, 0, 0, 1), 1000, 500)));
    const Image output = split.outputImage();
    EXPECT_EQ(output.extent(), Rect(0, 0, 1000, 500));
    RenderContext context;
    const QImage picture = context.createQImage(output, Rect(0, 0, 1000, 500));
    ASSERT_FALSE(picture.isNull());
    for (int x : {0, 250, 499})
        EXPECT_EQ(picture.pixelColor(x, 250), QColor(255, 0, 0)) << x;
    for (int x : {500, 750, 999})
        EXPECT_EQ(picture.pixelColor(x, 250), QColor(0, 0, 255)) << x;
}

TEST(RGBParadeViewTest, DrawsThePictureWithGuideLinesAtTenthsDashedAtTheHalf)
{
    RGBParadeView view;
    view.resize(200, 100);
    // Without a picture only the background: no guide lines either.
    QImage empty(200, 100, QImage::Format_ARGB32_Premultiplied);
    empty.fill(Qt::black);
    view.render(&empty);
    EXPECT_EQ(empty.pixelColor(100, 90), empty.pixelColor(100, 95));

    view.setLumaImage(solid(Color(0, 0, 0, 1), 2560, 640));
    QImage drawn(200, 100, QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::white);
    view.render(&drawn);
    // The picture covers the view (black), the guides are orange over it.
    EXPECT_EQ(drawn.pixelColor(100, 95), QColor(Qt::black));
    auto isGuide = [&](int x, int y) {
        const QColor c = drawn.pixelColor(x, y);
        return c.red() > 60 && c.green() > 30 && c.blue() < c.green();
    };
    int solidRows = 0;
    for (int y = 0; y < 100; ++y)
        solidRows += (isGuide(20, y) && isGuide(21, y) && isGuide(22, y) && isGuide(23, y) && isGuide(24, y)
                      && isGuide(25, y) && isGuide(26, y) && isGuide(27, y));
    // Eight solid lines (a line may touch two pixel rows) and one dashed.
    EXPECT_GE(solidRows, 8);
    EXPECT_TRUE(isGuide(100, 10) || isGuide(100, 9));
    EXPECT_FALSE(isGuide(100, 95));
    int lit = 0, dark = 0;
    for (int x = 0; x < 200; ++x)
        (isGuide(x, 50) || isGuide(x, 49)) ? ++lit : ++dark;
    EXPECT_GT(lit, 100);
    EXPECT_GT(dark, 20);
}

} // namespace

} // namespace rgbparadetest
