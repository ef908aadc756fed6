// The grain effects with the wall clock in the test's hands: the slide of the grain, its
// wrap, which stages each look takes, the extents, and the noise's fresh grain.

#include "StylizeTestSupport.h"

#include "effects/stylize/GrainFilter.h"
#include "platform/image/AffineTransform.h"
#include "platform/image/ImageNode.h"
#include "platform/image/Vector.h"

#include <QSet>

namespace graintest {
namespace {

using namespace stylizetest;

// Every node label of an image's graph.
QSet<QString> labelsOf(const Image &image)
{
    QSet<QString> labels;
    std::vector<const ImageNode *> stack{image.node().get()};
    while (!stack.empty()) {
        const ImageNode *node = stack.back();
        stack.pop_back();
        if (!node)
            continue;
        labels.insert(node->label());
        for (const NodeRef &input : node->inputs())
            stack.push_back(input.get());
    }
    return labels;
}

class Grain : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GrainFilter::setWallClock([this] { return now; });
    }
    void TearDown() override { GrainFilter::setWallClock({}); }

    // Renders `effect` once at `seconds` after its class's start (taken at its first render).
    std::vector<float> renderAt(Filter &effect, GrainFilter::Kind kind, double seconds, const Image &input,
                                const Rect &rect)
    {
        apply(effect, input); // takes the start time if it is not taken yet
        now = GrainFilter::startTime(kind) + seconds;
        return render(apply(effect, input), rect);
    }

    double now = 1000;
};

TEST_F(Grain, TheGrainSlidesWithTheClockAndWraps)
{
    EXPECT_EQ(GrainFilter::grainShift(5, 1, 1920), -580.0);
    EXPECT_EQ(GrainFilter::grainShift(5, 0.5, 1920), -1250.0);
    EXPECT_EQ(GrainFilter::grainShift(0, 3600, 1920), -0.0);
    // Hours of uptime keep sub-pixel steps.
    EXPECT_NEAR(GrainFilter::grainShift(5, 36000.0004, 1920) - GrainFilter::grainShift(5, 36000, 1920), -1.0, 1e-6);

    const Rect frame(0, 0, 1920, 1080);
    const Image input = flat(frame, Color(0.5, 0.5, 0.5, 1));
    const Rect patch(100, 100, 16, 16), nextPatch(101, 101, 16, 16);
    auto grain = made("NoiseFilter");
    using Kind = GrainFilter::Kind;
    // 1 / 2500 s later at speed 5 the grain has moved one pixel along each axis.
    const std::vector<float> a = renderAt(*grain, Kind::FilmGrain, 0.2, input, nextPatch);
    const std::vector<float> b = renderAt(*grain, Kind::FilmGrain, 0.2 + 1.0 / 2500, input, patch);
    EXPECT_LE(maxDifference(a, b), 1e-3);
    // After the frame's longer side it is back where it started: 1250 px in half a second.
    const Image wide = flat(Rect(0, 0, 1250, 700), Color(0.5, 0.5, 0.5, 1));
    EXPECT_LE(maxDifference(renderAt(*grain, Kind::FilmGrain, 0, wide, patch),
                            renderAt(*grain, Kind::FilmGrain, 0.5, wide, patch)),
              1e-3);
    EXPECT_GT(maxDifference(renderAt(*grain, Kind::FilmGrain, 0, wide, patch),
                            renderAt(*grain, Kind::FilmGrain, 0.25, wide, patch)),
              0.01);
    // At speed 0 it stands still.
    grain->setValue(QStringLiteral("inputSpeed"), 0.0);
    EXPECT_LE(maxDifference(renderAt(*grain, Kind::FilmGrain, 3, input, patch),
                            renderAt(*grain, Kind::FilmGrain, 7.7, input, patch)),
              0);
    EXPECT_GT(maxDifference(a, render(input, nextPatch)), 0.01) << "there is grain at all";
}

// The film grain as the built-ins it stands for: the random image slid by the clock's shift,
// cropped to the frame, its green copied to every channel and its alpha scaled by the noise,
// laid over the frame, and that overlaid on the frame.
Image composedFilmGrain(const Image &input, double shift, double noise)
{
    const auto vec = [](double x, double y, double z, double w) { return QVariant::fromValue(Vector{x, y, z, w}); };
    const Image random = builtIn("CIRandomGenerator", {});
    const Image moved = random.imageByApplyingTransform(AffineTransform::makeTranslation(shift, shift))
                            .imageByCroppingToRect(input.extent());
    const Image grain = builtIn("CIColorMatrix", {{"inputImage", QVariant::fromValue(moved)},
                                                 {"inputRVector", vec(0, 1, 0, 0)},
                                                 {"inputGVector", vec(0, 1, 0, 0)},
                                                 {"inputBVector", vec(0, 1, 0, 0)},
                                                 {"inputAVector", vec(0, 0, 0, noise)}});
    const Image over = grain.imageByCompositingOverImage(input);
    return builtIn("CIOverlayBlendMode",
                  {{"inputImage", QVariant::fromValue(over)}, {"inputBackgroundImage", QVariant::fromValue(input)}});
}

