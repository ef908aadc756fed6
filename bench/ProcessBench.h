#pragma once

// What the side-by-side benchmarks that run each measurement in its own process share: the
// figures of one run, our child's report of them on stdout, and ffmpeg's own -benchmark
// figures, both sides pinned to the same cores with taskset.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QRegularExpressionMatch>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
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
// processor time, from after the input is probed to the end; empty when it fails.
inline Measure measureFfmpeg(const QString &cpus, const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("taskset"), QStringList{QStringLiteral("-c"), cpus, QStringLiteral("ffmpeg")} + args);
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

} // namespace procbench
