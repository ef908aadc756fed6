#pragma once

// What the side-by-side benchmarks that run each measurement in its own process share: the
// figures of one run, our child's report of them on stdout, and ffmpeg's own -benchmark
// figures, both sides pinned to the same cores with taskset.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QList>
#include <QProcess>
#include <QRegularExpression>
#include <QRegularExpressionMatch>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>

namespace procbench {

using Clock = std::chrono::steady_clock;

struct Measure
{
    double frames = 0;
    double seconds = 0;
    double cpuSeconds = 0;
    // The peak resident memory, where the side reports it (ffmpeg's -benchmark does).
    double peakMiB = 0;
    bool ok() const { return frames > 0 && seconds > 0; }
    double fps() const { return frames / seconds; }
    double msPerFrame() const { return 1000.0 * seconds / frames; }
    double cpuMsPerFrame() const { return 1000.0 * cpuSeconds / frames; }
};

// User and system time of this process, all threads.
inline double ownCpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

// The machine's load average over 1, 5 and 15 minutes, as /proc/loadavg gives it.
inline QString loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(f.readAll()).section(QLatin1Char(' '), 0, 2);
}

// The resident memory of this process now.
inline double residentMiB()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

// The peak resident memory of this process so far (VmHWM), in MiB.
inline double peakResidentMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

// Touches `mib` of fresh memory and gives it back, just before a timed process starts. A
// virtual machine hands memory freed a few seconds ago back to its host, and the next process
// to touch it pays for it again: a 2160p export started after a pause spent 2 to 4 s of its
// processor time in the kernel clearing such pages, one started right after another 0.6 to
// 1.1 s. Touched here first, outside the timing, every run starts on memory the host still
// holds, whichever side of a comparison it is and whatever ran before it. The touching is
// done by a forked process: a process's peak memory passes to the processes it starts, and
// the timed ones report theirs.
inline void touchFreshMemory(double mib)
{
    const size_t bytes = size_t(std::clamp(mib, 0.0, 8192.0)) << 20;
    const pid_t pid = fork();
    if (pid == 0) {
        void *p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p != MAP_FAILED) {
            // Encoders ask for huge pages; freed whole, these come back as such.
            madvise(p, bytes, MADV_HUGEPAGE);
            auto *bytesAt = static_cast<volatile char *>(p);
            for (size_t i = 0; i < bytes; i += 4096)
                bytesAt[i] = 1;
        }
        _exit(0);
    }
    if (pid > 0)
        waitpid(pid, nullptr, 0);
}

// Runs the main thread's event loop until `done`, as the window's would: asleep between
// events (the player's and the window's hand-overs wake it), so that it does not take a
// pinned core away from decoding. A timer of `wakeMs` bounds the time between two looks.
inline bool spinUntil(const std::function<bool()> &done, int timeoutMs, int wakeMs = 1)
{
    QElapsedTimer timer;
    timer.start();
    QTimer wake;
    wake.setTimerType(Qt::PreciseTimer);
    wake.start(wakeMs);
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// The longest the main thread's event loop has gone without answering since restart(): the
// longest gap between two ticks of a timer of 10 ms, which is what a click would wait at most.
// Beside it, the part of each gap the thread stood ready to run while its cores ran other
// work (the kernel's run-queue time of the thread, /proc/thread-self/schedstat): on a machine
// whose other programs share the pinned cores that part is theirs, and the gap less it is the
// wait the program itself made (its own work, and its waits on locks or on other threads).
class LongestWait
{
public:
    LongestWait()
    {
        m_clock.start();
        m_ticks.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_ticks, &QTimer::timeout, [this] {
            const qint64 now = m_clock.elapsed();
            const qint64 queued = runQueueMilliseconds();
            const qint64 gap = now - m_last, ready = std::min(gap, queued - m_lastQueued);
            if (gap > m_longest) {
                m_longest = gap;
                m_readyInLongest = ready;
            }
            m_longestOwn = std::max(m_longestOwn, gap - ready);
            m_last = now;
            m_lastQueued = queued;
        });
        m_ticks.start(10);
        m_lastQueued = runQueueMilliseconds();
    }
    void restart()
    {
        m_last = m_clock.elapsed();
        m_lastQueued = runQueueMilliseconds();
        m_longest = m_readyInLongest = m_longestOwn = 0;
    }
    qint64 milliseconds() const { return m_longest; }
    // Of the longest gap, the time the thread stood ready without a core.
    qint64 readyMilliseconds() const { return m_readyInLongest; }
    // The longest gap less the time the thread stood ready in it: the program's own wait.
    qint64 ownMilliseconds() const { return m_longestOwn; }

private:
    // The calling thread's time in the run queue so far (0 where the kernel does not say).
    static qint64 runQueueMilliseconds()
    {
        FILE *f = std::fopen("/proc/thread-self/schedstat", "r");
        if (!f)
            return 0;
        unsigned long long running = 0, waiting = 0;
        const int read = std::fscanf(f, "%llu %llu", &running, &waiting);
        std::fclose(f);
        return read == 2 ? qint64(waiting / 1000000ULL) : 0;
    }
    QElapsedTimer m_clock;
    QTimer m_ticks;
    qint64 m_last = 0, m_longest = 0, m_lastQueued = 0, m_readyInLongest = 0, m_longestOwn = 0;
};

