#include "effects/stylize/GrainFilter.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <random>
#include <vector>

#include "effects/stylize/StylizeEffects.h"
#include "platform/image/AffineTransform.h"
#include "platform/image/Color.h"
#include "platform/image/ColorKernel.h"
#include "platform/image/FilterAttributes.h"
#include "platform/image/ImageNeighbourhood.h"
#include "platform/image/KernelMath.h"
#include "platform/image/PixelRect.h"
#include "platform/image/RandomImage.h"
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

// The film grain's grain layer, its source-over onto the base and the overlay of that onto
// the base again, in one colour kernel. Composed of built-ins (the random image slid by a
// resampling, cropped, recoloured by a matrix, laid over the base, and an overlay blend
// reading the base a second time) the grain would render the frame twice and go through
// five intermediate pictures; here the base is read once and the colour steps run in the
// chain's pieces with it. Every value takes the built-ins' operations in their order, so the
// pixels are the same.
constexpr int kGrainPiece = 256;

// Where the grain's resampling reads along a row: pixel x's centre moved back by the slide,
// (x + 0.5) + tx, placed as bilinearPlace places it (its inverse transform gives exactly that
// position, its other terms being zero). Out of range placements are refused by the caller.
OMBREL_VECTOR_CLONES void placeGrainColumns(int x, int n, double tx, int *__restrict column, float *__restrict weight)
{
    for (int i = 0; i < n; ++i) {
        const double f = (double(x + i) + 0.5 + tx) - 0.5, fl = std::floor(f);
        column[i] = int(std::clamp(fl, -2e9, 2e9));
        weight[i] = float(f - fl);
    }
}

// One plane of the grain: the random rows below and above mixed at each pixel's place, as
// the resampling mixes them. `Even` columns read pixels i and i + 1 with one weight.
OMBREL_VECTOR_CLONES void mixGrainEven(float *__restrict out, const float *__restrict below,
                                       const float *__restrict above, float tx, float ty, int n)
{
    for (int i = 0; i < n; ++i) {
        const float bottom = below[i] + (below[i + 1] - below[i]) * tx;
        const float top = above[i] + (above[i + 1] - above[i]) * tx;
        out[i] = bottom + (top - bottom) * ty;
    }
}

void mixGrainUneven(float *__restrict out, const float *__restrict below, const float *__restrict above,
                    const int *__restrict column, const float *__restrict tx, float ty, int n)
{
    for (int i = 0; i < n; ++i) {
        const int c = column[i];
        const float bottom = below[c] + (below[c + 1] - below[c]) * tx[i];
        const float top = above[c] + (above[c + 1] - above[c]) * tx[i];
        out[i] = bottom + (top - bottom) * ty;
    }
}

// Premultiplied base pixels in, the grain's result out. The grain pixel is the random
// (green, alpha) as a premultiplied colour made straight, its green copied to red and blue,
// its alpha scaled by `strength` and clamped, and premultiplied again; it goes over the
// base, and that is overlaid on the base. Eight pixels at a time, every value computed and
// the wanted one chosen: a compiler that must keep floating-point exceptions leaves a loop
// with choices of products unvectorised.
typedef float GrainVector __attribute__((vector_size(32)));
typedef int GrainLanes __attribute__((vector_size(32)));
// The same vector read from or written to memory of any float's alignment, in one move.
typedef float GrainVectorAt __attribute__((vector_size(32), aligned(4), may_alias));

