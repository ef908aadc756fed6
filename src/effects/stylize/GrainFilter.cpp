#include "effects/stylize/GrainFilter.h"

#include <array>
#include <chrono>
#include <cmath>
#include <limits>
#include <mutex>
#include <random>

#include "effects/stylize/StylizeEffects.h"
#include "platform/image/AffineTransform.h"
#include "platform/image/Color.h"
#include "platform/image/FilterAttributes.h"
#include "platform/image/Vector.h"

namespace grainfilter {
namespace {

using Kind = GrainFilter::Kind;
using StylizeEffects::number;

std::function<double()> &clockSeam()
{
    static std::function<double()> clock;
    return clock;
}

struct StartTimes
{
    std::array<std::once_flag, 3> once;
    std::array<double, 3> seconds{std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN(),
                                  std::numeric_limits<double>::quiet_NaN()};
};

StartTimes &startTimes()
{
    static StartTimes times;
    return times;
}

// The four inputs every clocked class shares, and the grain's strength.
FilterInput vignetteIntensity(double value)
{
    FilterInput in = number("inputVignetteIntensity", "Vignette intensity", 0, 0, 0, 10, value);
    in.maximum = QVariant();
    return in;
}
FilterInput openEnded(const char *key, const char *display, double minimum, double sliderMaximum, double value)
{
    FilterInput in = number(key, display, minimum, 0, minimum, sliderMaximum, value);
    in.maximum = QVariant();
    return in;
}
FilterInput noise() { return number("inputNoise", "Noise", 0.1, 1, 0.1, 1, 0.2).identity(0.2); }
FilterInput intensity() { return number("inputIntensity", "Intensity", 0.1, 1, 0.1, 1, 1).identity(1); }

QList<FilterInput> inputsOf(Kind kind)
{
    switch (kind) {
    case Kind::FilmGrain:
        return {vignetteIntensity(0),
                openEnded("inputVignetteRadius", "Vignette radius", 0.1, 2, 1),
                openEnded("inputSpeed", "Speed", 0, 10, 5),
                noise(),
                openEnded("inputExposure", "Exposure", -2, 2, 0),
                number("inputSaturation", "Saturation", 0, 2, 0, 2, 1)};
    case Kind::NightVision:
        return {vignetteIntensity(2),
                openEnded("inputVignetteRadius", "Vignette radius", 0.1, 2, 1),
                openEnded("inputSpeed", "Speed", 0, 10, 5),
                noise(),
                intensity(),
                openEnded("inputExposure", "Exposure", -2, 2, 0)};
    case Kind::OldFilm:
        return {openEnded("inputSpeed", "Speed", 0, 10, 5), openEnded("inputStretch", "Stretch", 25, 125, 25), noise(),
                intensity()};
    case Kind::SoftNoise:
        return {noise()};
    }
    return {};
}

QVariant vec(double x, double y, double z, double w) { return QVariant::fromValue(Vector{x, y, z, w}); }

// The random image moved by (dx, dy) and, unless `bounds` is null, cropped to it.
Image movedRandom(double dx, double dy, const Rect *bounds)
{
    const Image random = StylizeEffects::run(QStringLiteral("CIRandomGenerator"), {}, Image());
    const Image moved = random.imageByApplyingTransform(AffineTransform::makeTranslation(dx, dy));
    return bounds ? moved.imageByCroppingToRect(*bounds) : moved;
}

// The grain: every colour channel takes the random green, the opacity a × the random alpha.
Image grainLayer(const Image &random, double a)
{
    const QVariant green = vec(0, 1, 0, 0);
    return StylizeEffects::run(QStringLiteral("CIColorMatrix"),
                               {{QStringLiteral("inputRVector"), green},
                                {QStringLiteral("inputGVector"), green},
                                {QStringLiteral("inputBVector"), green},
                                {QStringLiteral("inputBiasVector"), vec(0, 0, 0, 0)},
                                {QStringLiteral("inputAVector"), vec(0, 0, 0, a)}},
                               random);
}

double longerSide(const Image &input)
{
    const Rect e = input.extent();
    return std::max(e.width, e.height);
}

} // namespace
} // namespace grainfilter

