// Frame times of the 28 stylize, light and generator effects at 1920×1080 with their
// default values, as one table, and five of them beside the ffmpeg filter that does the
// same job: film grain against noise=alls=20:allf=t+u, the motion blur at the peak of its
// ramp (radius 20, across the frame: 90°) against dblur=angle=0:radius=20, pixellate against
// pixelize=w=8:h=8,
// the Gaussian blur and the tilt-shift against gblur=sigma=10; and the vignette effect
// (VignetteEffectFilter, centred, at its defaults) against vignette at its defaults.
//
// Both sides run in processes of their own pinned to the same cores (default 0,1), with as
// many threads as cores, over the same four frames made here, looped. Ours: per frame a new
// image of a BGRA buffer through the effect, cropped to the frame as the chain does, and
// rendered to BGRA with no colour management. ffmpeg: the same frames as a raw BGRA file
// through its filter and back to BGRA, to -f null; its conversions (to gbrap, inserted
// before each filter, and back) count on its side, as ours from BGRA and back do on ours.
// Each compared effect's first frame is then checked (see Against for against what).
//
// Usage: bench_stylize_effects [--cpus LIST] [--frames N] [--only NAME]
//   internal: bench_stylize_effects --child NAME --frames N [--peak] [--write PATH]

#include "ProcessBench.h"
#include "RawFrameBench.h"

#include "model/capabilities/PositionPad.h"
#include "effects/stylize/AnimatedPointFilter.h"
#include "effects/stylize/DepthOfFieldFilter.h"
#include "effects/stylize/SpotLight.h"
#include "effects/stylize/StylizeEffects.h"
#include "effects/stylize/TimeDrivenFilter.h"
#include "platform/image/BuiltinFilters.h"
#include "platform/image/RenderContext.h"

#include <QCoreApplication>
#include <QFile>
#include <QObject>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int kDistinctFrames = 4;

const char *const kEffects[] = {
    "Sunbeams",          "LenticularHalo",  "StarShine",         "DepthOfFieldFilter", "TiltShiftFilter",
    "SpotLight",         "LightFilter",     "MotionBlur",        "RGBShiftFilter",     "NoiseFilter",
    "NightVisionFilter", "OldFilmFilter",   "SoftNoiseFilter",   "PointillizeFilter",  "Kaleidoscope",
    "GloomFilter",       "BloomFilter",     "CrystallizeFilter", "OpTile",             "DotScreenFilter",
    "GaussianBlurFilter", "PixellateFilter", "LineScreenFilter", "XRays",              "PopArtFilter",
    "LineOverlay",       "GaussianGradient", "HVLineFilter",
};

// The pad of a placed effect, at the middle of the frame.
class CentredPad : public QObject, public PositionPad
{
public:
    QPointF mousePoint() const override { return {0.5, 0.5}; }
    void setMousePoint(QPointF) override {}
    void setNeedsDisplay() override {}
};

// The shared test picture moving right, one frame of four per step.
std::vector<PixelBufferRef> makeClip()
{
    const PixelBufferRef base = rawbench::makeFrame();
    std::vector<PixelBufferRef> clip;
    for (int i = 0; i < kDistinctFrames; ++i) {
        PixelBufferRef frame = PixelBuffer::create(rawbench::kWidth, rawbench::kHeight, kCVPixelFormatType_32BGRA);
        for (int y = 0; y < rawbench::kHeight; ++y) {
            auto *out = static_cast<uint8_t *>(frame->baseAddress()) + size_t(y) * frame->bytesPerRow();
            const auto *in = static_cast<const uint8_t *>(base->baseAddress()) + size_t(y) * base->bytesPerRow();
            for (int x = 0; x < rawbench::kWidth; ++x)
                std::memcpy(out + 4 * x, in + 4 * ((x + 29 * i) % rawbench::kWidth), 4);
        }
        clip.push_back(frame);
    }
    return clip;
}