// Eight pixels: interleaved at `in` (premultiplied RGBA), results interleaved to `out`, which
// may be `in` (all eight are read first). The pixels are turned into planes and back by
// shuffles in registers. Inlined into the row's loop, so it is built for each of the row's
// instruction sets and its vectors stay in registers.
__attribute__((always_inline)) inline void grainOverlayEight(const float *in, float *out,
                                                              const float *__restrict green,
                                                              const float *__restrict alpha, float strength)
{
    const GrainLanes evens = {0, 4, 8, 12, 1, 5, 9, 13}, odds = {2, 6, 10, 14, 3, 7, 11, 15};
    const GrainLanes low = {0, 1, 2, 3, 8, 9, 10, 11}, high = {4, 5, 6, 7, 12, 13, 14, 15};
    const GrainVectorAt *at = reinterpret_cast<const GrainVectorAt *>(in);
    const GrainVector v0 = at[0], v1 = at[1], v2 = at[2], v3 = at[3];
    // r0 r1 r2 r3 g0 g1 g2 g3, b0 … a3, and the same for pixels 4 to 7.
    const GrainVector rg0 = __builtin_shuffle(v0, v1, evens), ba0 = __builtin_shuffle(v0, v1, odds);
    const GrainVector rg1 = __builtin_shuffle(v2, v3, evens), ba1 = __builtin_shuffle(v2, v3, odds);
    GrainVector bc[3] = {__builtin_shuffle(rg0, rg1, low), __builtin_shuffle(rg0, rg1, high),
                         __builtin_shuffle(ba0, ba1, low)};
    const GrainVector ba = __builtin_shuffle(ba0, ba1, high);
    const GrainVector g = *reinterpret_cast<const GrainVectorAt *>(green);
    const GrainVector a = *reinterpret_cast<const GrainVectorAt *>(alpha);
    const GrainVector zero = {0, 0, 0, 0, 0, 0, 0, 0}, one = zero + 1.0f, two = zero + 2.0f;
    const GrainVector safe = a > zero ? a : one;
    const GrainVector inverse = one / safe;
    const GrainVector straight = g * (a > zero ? inverse : zero);
    const GrainVector scaled = strength * a;
    const GrainVector capped = scaled < one ? scaled : one;
    const GrainVector grainAlpha = capped < zero ? zero : capped;
    const GrainVector product = straight * grainAlpha;
    const GrainVector grain = grainAlpha > zero ? product : zero;
    const GrainVector sa = grainAlpha + ba * (one - grainAlpha);
    GrainVector o[3];
    for (int k = 0; k < 3; ++k) {
        const GrainVector sc = grain + bc[k] * (one - grainAlpha);
        const GrainVector dark = two * sc * bc[k], light = sa * ba - two * (ba - bc[k]) * (sa - sc);
        o[k] = (two * bc[k] <= ba ? dark : light) + sc * (one - ba) + bc[k] * (one - sa);
    }
    const GrainVector oa = sa + ba - sa * ba;
    const GrainVector rgLow = __builtin_shuffle(o[0], o[1], low), rgHigh = __builtin_shuffle(o[0], o[1], high);
    const GrainVector baLow = __builtin_shuffle(o[2], oa, low), baHigh = __builtin_shuffle(o[2], oa, high);
    GrainVectorAt *to = reinterpret_cast<GrainVectorAt *>(out);
    to[0] = __builtin_shuffle(rgLow, baLow, evens);
    to[1] = __builtin_shuffle(rgLow, baLow, odds);
    to[2] = __builtin_shuffle(rgHigh, baHigh, evens);
    to[3] = __builtin_shuffle(rgHigh, baHigh, odds);
}

// n pixels, eight at a time (the last few through a padded copy), in place when `out` is
// `base`. `green` and `alpha` hold n floats rounded up to eight.
OMBREL_VECTOR_CLONES void grainOverlayRow(const float *base, float *out, const float *__restrict green,
                                          const float *__restrict alpha, float strength, int n)
{
    int i = 0;
    for (; i + 8 <= n; i += 8)
        grainOverlayEight(base + 4 * i, out + 4 * i, green + i, alpha + i, strength);
    if (i == n)
        return;
    float in[32] = {}, result[32];
    std::copy(base + 4 * i, base + 4 * n, in);
    grainOverlayEight(in, result, green + i, alpha + i, strength);
    std::copy(result, result + 4 * (n - i), out + 4 * i);
}

// The placement of the grain's columns, made once per image when the frame is of a sane
// width (else per piece).
struct GrainColumns
{
    PixelRect inside; // the pixels with grain: centres within the frame
    double tx = 0;
    std::vector<int> column;
    std::vector<float> weight;
    bool even = false; // consecutive columns, one weight
};

// The random rows a piece of a row reads, green and alpha below and above. Consecutive rows
// of a strip read the row above the last one's below, so each thread keeps the rows it
// made last for each piece of a row, and a row's random values are hashed once.
struct GrainRows
{
    int first = 0, count = 0, row = 0;
    bool valid = false;
    std::vector<float> green, alpha; // the row `row`
};

const GrainRows &randomRowsFor(int slot, int first, int count, int row)
{
    thread_local std::vector<GrainRows> kept(64);
    GrainRows &entry = kept[size_t(slot) & 63];
    if (!(entry.valid && entry.first == first && entry.count == count && entry.row == row)) {
        entry.green.resize(size_t(count));
        entry.alpha.resize(size_t(count));
        randomimage::greenAndAlphaRow(entry.green.data(), entry.alpha.data(), first, count, row);
        entry.first = first, entry.count = count, entry.row = row, entry.valid = true;
    }
    return entry;
}

