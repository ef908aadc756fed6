// The audio units beside ffmpeg's filters on the same sound: 60 s of generated 48 kHz
// stereo float (noise and tones), ours rendered on one thread in 1024-frame slices from
// memory, ffmpeg reading the same samples raw with one thread to -f null.
//
// Pairs:
//   biquads     low shelf 80 Hz +6 dB -> band pass 1 kHz 600 cents
//               vs "lowshelf=f=80:g=6,bandpass=f=1000:width_type=o:w=0.5"
//   equaliser   ten bands 32 Hz .. 16 kHz, 0.5 octave, +6/-6 dB in turn
//               vs ten "equalizer=f=..:t=o:w=0.5:g=.."
//   time-pitch  +300 cents vs "rubberband=pitch=1.189", the stretcher's engine and options
//               set to ours on both sides (ffmpeg's filter shifts the pitch with the
//               library's own resampler, ours stretches and resamples apart)
// And the effect tap's whole chain (low shelf -> time-pitch -> reverb -> band pass), as a
// multiple of real time.
//
// Ratios are throughput, ours over ffmpeg's (above 1: ours is faster), by wall time and by
// processor time; ffmpeg's figures are its own -benchmark ones, which include reading the
// raw file. The whole run is pinned to the cores of --cpus (default 0,1); ffmpeg inherits
// them. Each pair's output is checked against ffmpeg's (its left channel, written by a run
// of its own): the filters by the signal-to-difference ratio, at least 20 dB; the
// time-pitch, whose two stretchers handle the noise each their own way, by the 1 kHz tone
// moved up 300 cents: on a second from the middle, ours within 3 dB of ffmpeg's there, and
// at least 20 dB above what is left at 1 kHz.
//
// Usage: bench_audio_units [--cpus LIST] [--seconds N]

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <numbers>
#include <vector>

#include "platform/audio/AudioUnit.h"
#include "platform/audio/NewTimePitchUnit.h"

#include "ProcessBench.h"

namespace {

constexpr double kRate = 48000;
constexpr uint32_t kSlice = 1024;
constexpr float kBands[] = {32, 64, 125, 250, 500, 1000, 2000, 4000, 8000, 16000};

struct Signal
{
    std::vector<float> left, right;
    size_t position = 0;

    static OSStatus pull(void *ref, AudioUnitRenderActionFlags *, const AudioTimeStamp *, uint32_t, uint32_t frames,
                         AudioBufferList *io)
    {
        auto *self = static_cast<Signal *>(ref);
        const std::vector<float> *sides[] = {&self->left, &self->right};
        for (uint32_t c = 0; c < 2; ++c) {
            auto *out = static_cast<float *>(io->mBuffers[c].mData);
            for (uint32_t i = 0; i < frames; ++i) {
                const size_t at = self->position + i;
                out[i] = at < sides[c]->size() ? (*sides[c])[at] : 0.0f;
            }
        }
        self->position += frames;
        return kAudioUnitNoErr;
    }
};

OSStatus pullFromUnit(void *ref, AudioUnitRenderActionFlags *flags, const AudioTimeStamp *stamp, uint32_t,
                      uint32_t frames, AudioBufferList *io)
{
    return AudioUnitRender(static_cast<AudioUnit>(ref), flags, stamp, 0, frames, io);
}

// Noise at -20 dBFS with three tones, the same every run.
Signal makeSignal(double seconds)
{
    const size_t frames = size_t(seconds * kRate);
    Signal s;
    s.left.resize(frames);
    s.right.resize(frames);
    uint32_t x = 2463534242u;
    const auto noise = [&x] {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        return float(x >> 8) / float(1 << 24) - 0.5f;
    };
    for (size_t i = 0; i < frames; ++i) {
        const double t = double(i) / kRate;
        const float tones = float(0.1 * std::sin(2 * std::numbers::pi * 110 * t)
                                  + 0.05 * std::sin(2 * std::numbers::pi * 1000 * t)
                                  + 0.02 * std::sin(2 * std::numbers::pi * 6000 * t));
        s.left[i] = 0.2f * noise() + tones;
        s.right[i] = 0.2f * noise() + tones;
    }
    return s;
}

bool writeInterleaved(const Signal &s, const QString &path)
{
    std::vector<float> interleaved(2 * s.left.size());
    for (size_t i = 0; i < s.left.size(); ++i) {
        interleaved[2 * i] = s.left[i];
        interleaved[2 * i + 1] = s.right[i];
    }
    QFile file(path);
    return file.open(QIODevice::WriteOnly)
        && file.write(reinterpret_cast<const char *>(interleaved.data()), qint64(interleaved.size() * 4))
               == qint64(interleaved.size() * 4);
}

struct Unit
{
    AudioUnit unit = nullptr;