// The effect at its defaults, given what the chain and its panel give it: the frame size and
// a centred pad to the placed effects, the full-size frame to the spot light, a time within
// the effect's range to the timed ones (the motion blur's peak with `peak`).
std::unique_ptr<Filter> prepared(const QString &name, bool peak, CentredPad &pad)
{
    registerStylizeEffects();
    std::unique_ptr<Filter> effect = Filter::filterWithName(name);
    if (!effect)
        return nullptr;
    effect->setDefaults();
    const Size frame{double(rawbench::kWidth), double(rawbench::kHeight)};
    if (auto *point = dynamic_cast<AnimatedPointFilter *>(effect.get())) {
        point->setMousePositionView(&pad);
        point->setDrawingSize(frame);
        point->setTimeScale(600);
        point->setAnimationStart(MediaTime::zero());
        point->setAnimationEnd(MediaTime::makeWithSeconds(10, 600));
        point->setCurrentTime(MediaTime::makeWithSeconds(1, 600));
    }
    if (auto *depth = dynamic_cast<DepthOfFieldFilter *>(effect.get())) {
        depth->setMousePositionView(&pad);
        depth->setDrawingSize(frame);
    }
    if (auto *spot = dynamic_cast<SpotLight *>(effect.get()))
        spot->setupInputForSize(frame);
    if (auto *timed = dynamic_cast<TimeDrivenFilter *>(effect.get()))
        timed->setCurrentTime(0.25);
    if (peak) {
        effect->setValue(QStringLiteral("inputTime"), 1.0);
        effect->setValue(QStringLiteral("inputRadius"), 20.0);
        // Across the frame, as dblur's angle 0 is: the effect's default of 0° is vertical.
        effect->setValue(QStringLiteral("inputAngle"), 90.0);
        dynamic_cast<TimeDrivenFilter &>(*effect).setCurrentTime(0.9999);
    }
    return effect;
}

// The vignette at its defaults keeps the middle of the frame and darkens its corners.
bool vignetteLooksRight(const PixelBufferRef &in, const PixelBufferRef &out)
{
    const auto at = [](const PixelBufferRef &b, int x, int y) {
        const auto *p = static_cast<const uint8_t *>(b->baseAddress()) + size_t(y) * b->bytesPerRow() + 4 * size_t(x);
        return int(p[0]) + int(p[1]) + int(p[2]);
    };
    const int mx = rawbench::kWidth / 2, my = rawbench::kHeight / 2;
    const int x = rawbench::kWidth - 1, y = rawbench::kHeight - 1;
    return std::abs(at(out, mx, my) - at(in, mx, my)) <= 3 && at(out, x, y) < at(in, x, y) * 3 / 4;
}

int runChild(const QString &name, int frameCount, bool peak, const QString &writePath)
{
    registerBuiltinFilters();
    CentredPad pad;
    std::unique_ptr<Filter> effect = prepared(name, peak, pad);
    if (!effect)
        return 1;
    const std::vector<PixelBufferRef> clip = makeClip();
    RenderContext context({{QStringLiteral("kCIContextWorkingColorSpace"), QVariant()}});
    PixelBufferRef out = PixelBuffer::create(rawbench::kWidth, rawbench::kHeight, kCVPixelFormatType_32BGRA);
    const Rect bounds(0, 0, rawbench::kWidth, rawbench::kHeight);
    const QVariantMap unmanaged{{QStringLiteral("kCIImageColorSpace"), QVariant()}};
    auto renderFrame = [&](int i) {
        const Image input = Image::imageWithPixelBuffer(clip[size_t(i) % clip.size()], unmanaged);
        effect->setValue(QStringLiteral("inputImage"), QVariant::fromValue(input));
        const Image output = effect->outputImage().imageByCroppingToRect(bounds);
        effect->setValue(QStringLiteral("inputImage"), QVariant());
        return context.render(output, *out, bounds, {});
    };
    if (name == QLatin1String("VignetteEffectFilter") && !(renderFrame(0) && vignetteLooksRight(clip[0], out))) {
        std::fprintf(stderr, "the vignette's pixels are not as expected\n");
        return 1;
    }
    if (const int failed = procbench::timeFrames(frameCount, renderFrame))
        return failed;
    // The first frame's output, for the comparison with the reference.
    return renderFrame(0) && rawbench::writePackedBgra(*out, writePath) ? 0 : 1;
}

