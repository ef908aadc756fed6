// The effects on the chain's time line: the shared ramp rule, the flash's brightness, the
// motion blur's radius and angle, and the RGB shift's channels and shaking.

#include "StylizeTestSupport.h"

#include "effects/stylize/LightFilter.h"
#include "effects/stylize/MotionBlur.h"
#include "effects/stylize/RGBShiftFilter.h"
#include "effects/stylize/TimeRule.h"

#include <numbers>

namespace timedriventest {
namespace {

using namespace stylizetest;

// The arguments are the length of a ramp, the number of ramps and the time since the start. The
// result is the fraction of the current ramp, or nothing when no ramp is running, which callers
// must keep apart from a fraction of 0.
TEST(TimeRule, RampsRepeatsAndTheirEnd)
{
    EXPECT_FALSE(TimeRule::phase(0, 3, 1));
    // Half a second into a ramp of 2 is 0.5 / 2 = 0.25. At exactly 2 the next ramp has begun, so
    // the result is 0 and not 1.
    EXPECT_EQ(*TimeRule::phase(2, 3, 0.5), 0.25);
    EXPECT_EQ(*TimeRule::phase(2, 3, 2), 0.0);
    // Three ramps of 2 end at 6, and that instant still belongs to them; anything later gives no
    // phase.
    EXPECT_EQ(*TimeRule::phase(2, 3, 6), 0.0) << "the last instant is still rendered";
    EXPECT_FALSE(TimeRule::phase(2, 3, 6.001));
    EXPECT_EQ(*TimeRule::phase(2, 3, -4), 0.0) << "before the start counts as the start";
    // A negative length still has an end: with -2 and three ramps, time 5 has a phase and time 7
    // has none.
    EXPECT_EQ(*TimeRule::phase(-2, 3, 5), 1.0);
    EXPECT_FALSE(TimeRule::phase(-2, 3, 7));
}

// Uses the default flash, a single one of 0.5 seconds with brightness 0.5. The amount added is
// phase times brightness: at 0.25 seconds the phase is 0.5, which adds 0.25.
TEST(FlashLight, BrightnessRisesThroughEachFlash)
{
    auto flash = madeAs<LightFilter>("LightFilter");
    // The animation starts at 10 seconds on the chain's time line, so the times set below carry
    // that offset. Taken as elapsed time, 10.25 would lie long after the flash.
    flash->setAnimationStart(MediaTime::makeWithSeconds(10, 600));
    const Rect frame(0, 0, 8, 8);
    const Image grey = flat(frame, Color(0.2, 0.2, 0.2, 1));
    struct Case
    {
        double seconds, added;
    } cases[] = {{0, 0}, {0.25, 0.25}, {0.4999, 0.4999}, {0.5, 0}};
    for (const Case &c : cases) {
        flash->setCurrentTime(10 + c.seconds);
        const Image out = apply(*flash, grey);
        // Holds even where nothing is added: an effect that is still running returns a new image,
        // and only one that has ended hands back its input.
        EXPECT_NE(out, grey) << c.seconds;
        EXPECT_NEAR(pixel(render(out, frame), frame, 3, 3)[0], 0.2 + c.added, 1e-5) << c.seconds;
    }
    flash->setCurrentTime(10.6);
    EXPECT_EQ(apply(*flash, grey), grey) << "after the last flash the frame passes";
}

TEST(MotionBlur, TheRadiusGrowsOverEachRampAndTheAngleIsTurned)
{
    // The built-in's angle is 90 minus the panel's degrees, in radians, so 0 becomes a quarter
    // turn and 180 becomes minus a quarter turn.
    EXPECT_EQ(MotionBlur::builtinAngle(90), 0.0);
    EXPECT_EQ(MotionBlur::builtinAngle(0), std::numbers::pi / 2);
    EXPECT_EQ(MotionBlur::builtinAngle(180), -std::numbers::pi / 2);

    auto blur = madeAs<MotionBlur>("MotionBlur");
    blur->setValue(QStringLiteral("inputTime"), 2.0);
    blur->setValue(QStringLiteral("inputRepeat"), 3.0);
    blur->setValue(QStringLiteral("inputRadius"), 20.0);
    const Rect frame(0, 0, 48, 48);
    const Image input = ramps(frame);
    // The expected picture comes from the built-in itself. Clamping first lets the blur draw on
    // edge colours instead of transparency, and cropping brings back the frame's size.
    const auto reference = [&](double radius) {
        auto builtin = Filter::filterWithName(QStringLiteral("CIMotionBlur"));
        builtin->setValue(QStringLiteral("inputRadius"), radius);
        builtin->setValue(QStringLiteral("inputAngle"), std::numbers::pi / 2);
        return render(apply(*builtin, input.imageByClampingToExtent()).imageByCroppingToRect(frame), frame);
    };
    // The radius is 20 times the phase of a 2 second ramp: 0.5 seconds gives 0.25 and so 5. Second
    // 2 starts the next ramp at 0, and a time before the start counts as 0.
    struct Case
    {
        double seconds, radius;
    } cases[] = {{0.5, 5}, {1, 10}, {2, 0}, {-1, 0}};
    for (const Case &c : cases) {
        blur->setCurrentTime(c.seconds);
        EXPECT_LE(maxDifference(render(apply(*blur, input), frame), reference(c.radius)), 1e-5) << c.seconds;
    }
    // Three ramps of 2 seconds end at 6, so by now the input itself must come back.
    blur->setCurrentTime(6.5);
    EXPECT_EQ(apply(*blur, input), input);
    // The default time of 0 leaves the video alone.
    auto still = made("MotionBlur");
    EXPECT_EQ(apply(*still, input), input);
}

// An opaque frame whose red falls from left to right.
Image fallingRed(const Rect &rect)
{
    // Red at column x is 1 - (x + 0.5) / width, taken at the pixel's centre. The span's x is added
    // to the index, so the ramp stays continuous however a row is divided; it assumes a frame
    // starting at x = 0.
    const double w = rect.width;
    const auto kernel = ColorKernel::create(QStringLiteral("fallingRed"), [w](const KernelSpan &s) {
        for (int i = 0; i < s.count; ++i) {
            float *o = s.out + 4 * i;
            o[0] = float(1 - (s.x + i + 0.5) / w), o[1] = 0.3f, o[2] = 0.2f, o[3] = 1;
        }
    });
    return kernel->applyWithExtent(rect, {});
}

TEST(RGBShift, ChannelsMoveAndTheFrameStaysUnderneath)
{
    const Rect frame(0, 0, 1920, 1080);
    const Image input = fallingRed(frame);
    auto shift = made("RGBShiftFilter");
    const Rect rows(0, 500, 1920, 2);
    EXPECT_LE(maxDifference(render(apply(*shift, input), rows), render(input, rows)), 1e-6);

    // An offset of 0.5 means no movement, so 1.0 moves red by (1 - 0.5) × 1920 = 960 pixels to the
    // right. Column 1500 therefore shows what was at 540.
    shift->setValue(QStringLiteral("inputXRed"), 1.0);
    const std::vector<float> moved = render(apply(*shift, input), rows);
    const std::vector<float> original = render(input, rows);
    // The left half keeps the input's red; the right half shows the red from 960 px left.
    EXPECT_FLOAT_EQ(pixel(moved, rows, 300, 500)[0], pixel(original, rows, 300, 500)[0]);
    EXPECT_NEAR(pixel(moved, rows, 1500, 500)[0], pixel(original, rows, 540, 500)[0], 1e-5);
    EXPECT_FLOAT_EQ(pixel(moved, rows, 1500, 500)[1], 0.3f);
}

TEST(RGBShift, ShakingDrawsTwoNumbersPerFrameFromASourceSeededOnce)
{
    // A draw from 0 to 2147483647 maps linearly onto -1 to 1. The integer 1073741823 lies just
    // below the middle and gives about -4.7e-10, hence the two narrow limits.
    EXPECT_EQ(RGBShiftFilter::unitOffset(0), -1.0);
    EXPECT_EQ(RGBShiftFilter::unitOffset(2147483647), 1.0);
    EXPECT_LT(RGBShiftFilter::unitOffset(1073741823), 0.0);
    EXPECT_GT(RGBShiftFilter::unitOffset(1073741823), -1e-9);
    // min(960, 540) × 0.05 (divided in single precision) × p.
    EXPECT_NEAR(RGBShiftFilter::amplitude(1920, 1080, 0.5, 1), 27.0, 1e-5);
    EXPECT_NEAR(RGBShiftFilter::amplitude(1920, 1080, 0.5, 0.25), 6.75, 1e-5);

    // Counting the calls shows when the effect draws, and the fixed result makes the offset
    // predictable.
    int seeds = 0, draws = 0;
    RGBShiftFilter::setRandomSource(
        [&draws] {
            ++draws;
            return 2147483647; // both offsets +1: right and up by the amplitude
        },
        [&seeds] { ++seeds; });
    auto shift = madeAs<RGBShiftFilter>("RGBShiftFilter");
    shift->setValue(QStringLiteral("inputWidth"), 0.5);
    shift->setValue(QStringLiteral("inputTime"), 1.0);
    shift->setValue(QStringLiteral("inputRepeat"), 2.0);
    const Rect frame(0, 0, 1920, 1080);
    const Image input = fallingRed(frame);
    const Rect rows(0, 500, 1920, 1);
    // Halfway through a 1 second ramp the phase is 0.5, and 27 × 0.5 = 13.5. The vertical movement
    // does not show, as the red varies only from left to right.
    shift->setCurrentTime(0.5); // amplitude 13.5 px
    const std::vector<float> out = render(apply(*shift, input), rows);
    EXPECT_NEAR(pixel(out, rows, 1000, 500)[0], 1 - (1000.5 - 13.5) / 1920, 2e-4);
    for (double t : {1.5, 2.5})
        shift->setCurrentTime(t), apply(*shift, input);
    // Times 0.5 and 1.5 lie within the two periods and draw two numbers each; 2.5 lies after them
    // and draws none.
    EXPECT_EQ(seeds, 1);
    EXPECT_EQ(draws, 4) << "none after the shaking's periods";
    // The source is static and its functions refer to this test's local counters, so it must be
    // replaced before they go out of scope.
    RGBShiftFilter::setRandomSource({});
}

} // namespace
} // namespace timedriventest