// How many cores a taskset list ("0,1", "0-3,6") names.
inline int countCpus(const QString &list)
{
    int n = 0;
    for (const QString &part : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList ends = part.split(QLatin1Char('-'));
        n += ends.size() == 2 ? ends[1].toInt() - ends[0].toInt() + 1 : 1;
    }
    return n;
}

// Pins this process, and every thread and child it starts from here on, to the cores of a
// taskset list: for the benches that measure in their own process. Call it first, before any
// thread exists (the image engine's and the codecs' thread counts follow the cores allowed).
inline bool pinProcess(const QString &list)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    for (const QString &part : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList ends = part.split(QLatin1Char('-'));
        const int first = ends[0].toInt(), last = ends.size() == 2 ? ends[1].toInt() : first;
        for (int cpu = first; cpu <= last && cpu < CPU_SETSIZE; ++cpu)
            if (cpu >= 0)
                CPU_SET(cpu, &set);
    }
    if (CPU_COUNT(&set) == 0 || sched_setaffinity(0, sizeof set, &set) != 0) {
        std::fprintf(stderr, "cannot pin to cores %s\n", qPrintable(list));
        return false;
    }
    return true;
}

// The value after `key` in a program's raw arguments, else `fallback`: for what is needed
// before the application object exists.
inline QString rawOption(int argc, char **argv, const char *key, const char *fallback)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], key) == 0)
            return QString::fromLocal8Bit(argv[i + 1]);
    return QString::fromLatin1(fallback);
}

// The filters of an ffmpeg graph ("a=1,b,c=2") that this ffmpeg runs on one thread however
// many it is given (no slice threading in `ffmpeg -filters`), comma-separated; empty when all
// of them use the threads.
inline QString singleThreadedFilters(const QString &graph)
{
    static const QStringList sliceThreaded = [] {
        QProcess p;
        p.start(QStringLiteral("ffmpeg"), {QStringLiteral("-hide_banner"), QStringLiteral("-filters")});
        p.waitForFinished(-1);
        QStringList names;
        const QRegularExpression row(QStringLiteral("^\\s*[T.]S[C.]\\s+(\\S+)"));
        for (const QString &line : QString::fromLocal8Bit(p.readAllStandardOutput()).split(QLatin1Char('\n'))) {
            const QRegularExpressionMatch m = row.match(line);
            if (m.hasMatch())
                names << m.captured(1);
        }
        return names;
    }();
    QStringList single;
    for (const QString &filter : graph.split(QRegularExpression(QStringLiteral("[,;]")), Qt::SkipEmptyParts)) {
        const QString name = filter.section(QLatin1Char('='), 0, 0).remove(QRegularExpression(QStringLiteral("\\[[^]]*\\]"))).trimmed();
        if (!name.isEmpty() && name != QLatin1String("format") && name != QLatin1String("null")
            && !sliceThreaded.contains(name) && !single.contains(name))
            single << name;
    }
    return single.join(QStringLiteral(", "));
}

// What `program` with `args` prints on both its outputs, once it has ended.
inline QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(-1);
    return QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError());
}

// The child's report, read back by measureChild().
inline void printMeasure(const Measure &m)
{
    std::printf("frames=%.0f seconds=%.6f cpu=%.6f\n", m.frames, m.seconds, m.cpuSeconds);
}

// A child's whole measurement: `renderFrame(i)` once untimed (scratch memory, threads), then
// for i = 0 … frames − 1 timed, and the figures printed for measureChild(). `renderFrame`
// returns false when it cannot render; the child then exits with 1.
template <class RenderFrame>
int timeFrames(int frames, RenderFrame &&renderFrame)
{
    if (!renderFrame(0))
        return 1;
    const double cpuStart = ownCpuSeconds();
    const auto start = Clock::now();
    for (int i = 0; i < frames; ++i)
        renderFrame(i);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    printMeasure({double(frames), seconds, ownCpuSeconds() - cpuStart});
    return 0;
}