const QList<GrainFilter::Member> &GrainFilter::members()
{
    static const QList<Member> table{
        {Kind::FilmGrain, "NoiseFilter", "Film Grain"},
        {Kind::NightVision, "NightVisionFilter", "Night Vision"},
        {Kind::OldFilm, "OldFilmFilter", "Old Film"},
        {Kind::SoftNoise, "SoftNoiseFilter", "Noise"},
    };
    return table;
}

void GrainFilter::registerGrains()
{
    for (const Member &m : members())
        StylizeEffects::registerClass(QString::fromLatin1(m.className), QString::fromLatin1(m.displayName),
                                      [m] { return std::make_unique<GrainFilter>(m); });
}

GrainFilter::GrainFilter(const Member &member)
    : StylizeFilter(QString::fromLatin1(member.className), QString::fromLatin1(member.displayName)), m_member(member)
{
    declareInputs(grainfilter::inputsOf(member.kind));
}

void GrainFilter::setWallClock(std::function<double()> clock)
{
    grainfilter::clockSeam() = std::move(clock);
}

double GrainFilter::wallClock()
{
    if (const auto &clock = grainfilter::clockSeam())
        return clock();
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

double GrainFilter::startTime(Kind kind)
{
    if (kind == Kind::SoftNoise)
        return std::numeric_limits<double>::quiet_NaN();
    return grainfilter::startTimes().seconds[size_t(kind)];
}

double GrainFilter::grainShift(double speed, double seconds, double longerSide)
{
    if (!(longerSide > 0))
        return 0; // an empty frame has no grain to slide
    const double travelled = double(float(speed)) * seconds * 500.0;
    return -std::fmod(travelled, longerSide);
}

double GrainFilter::clockedShift(const Image &input) const
{
    auto &times = grainfilter::startTimes();
    const auto index = size_t(m_member.kind);
    std::call_once(times.once[index], [&] { times.seconds[index] = wallClock(); });
    return grainShift(numberForKey(QStringLiteral("inputSpeed")), wallClock() - times.seconds[index],
                      grainfilter::longerSide(input));
}

Image GrainFilter::outputImage() const
{
    const Image input = imageForKey(kCIInputImageKey);
    if (input.isNull())
        return {};
    switch (m_member.kind) {
    case Kind::FilmGrain:
        return filmGrain(input);
    case Kind::NightVision:
        return nightVision(input);
    case Kind::OldFilm:
        return oldFilm(input);
    case Kind::SoftNoise:
        return softNoise(input);
    }
    return {};
}

Image GrainFilter::exposed(Image base, bool clamped) const
{
    // Any exposure but exactly 0, a value that is not a number included.
    const double exposure = numberForKey(QStringLiteral("inputExposure"));
    if (exposure == 0)
        return base;
    base = StylizeEffects::run(QStringLiteral("CIExposureAdjust"), {{QStringLiteral("inputEV"), exposure}}, base);
    return clamped ? StylizeEffects::run(QStringLiteral("CIColorClamp"), {}, base) : base;
}

Image GrainFilter::grainOver(const Image &base, const Image &input) const
{
    const Rect extent = input.extent();
    const double s = clockedShift(input);
    const Image grain = grainfilter::grainLayer(grainfilter::movedRandom(s, s, &extent),
                                                numberForKey(QStringLiteral("inputNoise")));
    return StylizeEffects::over(grain, base);
}

Image GrainFilter::vignetted(const Image &image) const
{
    const double intensity = numberForKey(QStringLiteral("inputVignetteIntensity"));
    if (!(intensity > 0))
        return image;
    return StylizeEffects::run(QStringLiteral("CIVignette"),
                               {{QStringLiteral("inputRadius"), numberForKey(QStringLiteral("inputVignetteRadius"))},
                                {QStringLiteral("inputIntensity"), intensity}},
                               image);
}

Image GrainFilter::filmGrain(const Image &input) const
{
    const Image base = exposed(StylizeEffects::run(QStringLiteral("CIColorControls"),
                                                   {{QStringLiteral("inputSaturation"),
                                                     numberForKey(QStringLiteral("inputSaturation"))}},
                                                   input),
                               true);
    // The overlay blend is used as it is made, not reset.
    return vignetted(StylizeEffects::composite(QStringLiteral("CIOverlayBlendMode"), grainOver(base, input), base, false));
}

Image GrainFilter::nightVision(const Image &input) const
{
    const Image base = exposed(
        StylizeEffects::run(QStringLiteral("CIColorControls"), {{QStringLiteral("inputSaturation"), 0.0}}, input), false);
    const Image green = StylizeEffects::run(
        QStringLiteral("CIColorMonochrome"),
        {{QStringLiteral("inputColor"), QVariant::fromValue(Color(0, 1, 0, 1))},
         {QStringLiteral("inputIntensity"), numberForKey(QStringLiteral("inputIntensity"))}},
        grainOver(base, input));
    return vignetted(StylizeEffects::composite(QStringLiteral("CIOverlayBlendMode"), green, base, false));
}

Image GrainFilter::oldFilm(const Image &input) const
{
    using StylizeEffects::run;
    const Rect extent = input.extent();
    const Image sepia = run(QStringLiteral("CISepiaTone"),
                            {{QStringLiteral("inputIntensity"), numberForKey(QStringLiteral("inputIntensity"))}}, input);
    const double s = clockedShift(input);
    const Image specks = grainfilter::movedRandom(s, s, &extent);
    // The scratches: the noise drawn out into vertical streaks that slide vertically, a
    // random pixel at (x, y) landing at (1.5 x, stretch × (y + s) + s).
    const AffineTransform t1 = AffineTransform::makeTranslation(s, s);
    const AffineTransform t2 = t1.translatedBy(-s, 0);
    const AffineTransform stretch = t2.scaledBy(1.5, numberForKey(QStringLiteral("inputStretch")));
    const Image scratchSource = grainfilter::movedRandom(0, 0, nullptr)
                                    .imageByApplyingTransform(t2)
                                    .imageByApplyingTransform(stretch);
    const Image speckled = StylizeEffects::over(
        grainfilter::grainLayer(specks, numberForKey(QStringLiteral("inputNoise"))), sepia);
    const Image scratches = run(QStringLiteral("CIColorMatrix"),
                                {{QStringLiteral("inputRVector"), grainfilter::vec(double(3.659f), 0, 0, 0)},
                                 {QStringLiteral("inputGVector"), grainfilter::vec(0, 0, 0, 0)},
                                 {QStringLiteral("inputBVector"), grainfilter::vec(0, 0, 0, 0)},
                                 {QStringLiteral("inputAVector"), grainfilter::vec(0, 0, 0, 0)},
                                 {QStringLiteral("inputBiasVector"), grainfilter::vec(0, 1, 1, 1)}},
                                scratchSource);
    const Image dark = run(QStringLiteral("CIMinimumComponent"), {}, scratches);
    return StylizeEffects::composite(QStringLiteral("CIMultiplyCompositing"), dark, speckled);
}

Image GrainFilter::softNoise(const Image &input) const
{
    const Rect extent = input.extent();
    // Two fresh 32-bit numbers place the grain anywhere within the frame's longer side.
    thread_local std::mt19937 random{std::random_device{}()};
    const float m = float(grainfilter::longerSide(input));
    const auto offset = [&] { return float(double(random()) * 0x1p-32 * 2.0 * double(m)) - m; };
    const float ox = offset(), oy = offset();
    const Image grain = grainfilter::grainLayer(grainfilter::movedRandom(ox, oy, &extent),
                                                double(float(numberForKey(QStringLiteral("inputNoise"))) / 2.0f));
    return StylizeEffects::over(grain.imageByCroppingToRect(extent), input);
}
