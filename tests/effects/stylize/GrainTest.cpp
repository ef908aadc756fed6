// The grain effects with the wall clock in the test's hands: the slide of the grain, its
// wrap, which stages each look takes, the extents, and the noise's fresh grain.

#include "StylizeTestSupport.h"

#include "effects/stylize/GrainFilter.h"
#include "platform/image/ImageNode.h"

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