// The command line as strings, for option().
inline QStringList arguments(int argc, char **argv)
{
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    return args;
}

// The value after `key` among the program's arguments, else `fallback`.
inline QString option(const QStringList &args, const QString &key, const QString &fallback)
{
    const qsizetype i = args.indexOf(key);
    return i >= 0 && i + 1 < args.size() ? args.at(i + 1) : fallback;
}

// The last "key=<number>" in text: ffmpeg's progress line repeats "frame=".
inline double valueOf(const QString &text, const QString &key)
{
    const QRegularExpression re(QStringLiteral("%1=\\s*([0-9.]+)").arg(key));
    double value = 0;
    auto it = re.globalMatch(text);
    while (it.hasNext())
        value = it.next().captured(1).toDouble();
    return value;
}

// This program again with `args`, on `cpus`; its printMeasure() line. `all`, when given,
// receives the whole of its standard output (further "key=value" figures).
inline Measure measureChild(const QString &cpus, const QStringList &args, QString *all = nullptr)
{
    QProcess p;
    p.start(QStringLiteral("taskset"),
            QStringList{QStringLiteral("-c"), cpus, QCoreApplication::applicationFilePath()} + args);
    p.waitForFinished(-1);
    const QString output = QString::fromLocal8Bit(p.readAllStandardOutput());
    if (all)
        *all = output;
    if (p.exitCode() != 0)
        std::fprintf(stderr, "ours failed: %s\n", p.readAllStandardError().constData());
    return {valueOf(output, QStringLiteral("frames")), valueOf(output, QStringLiteral("seconds")),
            valueOf(output, QStringLiteral("cpu"))};
}

// ffmpeg with `args` (which ask for -benchmark), on `cpus`: its frame count, real time and
// processor time, from after the input is probed to the end; empty when it fails. A
// `niceness` above 0 runs it at that lower priority, beside our work made in the background.
inline Measure measureFfmpeg(const QString &cpus, const QStringList &args, int niceness = 0)
{
    QProcess p;
    const QStringList nice = niceness > 0 ? QStringList{QStringLiteral("nice"), QStringLiteral("-n"), QString::number(niceness)}
                                          : QStringList();
    p.start(QStringLiteral("taskset"), QStringList{QStringLiteral("-c"), cpus} + nice + QStringList{QStringLiteral("ffmpeg")} + args);
    p.waitForFinished(-1);
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());
    const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
    if (p.exitCode() != 0) {
        std::fprintf(stderr, "ffmpeg failed: %s\n", qPrintable(err.right(2000)));
        return {};
    }
    const QString all = err + out;
    return {valueOf(all, QStringLiteral("frame")), valueOf(all, QStringLiteral("rtime")),
            valueOf(all, QStringLiteral("utime")) + valueOf(all, QStringLiteral("stime")),
            valueOf(all, QStringLiteral("maxrss")) / 1024.0};
}

// ---- Checks of what was timed -----------------------------------------------------------

// How many of the run's checks failed: a bench whose output differs from the reference's
// beyond its threshold exits with 1 (exitStatus()), whatever its speed.
inline int &failedChecks()
{
    static int failed = 0;
    return failed;
}

inline int exitStatus()
{
    return failedChecks() > 0 ? 1 : 0;
}

// One check, printed with its figure and threshold: `value` at least `threshold` (or, with
// `atMost`, at most it); a value that is not a number fails.
inline bool check(const char *what, double value, double threshold, bool atMost = false)
{
    const bool ok = atMost ? value <= threshold : value >= threshold;
    if (!ok)
        ++failedChecks();
    std::printf("  check: %s %.4g (wanted %s %.4g) %s\n", what, value, atMost ? "<=" : ">=", threshold,
                ok ? "ok" : "FAILED");
    std::fflush(stdout);
    return ok;
}

// ffmpeg's SSIM ("All") of two media files, frame by frame; 0 when it cannot tell.
inline double ssim(const QString &a, const QString &b, const QStringList &firstInputOptions = {})
{
    const QString out = run(QStringLiteral("ffmpeg"), QStringList{"-hide_banner", "-nostdin", "-v", "info"} + firstInputOptions
                                                          + QStringList{"-i", a, "-i", b, "-lavfi", "ssim", "-f", "null", "-"});
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("All:([0-9.]+)")).match(out);
    return m.hasMatch() ? m.captured(1).toDouble() : 0;
}