TEST_F(Grain, FilmGrainIsTheComposedBuiltInsInOneStep)
{
    // A frame off the origin, translucent at its top, at whole, fractional and zero slides.
    const Rect frame(10, 20, 300, 90);
    const auto kernel = ColorKernel::create(QStringLiteral("grainTestFrame"), [](const KernelSpan &s) {
        for (int i = 0; i < s.count; ++i) {
            const float a = s.y < 80 ? 1.0f : 0.4f;
            float *o = s.out + 4 * i;
            o[0] = float((s.x + i) % 97) / 97 * a, o[1] = float(s.y % 31) / 31 * a, o[2] = 0.6f * a, o[3] = a;
        }
    });
    const Image input = kernel->applyWithExtent(frame, {});
    auto grain = made("NoiseFilter");
    grain->setValue(QStringLiteral("inputNoise"), 0.35);
    apply(*grain, input); // takes the start time
    const double start = GrainFilter::startTime(GrainFilter::Kind::FilmGrain);
    for (double seconds : {0.0, 0.1, 0.1234567, 0.3001}) {
        SCOPED_TRACE(seconds);
        now = start + seconds;
        const double shift = GrainFilter::grainShift(5, now - start, 300);
        const Rect around = frame.insetBy(-2, -2);
        const std::vector<float> fused = render(apply(*grain, input), around);
        EXPECT_EQ(maxDifference(fused, render(composedFilmGrain(input, shift, 0.35), around)), 0.0f);
        EXPECT_GT(maxDifference(fused, render(input, around)), 0.05f) << "there is grain";
    }
}

TEST_F(Grain, StagesByExposureAndVignette)
{
    const Rect frame(0, 0, 64, 36);
    const Image input = flat(frame, Color(0.5, 0.5, 0.5, 1));
    const QString exposure = QStringLiteral("CIExposureAdjust"), clamp = QStringLiteral("CIColorClamp"),
                  vignette = QStringLiteral("CIVignette");
    auto film = made("NoiseFilter");
    QSet<QString> labels = labelsOf(apply(*film, input));
    EXPECT_FALSE(labels.contains(exposure));
    EXPECT_FALSE(labels.contains(clamp));
    EXPECT_FALSE(labels.contains(vignette));
    film->setValue(QStringLiteral("inputExposure"), 0.5);
    film->setValue(QStringLiteral("inputVignetteIntensity"), 1.0);
    labels = labelsOf(apply(*film, input));
    EXPECT_TRUE(labels.contains(exposure));
    EXPECT_TRUE(labels.contains(clamp));
    EXPECT_TRUE(labels.contains(vignette));

    auto night = made("NightVisionFilter");
    labels = labelsOf(apply(*night, input));
    EXPECT_TRUE(labels.contains(vignette)) << "night vision has a vignette by default";
    night->setValue(QStringLiteral("inputExposure"), 0.5);
    labels = labelsOf(apply(*night, input));
    EXPECT_TRUE(labels.contains(exposure));
    EXPECT_FALSE(labels.contains(clamp));
}

TEST_F(Grain, ExtentsAndFreshNoise)
{
    const Rect frame(10, 20, 64, 36);
    const Image input = flat(frame, Color(0.5, 0.5, 0.5, 1));
    for (const char *name : {"NoiseFilter", "NightVisionFilter", "SoftNoiseFilter"})
        EXPECT_EQ(apply(*made(name), input).extent(), frame) << name;
    // Old film is not cropped: its scratches reach as far as the multiply compositing lets
    // them, which covers the frame.
    auto oldFilm = made("OldFilmFilter");
    EXPECT_TRUE(apply(*oldFilm, input).extent().containsRect(frame));
    EXPECT_TRUE(apply(*oldFilm, Image()).isNull());

    auto noise = made("SoftNoiseFilter");
    const std::vector<float> first = render(apply(*noise, input), frame);
    const std::vector<float> second = render(apply(*noise, input), frame);
    EXPECT_GT(maxDifference(first, second), 0.01);
}

} // namespace
} // namespace graintest