    Unit(OSType type, OSType subType, AURenderCallbackStruct input,
         std::initializer_list<std::pair<AudioUnitParameterID, float>> parameters, uint32_t bands = 0)
    {
        const AudioComponentDescription d{type, subType, kAudioUnitManufacturer_Apple, 0, 0};
        AudioComponentInstanceNew(AudioComponentFindNext(nullptr, &d), &unit);
        const AudioStreamBasicDescription f = AudioStreamBasicDescription::floatNonInterleaved(kRate, 2);
        AudioUnitSetProperty(unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0, &f, sizeof f);
        AudioUnitSetProperty(unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, &f, sizeof f);
        AudioUnitSetProperty(unit, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0, &input,
                             sizeof input);
        AudioUnitSetProperty(unit, kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0, &kSlice,
                             sizeof kSlice);
        if (bands)
            AudioUnitSetProperty(unit, kAUNBandEQProperty_NumberOfBands, kAudioUnitScope_Global, 0, &bands,
                                 sizeof bands);
        for (const auto &[id, value] : parameters)
            AudioUnitSetParameter(unit, id, kAudioUnitScope_Global, 0, value, 0);
        if (AudioUnitInitialize(unit) != kAudioUnitNoErr)
            std::fprintf(stderr, "unit %08x does not initialise\n", subType);
    }
    ~Unit() { AudioComponentInstanceDispose(unit); }
    AURenderCallbackStruct asInput() const { return {pullFromUnit, unit}; }
};

double threadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + 1e-9 * double(ts.tv_nsec);
}

struct Timing
{
    double seconds = 0;
    double cpuSeconds = 0;
    bool ok() const { return seconds > 0; }
};

// Renders the whole signal through `last` (whose chain pulls from `signal`); the left
// channel goes to `kept` when given.
Timing renderAll(Signal &signal, AudioUnit last, std::vector<float> *kept = nullptr)
{
    std::vector<float> left(kSlice), right(kSlice);
    double checksum = 0;
    signal.position = 0;
    const size_t frames = signal.left.size();
    const double cpu0 = threadCpuSeconds();
    const auto start = procbench::Clock::now();
    for (size_t done = 0; done < frames; done += kSlice) {
        const uint32_t n = uint32_t(std::min<size_t>(kSlice, frames - done));
        AudioBufferList list;
        list.mNumberBuffers = 2;
        list.mBuffers[0] = {1, n * 4, left.data()};
        list.mBuffers[1] = {1, n * 4, right.data()};
        AudioUnitRenderActionFlags flags = 0;
        AudioTimeStamp stamp;
        stamp.mSampleTime = double(done);
        stamp.mFlags = kAudioTimeStampSampleTimeValid;
        if (AudioUnitRender(last, &flags, &stamp, 0, n, &list) != kAudioUnitNoErr)
            return {};
        checksum += left[0] + right[n - 1];
        if (kept)
            kept->insert(kept->end(), left.begin(), left.begin() + n);
    }
    const std::chrono::duration<double> wall = procbench::Clock::now() - start;
    if (!std::isfinite(checksum))
        return {};
    return {wall.count(), threadCpuSeconds() - cpu0};
}