// The level in dB of the frequency `hz` in `count` samples at `rate` (Goertzel, Hann window).
inline double toneLevel(const float *samples, size_t count, double rate, double hz)
{
    const double pi = 3.14159265358979323846;
    const double c = 2 * std::cos(2 * pi * hz / rate);
    double s1 = 0, s2 = 0;
    for (size_t i = 0; i < count; ++i) {
        const double window = 0.5 - 0.5 * std::cos(2 * pi * double(i) / double(count > 1 ? count - 1 : 1));
        const double s0 = samples[i] * window + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return 10 * std::log10(std::max(s1 * s1 + s2 * s2 - c * s1 * s2, 1e-30));
}

// ffmpeg's filters for the thumbnails of a clip: every `step`-th frame (the thumbnails' times
// fall on frames), scaled to 320 wide and converted to BGRA in one step, with the rounding
// and the full chroma that our decoder's converter scales with; sent on as they are
// (-fps_mode passthrough).
inline QString thumbnailFilters(int step)
{
    return QStringLiteral("select='not(mod(n\\,%1))',scale=320:-2:flags=bicubic+accurate_rnd+full_chroma_int,format=bgra")
        .arg(step);
}

// Pictures one after another as BGRA rows without padding, as ffmpeg's rawvideo writes
// them; false when the file cannot be written.
inline bool writeBgra(const QString &path, const QList<QImage> &pictures)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    for (const QImage &picture : pictures) {
        const QImage bgra = picture.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < bgra.height(); ++y)
            if (file.write(reinterpret_cast<const char *>(bgra.constScanLine(y)), qint64(bgra.width()) * 4) < 0)
                return false;
    }
    return true;
}

// What ffmpeg with `args` writes on its standard output (the reference picture a bench
// compares its own with, `-f rawvideo -`); empty when it fails.
inline QByteArray ffmpegOutput(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"),
                                                  QStringLiteral("-loglevel"), QStringLiteral("error")} + args);
    p.waitForFinished(-1);
    if (p.exitCode() != 0) {
        std::fprintf(stderr, "ffmpeg failed: %s\n", p.readAllStandardError().right(2000).constData());
        return {};
    }
    return p.readAllStandardOutput();
}

// The whole of a file; empty when it cannot be read.
inline QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The mean absolute difference of two equally long runs of bytes (8-bit samples); a large
// number when their sizes differ.
inline double meanByteDifference(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size() || a.isEmpty())
        return 255;
    double sum = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        sum += std::abs(int(uint8_t(a[i])) - int(uint8_t(b[i])));
    return sum / double(a.size());
}

// The mean absolute difference, in 8-bit levels, of two BGRA pictures (or runs of them) of
// the same size given as bytes, alpha left out; a large number when the sizes differ.
inline double meanBgraDifference(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size() || a.isEmpty() || a.size() % 4 != 0)
        return 255;
    double sum = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (i % 4 != 3)
            sum += std::abs(int(uint8_t(a[i])) - int(uint8_t(b[i])));
    return sum / (double(a.size()) * 0.75);
}

// The mean difference in 8-bit levels of the blue and red samples alone of two BGRA runs:
// for the frames whose blue and red are ramps and whose green is a fine pattern, compared
// where two sides read a cell's colour in different ways that agree on a ramp.
inline double blueRedDifference(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size() || a.isEmpty() || a.size() % 4 != 0)
        return 255;
    double sum = 0;
    for (qsizetype i = 0; i < a.size(); i += 4)
        sum += std::abs(int(uint8_t(a[i])) - int(uint8_t(b[i]))) + std::abs(int(uint8_t(a[i + 2])) - int(uint8_t(b[i + 2])));
    return sum / (double(a.size()) / 2);
}

// The largest of the mean differences of the pictures of `bytesEach` bytes that `a` and `b`
// hold one after another; a large number when their sizes differ.
inline double worstBgraDifference(const QByteArray &a, const QByteArray &b, qsizetype bytesEach)
{
    if (a.size() != b.size() || bytesEach <= 0 || a.size() % bytesEach != 0 || a.isEmpty())
        return 255;
    double worst = 0;
    for (qsizetype at = 0; at < a.size(); at += bytesEach)
        worst = std::max(worst, meanBgraDifference(a.mid(at, bytesEach), b.mid(at, bytesEach)));
    return worst;
}

} // namespace procbench
