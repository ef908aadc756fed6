/*
 * Splits a frame into three single-component copies with one reused colour matrix, places each
 * copy by its own transform and merges them by maximum. While the time rule reports a phase, the
 * merged picture is also shifted by two random numbers times a growing amplitude; the input is
 * merged in last. The matrix and the maximum filter are reused across steps, so each output has to
 * be taken before the next values are set. The random source is one object for the whole process,
 * changed by renders and by setRandomSource.
 */
#include "effects/stylize/RGBShiftFilter.h"

#include <cmath>
#include <cstdlib>
#include <ctime>

#include "effects/stylize/StylizeEffects.h"
#include "effects/stylize/TimeRule.h"
#include "platform/image/AffineTransform.h"
#include "platform/image/Color.h"
#include "platform/image/FilterAttributes.h"
#include "platform/image/Vector.h"

namespace rgbshift {
namespace {

// The largest value of the C library's generator on this platform.
constexpr double kRandomMaximum = 2147483647.0;

// Used on the main thread only, like the C library's generator it stands for.
struct RandomSource
{
    // Each function is checked separately at render time, so replacing just the numbers still
    // leaves srand to be called for the seed.
    std::function<int()> random;
    std::function<void()> seed;
    // Set by the first render that reaches the seeding step and cleared by setRandomSource, so a
    // new source gets its own seed call.
    bool seeded = false;
};

RandomSource &source()
{
    static RandomSource s;
    return s;
}

struct Channel
{
    // Input keys of one colour. The component number serves both as the matrix row and column that
    // carry the weight and as the index of the finished copy.
    const char *value, *x, *y, *scale, *angle;
    int component; // 0 red, 1 green, 2 blue
};

constexpr Channel kChannels[] = {
    {"inputRed", "inputXRed", "inputYRed", "inputScaleRed", "inputAngleRed", 0},
    {"inputGreen", "inputXGreen", "inputYGreen", "inputScaleGreen", "inputAngleGreen", 1},
    {"inputBlue", "inputXBlue", "inputYBlue", "inputScaleBlue", "inputAngleBlue", 2},
};

QList<FilterInput> inputs()
{
    using StylizeEffects::number;
    const char *angle = kCIAttributeTypeAngle;
    QList<FilterInput> list{
        StylizeEffects::singleNumber("inputRepeat", "Repeat", 1, 100, 1, 100, 1),
        number("inputTime", "Rise Time", 0, 10, 0, 10, 0),
        number("inputWidth", "Width", 0.1, 4, 0.1, 4, 0.5).with(QLatin1String(kParameterGroup), QStringLiteral("RGB Shaker")),
    };
    // The panel lists blue, green, red, the reverse of kChannels. Rendering looks values up by
    // key, so this order affects the panel alone.
    for (const char *colour : {"Blue", "Green", "Red"}) {
        // Builds both keys and labels: "inputX" with "Red" gives "inputXRed", and "Red" with "
        // Offset (X)" gives "Red Offset (X)". The temporary byte array lives until the call to
        // number has copied it into a QString.
        const auto name = [colour](const char *prefix, const char *suffix) {
            return QByteArray(prefix) + colour + suffix;
        };
        list.append(number(name("inputAngle", ""), name("", " Angle"), 0, 360, 0, 360, 0, angle).identity(0.0));
        list.append(number(name("inputScale", ""), name("", " Scale"), 0.1, 4, 0.1, 4, 1));
        list.append(number(name("inputY", ""), name("", " Offset (Y)"), 0, 1, 0, 1, 0.5).identity(0.5));
        list.append(number(name("inputX", ""), name("", " Offset (X)"), 0, 1, 0, 1, 0.5).identity(0.5));
        list.append(number(name("input", ""), name("", " Value"), 0, 2, 0, 2, 1).identity(1.0));
    }
    return list;
}

QVariant vec(double x, double y, double z, double w) { return QVariant::fromValue(Vector{x, y, z, w}); }

} // namespace
} // namespace rgbshift

RGBShiftFilter::RGBShiftFilter() : TimeDrivenFilter(QStringLiteral("RGBShiftFilter"), QStringLiteral("RGB Shift"))
{
    declareInputs(rgbshift::inputs());
}

void RGBShiftFilter::registerFilter()
{
    StylizeEffects::registerClass(QStringLiteral("RGBShiftFilter"), QStringLiteral("RGB Shift"),
                                  [] { return std::make_unique<RGBShiftFilter>(); });
}

void RGBShiftFilter::setRandomSource(std::function<int()> random, std::function<void()> seed)
{
    rgbshift::source().random = std::move(random);
    rgbshift::source().seed = std::move(seed);
    rgbshift::source().seeded = false;
}

double RGBShiftFilter::unitOffset(int r)
{
    // 0 gives −1 and 2147483647 gives 1. The doubling happens in double precision, so a large r
    // cannot overflow an int.
    return -1.0 + double(r) * 2.0 / rgbshift::kRandomMaximum;
}

double RGBShiftFilter::amplitude(double width, double height, double inputWidth, double phase)
{
    // The shorter side sets the limit. A 1920 × 1080 frame with width 0.5 at phase 0.5 gives 540 ×
    // 0.05 × 0.5 = 13.5 pixels.
    return std::min(width * 0.5, height * 0.5) * double(float(inputWidth) / 10.0f) * phase;
}

