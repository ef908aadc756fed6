/*
 * Makes the media files the tests read, on demand, inside one temporary directory. A fixture
 * function hands a file name and a maker to a shared cache, which runs the maker once per process
 * and remembers the path, or an empty string if it failed. Most makers run the ffmpeg command, so
 * it must be on the PATH with the encoders they name; the rest write bytes directly or cut up
 * another fixture. A lock held during the making keeps two threads from building the same file.
 */
#include "MediaFixtures.h"

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>

#include <cstring>
#include <functional>
#include <mutex>
#include <random>

namespace MediaFixtures {
namespace {

// Recursive because a maker may ask for another fixture while the lock is held, as truncated()
// does with h264Aac1080p30(); a plain mutex would deadlock there.
std::recursive_mutex &lock()
{
    static std::recursive_mutex m;
    return m;
}

// Created on first use and removed with its contents when the static is destroyed at normal exit,
// so paths must not be kept beyond the process.
QTemporaryDir &tempDir()
{
    static QTemporaryDir dir;
    return dir;
}

// Makes `name` with `make` the first time; the same path (or empty on failure) afterwards.
QString cached(const QString &name, const std::function<bool(const QString &path)> &make)
{
    std::lock_guard<std::recursive_mutex> guard(lock());
    static QHash<QString, QString> made;
    auto it = made.constFind(name);
    // A remembered failure is found here too and comes back as an empty string, so a slow failing
    // command is not run again for each test.
    if (it != made.constEnd())
        return *it;
    const QString path = directory() + QLatin1Char('/') + name;
    // The maker's word is not enough: the file must also exist.
    const QString result = make(path) && QFile::exists(path) ? path : QString();
    // Inserts by name and does not reuse the iterator from above, since a nested call inside make
    // may have changed the table.
    made.insert(name, result);
    return result;
}

// A short write counts as failure. Empty input succeeds, as 0 bytes written equals a size of 0.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QString coverPng()
{
    return cached(QStringLiteral("cover.png"), [](const QString &path) {
        return runFfmpeg({"-f", "lavfi", "-i", "color=red:s=64x64", "-frames:v", "1", path});
    });
}

// Leaves out the output path, so callers can append further options before it.
QStringList smallH264(const QString &duration)
{
    return {"-f", "lavfi", "-i", "testsrc2=s=160x120:r=30:d=" + duration,
            "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"};
}

// Overwrites the matrix of the file's first track header. The command line of this ffmpeg
// version only writes rotations without translation, so the stored matrix is patched to
// the exact layout a rotated camera recording carries.
bool patchTrackMatrix(const QString &path, const int32_t matrix[9])
{
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite))
        return false;
    QByteArray data = f.readAll();
    const int at = data.indexOf("tkhd");
    if (at < 0 || at + 5 >= data.size())
        return false;
    // Version 1 stores times and duration in 64 bits, so 32 bytes precede the reserved fields
    // instead of 20. Counted from the "tkhd" letters, the matrix starts at byte 44 in version 0
    // and at 56 in version 1.
    const int version = uint8_t(data[at + 4]);
    // version/flags, times and ids, reserved, layer, group, volume, reserved.
    const int offset = at + 4 + 4 + (version == 1 ? 32 : 20) + 8 + 2 + 2 + 2 + 2;
    // Nine entries of four bytes must fit, or the file is left untouched.
    if (offset + 36 > data.size())
        return false;
    for (int i = 0; i < 9; ++i) {
        // Unsigned, so the shifts work on plain bits. Entries are stored big-endian: -65536
        // becomes the bytes ff ff 00 00.
        const uint32_t v = uint32_t(matrix[i]);
        for (int b = 0; b < 4; ++b)
            data[offset + i * 4 + b] = char((v >> (24 - 8 * b)) & 0xff);
    }
    // The length does not change, so the file is overwritten in place and the offsets stored in it
    // stay right.
    return f.seek(0) && f.write(data) == data.size();
}

} // namespace

QString directory()
{
    return tempDir().path();
}