// The standard deviation in levels of the difference of a frame from its input.
double spread(const QByteArray &out, const QByteArray &in)
{
    if (out.size() != in.size() || out.isEmpty())
        return -1;
    double sum = 0, sum2 = 0;
    qsizetype n = 0;
    for (qsizetype i = 0; i < out.size(); ++i)
        if (i % 4 != 3) {
            const double d = int(uint8_t(out[i])) - int(uint8_t(in[i]));
            sum += d, sum2 += d * d, ++n;
        }
    return std::sqrt(std::max(0.0, sum2 / double(n) - (sum / double(n)) * (sum / double(n))));
}

// What a compared effect's first frame is checked against, and how.
enum class Against {
    // ffmpeg's frame: mean difference in levels.
    Ffmpeg,
    // ffmpeg's pixelize with its grid moved onto ours (through the frame's middle, where the
    // pad puts it), on blue and red, below the first row of cells: ours takes a cell's colour
    // at its centre and pixelize the cell's mean, alike on the frame's ramps only.
    FfmpegCellsBlueRed,
    // The mean over ±20 columns computed here, away from the side edges: ours is that box
    // mean, where ffmpeg's dblur is a recursive Gaussian-like blur, 2.2 levels away on average.
    BoxMean,
    // The blurred bands (the top and bottom 100 rows) against ffmpeg's gblur, and the sharp
    // middle (rows 500 to 579) against the frame itself.
    BandsAndMiddle,
    // Grain is random and ours is film grain (grain laid over the frame, then overlaid on it),
    // not ffmpeg's uniform noise: no picture to compare with. Held to what grain must do:
    // change the pixels (a spread of the change of at least 5 levels; measured 22.5, ffmpeg's
    // 5.8) and keep the frame's level within `threshold` (measured +6.6 levels).
    Grain,
    // ffmpeg's vignette is another falloff (33 levels away on average); ours is held to its
    // own picture: the middle kept, the far corner darkened to under ¾ (measured ½).
    Golden,
};

struct Compared
{
    const char *effect;
    bool peak;
    const char *filter;
    Against against;
    // The largest mean difference in 8-bit levels, set from the measured one with a margin:
    // the box mean is ours exactly (measured 0); the cells differ by the bilinear read at a
    // cell's centre against the mean of its truncated ramp (0.53), the Gaussians by ffmpeg's
    // recursive approximation against our kernel (0.73 over the frame and the bands; the
    // sharp middle 0.64 from the frame, the band's edge just reaching it).
    double threshold;
};

// The mean change in levels from the input to a frame (colour samples only).
double meanChange(const QByteArray &out, const QByteArray &in)
{
    if (out.size() != in.size() || out.isEmpty())
        return 255;
    double sum = 0;
    for (qsizetype i = 0; i < out.size(); ++i)
        if (i % 4 != 3)
            sum += int(uint8_t(out[i])) - int(uint8_t(in[i]));
    return sum / (double(out.size()) * 0.75);
}

// The mean over ±`radius` columns of each pixel of a packed BGRA frame, the edges clamped.
QByteArray boxMean(const QByteArray &in, int radius)
{
    const int w = rawbench::kWidth, h = rawbench::kHeight;
    QByteArray out(in.size(), Qt::Uninitialized);
    for (int y = 0; y < h; ++y)
        for (int c = 0; c < 4; ++c) {
            const auto at = [&](int x) { return int(uint8_t(in[(qsizetype(y) * w + std::clamp(x, 0, w - 1)) * 4 + c])); };
            int sum = 0;
            for (int k = -radius; k <= radius; ++k)
                sum += at(k);
            for (int x = 0; x < w; ++x) {
                out[(qsizetype(y) * w + x) * 4 + c] = char(std::lround(double(sum) / (2 * radius + 1)));
                sum += at(x + radius + 1) - at(x - radius);
            }
        }
    return out;
}