// Pixels x … x + n − 1 (n ≤ kGrainPiece) of row y, all inside: the grain's green and alpha,
// the random image read bilinearly at each pixel's centre moved back by the slide. False
// when the slide puts the samples out of reach (no grain there).
bool sampleGrain(const GrainColumns &columns, const AffineTransform &inverse, int x, int y, int n, float *green,
                 float *alpha)
{
    int ownColumn[kGrainPiece];
    float ownWeight[kGrainPiece];
    const int *column = ownColumn;
    const float *weight = ownWeight;
    bool even = false;
    if (!columns.column.empty()) {
        column = columns.column.data() + (x - columns.inside.x);
        weight = columns.weight.data() + (x - columns.inside.x);
        even = columns.even;
    } else {
        placeGrainColumns(x, n, columns.tx, ownColumn, ownWeight);
    }
    int row;
    float ty;
    if (!bilinearPlace(inverse.apply(Point{x + 0.5, y + 0.5}).y, row, ty))
        return false;
    const int first = column[0], last = column[n - 1];
    if (!(first > -1e9 && last < 1e9) || last - first > 4 * kGrainPiece)
        return false;
    const int count = last - first + 2;
    // Each piece of a row keeps two random rows, in slots by its position and the rows'
    // parity: the next row's below is this row's above.
    const int slot = 2 * ((x - columns.inside.x) / kGrainPiece);
    const GrainRows &above = randomRowsFor(slot + ((row + 1) & 1), first, count, row + 1);
    const GrainRows &below = randomRowsFor(slot + (row & 1), first, count, row);
    if (even) {
        mixGrainEven(green, below.green.data(), above.green.data(), weight[0], ty, n);
        mixGrainEven(alpha, below.alpha.data(), above.alpha.data(), weight[0], ty, n);
        return true;
    }
    int offset[kGrainPiece];
    for (int i = 0; i < n; ++i)
        offset[i] = column[i] - first;
    mixGrainUneven(green, below.green.data(), above.green.data(), offset, weight, ty, n);
    mixGrainUneven(alpha, below.alpha.data(), above.alpha.data(), offset, weight, ty, n);
    return true;
}

// `base` with the grain slid by `shift` along each axis, of opacity `strength`, cropped to
// `extent`, laid over it and overlaid on it.
Image grainOverlay(const Image &base, double shift, double strength, const Rect &extent)
{
    const AffineTransform inverse = AffineTransform::makeTranslation(shift, shift).inverted();
    auto columns = std::make_shared<GrainColumns>();
    columns->inside = PixelRect::centresIn(extent);
    columns->tx = inverse.tx;
    if (!columns->inside.isEmpty() && columns->inside.w <= (1 << 16)) {
        const int w = columns->inside.w;
        columns->column.resize(size_t(w));
        columns->weight.resize(size_t(w));
        placeGrainColumns(columns->inside.x, w, inverse.tx, columns->column.data(), columns->weight.data());
        columns->even = true;
        for (int i = 1; i < w && columns->even; ++i)
            columns->even = columns->column[size_t(i)] == columns->column[0] + i && columns->weight[size_t(i)] == columns->weight[0];
    }
    const float a = float(strength);
    const auto kernel = ColorKernel::create(QStringLiteral("FilmGrain"), [columns, inverse, a](const KernelSpan &s) {
        const PixelRect &inside = columns->inside;
        const bool rowInside = s.y >= inside.y && s.y < inside.maxY();
        alignas(64) float green[kGrainPiece], alpha[kGrainPiece];
        for (int i0 = 0; i0 < s.count; i0 += kGrainPiece) {
            const int n = std::min(kGrainPiece, s.count - i0), x = s.x + i0;
            // Up to the next eight: the step reads whole groups of eight.
            std::fill_n(green, (n + 7) / 8 * 8, 0.0f);
            std::fill_n(alpha, (n + 7) / 8 * 8, 0.0f);
            // Only the pixels whose centres lie in the frame get grain.
            const int from = std::clamp(inside.x - x, 0, n), to = std::clamp(inside.maxX() - x, 0, n);
            if (rowInside && to > from)
                sampleGrain(*columns, inverse, x + from, s.y, to - from, green + from, alpha + from);
            grainOverlayRow(s.inputs[0] + ptrdiff_t(i0) * 4, s.out + ptrdiff_t(i0) * 4, green, alpha, a, n);
        }
    });
    return kernel->applyWithExtent(base.extent(), {base});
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
    // The grain over the base, overlaid on the base, in one step.
    return vignetted(grainfilter::grainOverlay(base, clockedShift(input), numberForKey(QStringLiteral("inputNoise")),
                                               input.extent()));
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