Image RGBShiftFilter::outputImage() const
{
    const Image input = imageForKey(kCIInputImageKey);
    if (input.isNull())
        return {};
    const Rect extent = input.extent();
    const double x0 = extent.x, y0 = extent.y, w = extent.width, h = extent.height;

    // One colour-matrix instance makes the three copies, one maximum filter combines them.
    const std::unique_ptr<Filter> matrix = Filter::filterWithName(QStringLiteral("CIColorMatrix"));
    const std::unique_ptr<Filter> maximum = Filter::filterWithName(QStringLiteral("CIMaximumCompositing"));
    // Without either built-in the frame comes back unfiltered, not empty.
    if (!matrix || !maximum)
        return input;
    matrix->setDefaults();
    matrix->setValue(kCIInputImageKey, QVariant::fromValue(input));
    // Bias and alpha are set once, before the loop, because the loop rewrites only the three
    // colour rows. This alpha row carries the source's alpha through unchanged.
    matrix->setValue(QStringLiteral("inputBiasVector"), rgbshift::vec(0, 0, 0, 0));
    matrix->setValue(QStringLiteral("inputAVector"), rgbshift::vec(0, 0, 0, 1));
    const auto maximumOf = [&](const Image &top, const Image &bottom) {
        maximum->setValue(kCIInputImageKey, QVariant::fromValue(top));
        maximum->setValue(kCIInputBackgroundImageKey, QVariant::fromValue(bottom));
        return maximum->outputImage();
    };

    Image copies[3];
    for (const rgbshift::Channel &c : rgbshift::kChannels) {
        const double V = numberForKey(QLatin1String(c.value));
        // Only the channel's own row is set, with V at its own component.
        const char *rowKeys[] = {"inputRVector", "inputGVector", "inputBVector"};
        // All three rows are written for each channel, zeros included, because the matrix keeps
        // its values between passes. For green with V = 1.5 the rows are (0, 0, 0, 0), (0, 1.5, 0,
        // 0) and (0, 0, 0, 0); skipping the zeros would leave red's weight in the green copy.
        for (int k = 0; k < 3; ++k) {
            double row[4] = {0, 0, 0, 0};
            if (k == c.component)
                row[k] = V;
            matrix->setValue(QLatin1String(rowKeys[k]), rgbshift::vec(row[0], row[1], row[2], row[3]));
        }
        const Image copy = matrix->outputImage();
        // Each call applies before the ones already made: the copy is scaled, turned
        // clockwise by A about the frame's centre, then moved by its offset.
        const double cx = w * 0.5 + x0, cy = h * 0.5 + y0;
        // An offset of 0.5 means no move; 0.75 gives 0.25, which is 480 pixels in a frame 1920
        // wide.
        const float dx = float(numberForKey(QLatin1String(c.x))) - 0.5f;
        const float dy = float(numberForKey(QLatin1String(c.y))) - 0.5f;
        const double S = numberForKey(QLatin1String(c.scale));
        const double A = numberForKey(QLatin1String(c.angle));
        // The translations by the centre and back make scaling and turning pivot there, including
        // for an extent whose origin is not 0, 0. With offsets 0.5, scale 1 and angle 0 the steps
        // cancel out.
        const AffineTransform transform = AffineTransform::identity()
                                              .translatedBy(double(dx) * w, double(dy) * h)
                                              .translatedBy(cx, cy)
                                              .rotatedBy(-A * 3.141592653589793 / 180.0)
                                              .scaledBy(S, S)
                                              .translatedBy(-cx, -cy);
        copies[c.component] = copy.imageByApplyingTransform(transform).imageByCroppingToRect(extent);
    }
    // The inner call completes before the outer one sets its inputs, which is what lets both share
    // one filter.
    const Image combined = maximumOf(maximumOf(copies[2], copies[1]), copies[0]);

    rgbshift::RandomSource &random = rgbshift::source();
    // Seeding stands outside the shaking test, so a render that does not shake still uses up the
    // one seed call.
    if (!random.seeded) {
        random.seeded = true;
        if (random.seed)
            random.seed();
        else
            std::srand(unsigned(std::time(nullptr)));
    }

    Image shaken = combined;
    const double T = numberForKey(QStringLiteral("inputTime"));
    // The phase serves here only as a yes or no; the value used for the amplitude is worked out
    // again below.
    if (TimeRule::phase(T, numberForKey(QStringLiteral("inputRepeat")), elapsedSeconds())) {
        const auto draw = [&random] { return unitOffset(random.random ? random.random() : std::rand()); };
        // Separate statements fix the order of the draws, horizontal first and vertical second, so
        // a replaced source with a known sequence gives a known shift.
        const double j1 = draw();
        const double j2 = draw();
        // The phase without the rule's sign test: a negative time reverses the offsets.
        const double e = std::max(elapsedSeconds(), 0.0);
        // With T = 2 and 5 seconds elapsed, the remainder 1 gives phase 0.5; with T = −2 it gives
        // −0.5. The divisor has to be nonzero.
        const double p = std::fmod(e, double(float(T))) / double(float(T));
        const double m = amplitude(w, h, numberForKey(QStringLiteral("inputWidth")), p);
        const Image black = Image::imageWithColor(Color(0, 0, 0, 1)).imageByCroppingToRect(extent);
        // Clamping before the move brings edge colours, not transparency, into the strip the shift
        // uncovers. The black layer then fills whatever is still transparent inside the frame.
        shaken = combined.imageByClampingToExtent()
                     .imageByApplyingTransform(AffineTransform::makeTranslation(j1 * m, j2 * m))
                     .imageByCroppingToRect(extent)
                     .imageByCompositingOverImage(black);
    }
    const Image result = maximumOf(shaken, input);
    // The inputs are cleared after the last output has been taken, so the filters no longer hold
    // the images.
    matrix->setValue(kCIInputImageKey, QVariant());
    maximum->setValue(kCIInputImageKey, QVariant());
    maximum->setValue(kCIInputBackgroundImageKey, QVariant());
    return result;
}
