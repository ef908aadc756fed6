// Frame times of the 28 stylize, light and generator effects at 1920×1080 with their
// default values, as one table, and five of them beside the ffmpeg filter that does the
// same job: film grain against noise=alls=20:allf=t+u, the motion blur at the peak of its
// ramp (radius 20) against dblur=angle=0:radius=20, pixellate against pixelize=w=8:h=8,
// the Gaussian blur and the tilt-shift against gblur=sigma=10; and the vignette effect
// (VignetteEffectFilter, centred, at its defaults) against vignette at its defaults.
//
// Both sides run in processes of their own pinned to the same cores (default 0,1), with as
// many threads as cores, over the same four frames made here, looped. Ours: per frame a new
// image of a BGRA buffer through the effect, cropped to the frame as the chain does, and
// rendered to BGRA with no colour management. ffmpeg: the same frames as a raw BGRA file
// through its filter and back to BGRA, to -f null; its conversions count on its side.
//
// Usage: bench_stylize_effects [--cpus LIST] [--frames N] [--only NAME]
//   internal: bench_stylize_effects --child NAME --frames N [--peak]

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

int runChild(const QString &name, int frameCount, bool peak)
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
    return procbench::timeFrames(frameCount, renderFrame);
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
        return runChild(child, frames, args.contains(QStringLiteral("--peak")));

    const QString cpus = option(QStringLiteral("--cpus"), QStringLiteral("0,1"));
    const QString only = option(QStringLiteral("--only"), QString());
    const QString threads = QString::number(procbench::countCpus(cpus));
    auto ours = [&](const QString &name, bool peak) {
        QStringList childArgs{"--child", name, "--frames", QString::number(frames)};
        if (peak)
            childArgs << QStringLiteral("--peak");
        return procbench::measureChild(cpus, childArgs);
    };
    std::printf("1920x1080, cores %s, %d frames; load average %.1f\n", qPrintable(cpus), frames, loadAverage());
    std::printf("ms per frame (processor ms per frame, all threads); budget 33.3 ms (30 fps)\n");

    QTemporaryDir dir;
    const QString raw = dir.filePath(QStringLiteral("frames.bgra"));
    rawbench::writeRawClip(makeClip(), raw);
    const QString loops = QString::number((frames + kDistinctFrames - 1) / kDistinctFrames - 1);
    struct Compared
    {
        const char *effect;
        bool peak;
        const char *filter;
    };
    const Compared compared[] = {{"NoiseFilter", false, "noise=alls=20:allf=t+u"},
                                 {"MotionBlur", true, "dblur=angle=0:radius=20"},
                                 {"PixellateFilter", false, "pixelize=w=8:h=8"},
                                 {"GaussianBlurFilter", false, "gblur=sigma=10"},
                                 {"TiltShiftFilter", false, "gblur=sigma=10"},
                                 {"VignetteEffectFilter", false, "vignette"}};
    for (const Compared &c : compared) {
        if (!only.isEmpty() && only != QLatin1String(c.effect))
            continue;
        const QStringList ffmpegArgs{"-hide_banner", "-nostdin", "-benchmark", "-f", "rawvideo", "-pix_fmt", "bgra",
                                     "-s", "1920x1080", "-framerate", "25", "-stream_loop", loops, "-i", raw,
                                     "-threads", threads, "-filter_threads", threads, "-vf",
                                     QString::fromLatin1(c.filter) + QStringLiteral(",format=bgra"), "-frames:v",
                                     QString::number(frames), "-f", "null", "-"};
        const procbench::Measure theirs = procbench::measureFfmpeg(cpus, ffmpegArgs);
        const procbench::Measure mine = ours(QString::fromLatin1(c.effect), c.peak);
        if (!theirs.ok() || !mine.ok()) {
            std::printf("%-20s measurement failed\n", c.effect);
            continue;
        }
        std::printf("%-20s%s %7.2f (%6.2f)   ffmpeg %-24s %7.2f (%6.2f)   fps ratio %.2f\n", c.effect,
                    c.peak ? " peak" : "     ", mine.msPerFrame(), mine.cpuMsPerFrame(), c.filter, theirs.msPerFrame(),
                    theirs.cpuMsPerFrame(), mine.fps() / theirs.fps());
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
    return 0;
}