bool runFfmpeg(const QStringList &args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    // Without -nostdin and -y ffmpeg could wait for input or ask before overwriting, and the run
    // would stall until the timeout.
    p.start(QStringLiteral("ffmpeg"), QStringList{"-nostdin", "-v", "error", "-y"} + args);
    if (!p.waitForStarted() || !p.waitForFinished(120000))
        return false;
    // The exit code means something only after a normal exit, so a crash is ruled out first.
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QString h264Aac1080p30()
{
    return cached(QStringLiteral("h264aac1080p30.mp4"), [](const QString &path) {
        return runFfmpeg({"-f", "lavfi", "-i", "testsrc2=s=1920x1080:r=30:d=0.5",
                          "-f", "lavfi", "-i", "sine=f=440:d=0.5:sample_rate=48000",
                          "-ac", "2", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
                          "-color_primaries", "bt709", "-color_trc", "bt709", "-colorspace", "bt709",
                          "-c:a", "aac", "-shortest", path});
    });
}

QString hevc10Hlg()
{
    return cached(QStringLiteral("hevc10hlg.mov"), [](const QString &path) {
        return runFfmpeg({"-f", "lavfi", "-i", "testsrc2=s=320x240:r=30:d=0.3",
                          "-c:v", "libx265", "-preset", "ultrafast", "-x265-params", "log-level=error",
                          "-pix_fmt", "yuv420p10le", "-color_primaries", "bt2020",
                          "-color_trc", "arib-std-b67", "-colorspace", "bt2020nc", "-tag:v", "hvc1", path});
    });
}

// Frames 0 to 9 are 1/30 s apart and later ones 1/10 s: frame 9 is at 0.3 s, frame 10 at 0.333 s,
// frame 11 at 0.433 s. Passthrough keeps this uneven spacing, and a timescale of 600 holds both
// steps as whole numbers, 20 and 60.
QString vfr()
{
    return cached(QStringLiteral("vfr.mp4"), [](const QString &path) {
        return runFfmpeg({"-f", "lavfi", "-i", "testsrc2=s=160x120:r=30:d=1",
                          "-vf", "setpts='if(lt(N,10),N/30,(N-10)/10+10/30)/TB'",
                          "-fps_mode", "passthrough", "-c:v", "libx264", "-preset", "ultrafast",
                          "-video_track_timescale", "600", path});
    });
}

QString portrait()
{
    return cached(QStringLiteral("portrait.mov"), [](const QString &path) {
        const QString plain = directory() + QStringLiteral("/portrait-plain.mov");
        if (!runFfmpeg(smallH264("0.3") + QStringList{plain}))
            return false;
        // Stream copy with a rotation makes the muxer write a matrix; then set it exactly.
        if (!runFfmpeg({"-i", plain, "-c", "copy", "-metadata:s:v:0", "rotate=90", path}))
            return false;
        // 65536 is 1.0 in 16.16 fixed point and 1 << 30 is 1.0 in the 2.30 last column. A point
        // (x, y) goes to (120 - y, x), so the 160x120 picture becomes 120x160; the shift by its
        // height of 120 brings it back to positive coordinates.
        const int32_t matrix[9] = {0, 65536, 0, -65536, 0, 0, 120 * 65536, 0, 1 << 30};
        return patchTrackMatrix(path, matrix);
    });
}

// The attached_pic disposition marks the image as cover art, not as an ordinary video track.
QString m4aWithCover()
{
    return cached(QStringLiteral("cover.m4a"), [](const QString &path) {
        const QString png = coverPng();
        return !png.isEmpty()
            && runFfmpeg({"-f", "lavfi", "-i", "sine=d=0.3", "-i", png, "-map", "0", "-map", "1",
                          "-c:a", "aac", "-c:v", "copy", "-disposition:v", "attached_pic", path});
    });
}

QString mp3WithApic()
{
    return cached(QStringLiteral("apic.mp3"), [](const QString &path) {
        const QString png = coverPng();
        return !png.isEmpty()
            && runFfmpeg({"-f", "lavfi", "-i", "sine=d=0.3", "-i", png, "-map", "0", "-map", "1",
                          "-c:a", "libmp3lame", "-c:v", "copy", "-id3v2_version", "3",
                          "-metadata:s:v", "comment=Cover (front)", path});
    });
}

// One sine tone is copied to all six channels, giving a true 5.1 layout from a single source.
QString surround51()
{
    return cached(QStringLiteral("surround51.mp4"), [](const QString &path) {
        return runFfmpeg({"-f", "lavfi", "-i", "sine=d=0.3",
                          "-af", "pan=5.1|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0", "-c:a", "aac", path});
    });
}

QString noAudio()
{
    return cached(QStringLiteral("noaudio.mov"), [](const QString &path) {
        return runFfmpeg(smallH264("0.3") + QStringList{path});
    });
}

QString encryptedMp4()
{
    return cached(QStringLiteral("encrypted.mp4"), [](const QString &path) {
        return runFfmpeg(smallH264("0.3")
                         + QStringList{"-encryption_scheme", "cenc-aes-ctr",
                                       "-encryption_key", "76a6c65c5ea762046bd749a2e632ccbb",
                                       "-encryption_kid", "a7e61c373e219033c21091fa607bf3b8", path});
    });
}

QString zeroLength()
{
    return cached(QStringLiteral("empty.mov"), [](const QString &path) { return writeFile(path, {}); });
}

QString randomBytes()
{
    return cached(QStringLiteral("random.mp4"), [](const QString &path) {
        // The fixed seed gives the same bytes on every run, so a failure can be repeated.
        std::mt19937 gen(1234);
        QByteArray bytes(64 * 1024, Qt::Uninitialized);
        for (auto &b : bytes)
            b = char(gen() & 0xff);
        return writeFile(path, bytes);
    });
}

QString truncated()
{
    return cached(QStringLiteral("truncated.mp4"), [](const QString &path) {
        const QString source = h264Aac1080p30();
        QFile in(source);
        if (source.isEmpty() || !in.open(QIODevice::ReadOnly))
            return false;
        // By default the MP4 muxer writes the index after the media data, so the first half begins
        // like a real file but lacks its index.
        const QByteArray all = in.readAll();
        return writeFile(path, all.left(all.size() / 2));
    });
}

QString textRenamedMov()
{
    return cached(QStringLiteral("notes.mov"), [](const QString &path) {
        return writeFile(path, QByteArray("Shopping list\nmilk\neggs\nbread\n").repeated(20));
    });
}

} // namespace MediaFixtures