// The rows `from` … `from + count − 1` of a packed BGRA frame, columns `left` … width − left − 1.
QByteArray rows(const QByteArray &frame, int from, int count, int left = 0)
{
    QByteArray out;
    const qsizetype row = qsizetype(rawbench::kWidth) * 4;
    for (int y = from; y < from + count; ++y)
        out += frame.mid(y * row + left * 4, row - 8 * left);
    return out;
}

// Checks one compared effect's first frame (`ours`), given ffmpeg's (`theirs`) and the input.
void compare(const Compared &c, const QByteArray &ours, const QByteArray &theirs, const QByteArray &input)
{
    const int h = rawbench::kHeight;
    switch (c.against) {
    case Against::Ffmpeg:
        procbench::check("  first frame against ffmpeg's, mean difference in levels", procbench::meanBgraDifference(ours, theirs),
                         c.threshold, true);
        break;
    case Against::FfmpegCellsBlueRed:
        procbench::check("  first frame against ffmpeg's cells, blue and red, mean difference in levels",
                         procbench::blueRedDifference(rows(ours, 8, h - 8), rows(theirs, 8, h - 8)), c.threshold, true);
        break;
    case Against::BoxMean:
        procbench::check("  first frame against the box mean, mean difference in levels",
                         procbench::meanBgraDifference(rows(ours, 0, h, 24), rows(boxMean(input, 20), 0, h, 24)), c.threshold,
                         true);
        break;
    case Against::BandsAndMiddle:
        procbench::check("  blurred bands against ffmpeg's, mean difference in levels",
                         procbench::meanBgraDifference(rows(ours, 0, 100) + rows(ours, h - 100, 100),
                                                       rows(theirs, 0, 100) + rows(theirs, h - 100, 100)),
                         c.threshold, true);
        procbench::check("  sharp middle against the frame, mean difference in levels",
                         procbench::meanBgraDifference(rows(ours, 500, 80), rows(input, 500, 80)), c.threshold, true);
        break;
    case Against::Grain:
        std::printf("  mean change: ours %.2f, ffmpeg's %.2f levels\n", meanChange(ours, input), meanChange(theirs, input));
        procbench::check("  first frame's mean change from the input, levels", std::abs(meanChange(ours, input)), c.threshold,
                         true);
        procbench::check("  first frame's spread of the change from the input, levels", spread(ours, input), 5);
        break;
    case Against::Golden: {
        const auto level = [](const QByteArray &frame, int x, int y) {
            const qsizetype i = (qsizetype(y) * rawbench::kWidth + x) * 4;
            return frame.size() > i + 2 ? int(uint8_t(frame[i])) + int(uint8_t(frame[i + 1])) + int(uint8_t(frame[i + 2])) : -1;
        };
        const int mx = rawbench::kWidth / 2, my = h / 2, cx = rawbench::kWidth - 1, cy = h - 1;
        procbench::check("  middle's change from the frame, levels (three channels)",
                         std::abs(level(ours, mx, my) - level(input, mx, my)), 3, true);
        procbench::check("  corner's share of the frame's", double(level(ours, cx, cy)) / std::max(1, level(input, cx, cy)),
                         0.75, true);
        break;
    }
    }
}

double loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 0).toDouble()
                                          : -1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    auto option = [&](const QString &key, const QString &fallback) { return procbench::option(args, key, fallback); };
    const int frames = std::max(kDistinctFrames, option(QStringLiteral("--frames"), QStringLiteral("40")).toInt());
    const QString child = option(QStringLiteral("--child"), QString());
    if (!child.isEmpty())
        return runChild(child, frames, args.contains(QStringLiteral("--peak")), option(QStringLiteral("--write"), QString()));

    const QString cpus = option(QStringLiteral("--cpus"), QStringLiteral("0,1"));
    const QString only = option(QStringLiteral("--only"), QString());
    const QString threads = QString::number(procbench::countCpus(cpus));
    auto ours = [&](const QString &name, bool peak, const QString &writePath = QString()) {
        QStringList childArgs{"--child", name, "--frames", QString::number(frames)};
        if (peak)
            childArgs << QStringLiteral("--peak");
        if (!writePath.isEmpty())
            childArgs << QStringLiteral("--write") << writePath;
        return procbench::measureChild(cpus, childArgs);
    };
    std::printf("1920x1080, cores %s, %d frames; load average %.1f\n", qPrintable(cpus), frames, loadAverage());
    std::printf("ms per frame (processor ms per frame, all threads); budget 33.3 ms (30 fps)\n");

    QTemporaryDir dir;
    const QString raw = dir.filePath(QStringLiteral("frames.bgra"));
    rawbench::writeRawClip(makeClip(), raw);
    const QString loops = QString::number((frames + kDistinctFrames - 1) / kDistinctFrames - 1);
    const Compared compared[] = {
        {"NoiseFilter", false, "noise=alls=20:allf=t+u", Against::Grain, 9.0},
        {"MotionBlur", true, "dblur=angle=0:radius=20", Against::BoxMean, 0.5},
        {"PixellateFilter", false, "pixelize=w=8:h=8", Against::FfmpegCellsBlueRed, 1.5},
        {"GaussianBlurFilter", false, "gblur=sigma=10", Against::Ffmpeg, 1.5},
        {"TiltShiftFilter", false, "gblur=sigma=10", Against::BandsAndMiddle, 1.5},
        {"VignetteEffectFilter", false, "vignette", Against::Golden, 0}};
    for (const Compared &c : compared) {
        if (!only.isEmpty() && only != QLatin1String(c.effect))
            continue;
        const QStringList ffmpegArgs{"-hide_banner", "-nostdin", "-benchmark", "-f", "rawvideo", "-pix_fmt", "bgra",
                                     "-s", "1920x1080", "-framerate", "25", "-stream_loop", loops, "-i", raw,
                                     "-threads", threads, "-filter_threads", threads, "-vf",
                                     QString::fromLatin1(c.filter) + QStringLiteral(",format=bgra"), "-frames:v",
                                     QString::number(frames), "-f", "null", "-"};
        const procbench::Measure theirs = procbench::measureFfmpeg(cpus, ffmpegArgs);
        const QString written = dir.filePath(QStringLiteral("ours.bgra"));
        const procbench::Measure mine = ours(QString::fromLatin1(c.effect), c.peak, written);
        if (!theirs.ok() || !mine.ok()) {
            std::printf("%-20s measurement failed\n", c.effect);
            procbench::check("  the measurement ran", 0, 1);
            continue;
        }
        std::printf("%-20s%s %7.2f (%6.2f)   ffmpeg %-24s %7.2f (%6.2f)   fps ratio %.2f\n", c.effect,
                    c.peak ? " peak" : "     ", mine.msPerFrame(), mine.cpuMsPerFrame(), c.filter, theirs.msPerFrame(),
                    theirs.cpuMsPerFrame(), mine.fps() / theirs.fps());
        const QByteArray reference = procbench::ffmpegOutput(
            {"-f", "rawvideo", "-pix_fmt", "bgra", "-s", "1920x1080", "-i", raw, "-threads", threads, "-vf",
             (c.against == Against::FfmpegCellsBlueRed
                  ? QStringLiteral("pad=1920:1084:0:4,%1,crop=1920:1080:0:4").arg(QString::fromLatin1(c.filter))
                  : QString::fromLatin1(c.filter))
                 + QStringLiteral(",format=bgra"),
             "-frames:v", "1", "-f", "rawvideo", "-"});
        compare(c, procbench::contents(written), reference, rawbench::packedBgra(*makeClip().front()));
    }

    for (const char *name : kEffects) {
        if (!only.isEmpty() && only != QLatin1String(name))
            continue;
        const procbench::Measure m = ours(QString::fromLatin1(name), false);
        if (!m.ok()) {
            std::printf("%-20s measurement failed\n", name);
            continue;
        }
        std::printf("%-20s      %7.2f (%6.2f)%s\n", name, m.msPerFrame(), m.cpuMsPerFrame(),
                    m.msPerFrame() > 1000.0 / 30 ? "   over 1/30 s" : "");
    }
    std::printf("load average at the end %.1f\n", loadAverage());
    return procbench::exitStatus();
}