Timing ffmpeg(const QString &input, const QString &graph)
{
    QProcess p;
    p.start(QStringLiteral("ffmpeg"),
            {QStringLiteral("-hide_banner"), QStringLiteral("-nostats"), QStringLiteral("-benchmark"),
             QStringLiteral("-threads"), QStringLiteral("1"), QStringLiteral("-filter_threads"), QStringLiteral("1"),
             QStringLiteral("-f"), QStringLiteral("f32le"), QStringLiteral("-ar"), QStringLiteral("48000"),
             QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-i"), input, QStringLiteral("-af"), graph,
             QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")});
    p.waitForFinished(-1);
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());
    if (p.exitCode() != 0) {
        std::fprintf(stderr, "ffmpeg failed: %s\n", qPrintable(err.right(2000)));
        return {};
    }
    return {procbench::valueOf(err, QStringLiteral("rtime")),
            procbench::valueOf(err, QStringLiteral("utime")) + procbench::valueOf(err, QStringLiteral("stime"))};
}

// ffmpeg's output of `graph` over `input`, its left channel.
std::vector<float> ffmpegLeft(const QString &input, const QString &graph)
{
    QProcess p;
    p.start(QStringLiteral("ffmpeg"),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("f32le"),
             QStringLiteral("-ar"), QStringLiteral("48000"), QStringLiteral("-ac"), QStringLiteral("2"),
             QStringLiteral("-i"), input, QStringLiteral("-af"), graph, QStringLiteral("-f"), QStringLiteral("f32le"),
             QStringLiteral("-")});
    p.waitForFinished(-1);
    const QByteArray bytes = p.readAllStandardOutput();
    std::vector<float> left(size_t(bytes.size()) / 8);
    for (size_t i = 0; i < left.size(); ++i)
        std::memcpy(&left[i], bytes.constData() + 8 * i, 4);
    return left;
}

// The ratio of the energy of `theirs` to that of the difference, in dB, over the samples both
// have; 0 when there are none.
double signalToDifference(const std::vector<float> &ours, const std::vector<float> &theirs)
{
    const size_t n = std::min(ours.size(), theirs.size());
    double signal = 0, difference = 0;
    for (size_t i = 0; i < n; ++i) {
        signal += double(theirs[i]) * theirs[i];
        difference += (double(ours[i]) - theirs[i]) * (double(ours[i]) - theirs[i]);
    }
    return n == 0 || signal == 0 ? 0 : difference == 0 ? 200 : 10 * std::log10(signal / difference);
}

// The level in dB of `hz` in a second of `samples` from the middle.
double toneLevel(const std::vector<float> &samples, double hz)
{
    const size_t n = size_t(kRate);
    return samples.size() < 2 * n ? -300 : procbench::toneLevel(samples.data() + samples.size() / 2, n, kRate, hz);
}

void report(const char *name, const Timing &ours, const Timing &theirs)
{
    if (!ours.ok() || !theirs.ok()) {
        std::printf("%-12s  failed\n", name);
        return;
    }
    std::printf("%-12s  ours %6.3f s (cpu %6.3f)  ffmpeg %6.3f s (cpu %6.3f)  ratio %5.2fx wall, %5.2fx cpu\n", name,
                ours.seconds, ours.cpuSeconds, theirs.seconds, theirs.cpuSeconds, theirs.seconds / ours.seconds,
                theirs.cpuSeconds / ours.cpuSeconds);
}

} // namespace

int main(int argc, char **argv)
{
    const QString cpus = procbench::rawOption(argc, argv, "--cpus", "0,1");
    if (!procbench::pinProcess(cpus))
        return 1;
    QCoreApplication app(argc, argv);
    const double seconds = std::max(1.0, procbench::rawOption(argc, argv, "--seconds", "60").toDouble());
    QTemporaryDir dir;
    const QString raw = dir.filePath(QStringLiteral("in.raw"));
    Signal signal = makeSignal(seconds);
    if (!dir.isValid() || !writeInterleaved(signal, raw)) {
        std::fprintf(stderr, "cannot write the raw input\n");
        return 1;
    }
    std::printf("%.0f s of 48 kHz stereo float in %u-frame slices, one thread, cores %s\n", seconds, kSlice,
                qPrintable(cpus));
    const AURenderCallbackStruct source{Signal::pull, &signal};

    {
        Unit shelf(kAudioUnitType_Effect, kAudioUnitSubType_LowShelfFilter, source,
                   {{kAULowShelfParam_CutoffFrequency, 80}, {kAULowShelfParam_Gain, 6}});
        Unit band(kAudioUnitType_Effect, kAudioUnitSubType_BandPassFilter, shelf.asInput(),
                  {{kBandpassParam_CenterFrequency, 1000}, {kBandpassParam_Bandwidth, 600}});
        const QString graph = QStringLiteral("lowshelf=f=80:g=6,bandpass=f=1000:width_type=o:w=0.5");
        std::vector<float> kept;
        report("biquads", renderAll(signal, band.unit, &kept), ffmpeg(raw, graph));
        procbench::check("  output against ffmpeg's, signal to difference in dB",
                         signalToDifference(kept, ffmpegLeft(raw, graph)), 20);
    }
    {
        Unit eq(kAudioUnitType_Effect, kAudioUnitSubType_NBandEQ, source, {}, 10);
        QStringList graph;
        for (uint32_t i = 0; i < 10; ++i) {
            const float gain = i % 2 ? -6.0f : 6.0f;
            AudioUnitSetParameter(eq.unit, kAUNBandEQParam_Frequency + i, kAudioUnitScope_Global, 0, kBands[i], 0);
            AudioUnitSetParameter(eq.unit, kAUNBandEQParam_Gain + i, kAudioUnitScope_Global, 0, gain, 0);
            graph << QStringLiteral("equalizer=f=%1:t=o:w=0.5:g=%2").arg(kBands[i]).arg(gain);
        }
        std::vector<float> kept;
        report("equaliser", renderAll(signal, eq.unit, &kept), ffmpeg(raw, graph.join(QLatin1Char(','))));
        procbench::check("  output against ffmpeg's, signal to difference in dB",
                         signalToDifference(kept, ffmpegLeft(raw, graph.join(QLatin1Char(',')))), 20);
    }
    {
        Unit pitch(kAudioUnitType_FormatConverter, kAudioUnitSubType_NewTimePitch, source,
                   {{kNewTimePitchParam_Pitch, 300}});
        // ffmpeg's filter ORs its option fields into the stretcher's flags; ours go in whole.
        const QString graph = QStringLiteral("rubberband=pitch=1.189:channels=%1").arg(NewTimePitchUnit::stretcherOptions());
        std::vector<float> kept;
        report("time-pitch", renderAll(signal, pitch.unit, &kept), ffmpeg(raw, graph));
        const double shifted = 1000 * std::exp2(300.0 / 1200);
        const double ours = toneLevel(kept, shifted), theirs = toneLevel(ffmpegLeft(raw, graph), shifted);
        procbench::check("  the 1 kHz tone at +300 cents against ffmpeg's, difference in dB", std::abs(ours - theirs), 3, true);
        procbench::check("  the 1 kHz tone at +300 cents above what is left at 1 kHz, dB", ours - toneLevel(kept, 1000), 20);
    }
    {
        Unit shelf(kAudioUnitType_Effect, kAudioUnitSubType_LowShelfFilter, source,
                   {{kAULowShelfParam_CutoffFrequency, 80}, {kAULowShelfParam_Gain, 6}});
        Unit pitch(kAudioUnitType_FormatConverter, kAudioUnitSubType_NewTimePitch, shelf.asInput(),
                   {{kNewTimePitchParam_Pitch, 300}});
        Unit reverb(kAudioUnitType_Effect, kAudioUnitSubType_MatrixReverb, pitch.asInput(),
                    {{kReverbParam_DryWetMix, 30}, {kReverbParam_SmallLargeMix, 50}});
        Unit band(kAudioUnitType_Effect, kAudioUnitSubType_BandPassFilter, reverb.asInput(),
                  {{kBandpassParam_CenterFrequency, 1000}, {kBandpassParam_Bandwidth, 2400}});
        const Timing chain = renderAll(signal, band.unit);
        if (chain.ok())
            std::printf("tap chain     ours %6.3f s (cpu %6.3f)  %5.1fx real time (%5.1fx by cpu)\n", chain.seconds,
                        chain.cpuSeconds, seconds / chain.seconds, seconds / chain.cpuSeconds);
        else
            std::printf("tap chain     failed\n");
    }
    return procbench::exitStatus();
}
