/*
 * Makes the media files that tests read, in one temporary directory, by running ffmpeg or by
 * writing bytes directly. A fixture function hands a file name and a maker to cached(), which runs
 * the maker at the first request and then keeps giving out the same path, or an empty string after
 * a failure. Makers that go through preparedOr() first have a shared set of files encoded in
 * parallel and run their own command only if their file is missing; the others encode or write
 * when asked. The lock in cached() is held throughout, so callers on several threads take turns.
 */
#include "support/MediaFixtures.h"

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>

#include <cstring>
#include <functional>
#include <mutex>
#include <memory>
#include <random>
#include <vector>

namespace MediaFixtures {
namespace {

// Recursive because a maker running inside cached() may ask for another fixture on the same
// thread, as truncated() does with h264Aac1080p30(); a plain mutex would deadlock there.
std::recursive_mutex &lock()
{
    static std::recursive_mutex m;
    return m;
}

// Created at the first request and removed with its contents when the program exits, so fixture
// paths must not outlive the process.
QTemporaryDir &tempDir()
{
    static QTemporaryDir dir;
    return dir;
}

// Makes `name` with `make` the first time; the same path (or empty on failure) afterwards.
QString cached(const QString &name, const std::function<bool(const QString &path)> &make)
{
    // Held while the file is made, so a second thread asking for the same name waits for the
    // finished file instead of writing to the same path.
    std::lock_guard<std::recursive_mutex> guard(lock());
    static QHash<QString, QString> made;
    auto it = made.constFind(name);
    if (it != made.constEnd())
        return *it;
    // The iterator must not be used from here on: the maker may add other names to the hash, which
    // can invalidate it.
    const QString path = directory() + QLatin1Char('/') + name;
    const QString result = make(path) && QFile::exists(path) ? path : QString();
    // A failure is stored too, as an empty string, so a broken encode is not tried again on each
    // request.
    made.insert(name, result);
    return result;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // A short write counts as failure. Empty input succeeds, since opening creates the file and 0
    // bytes written equals size 0; zeroLength() relies on this.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QStringList coverArgs(const QString &path);
bool preparedOr(const QString &path, const std::function<bool()> &make);

QString coverPng()
{
    return cached(QStringLiteral("cover.png"), [](const QString &path) {
        return preparedOr(path, [&] { return runFfmpeg(coverArgs(path)); });
    });
}

// Ends without an output path, so that callers can add further output options first: ffmpeg
// applies options to the output file named after them.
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
    // Found by searching for the type code, not by walking the boxes, so just the first match is
    // patched; the file given here has a single track.
    const int at = data.indexOf("tkhd");
    if (at < 0 || at + 5 >= data.size())
        return false;
    // Version 1 stores both times and the duration in 64 bits, so 32 bytes rather than 20 precede
    // the reserved ones. Counted from the type code, the matrix begins at byte 44 in version 0 and
    // at byte 56 in version 1.
    const int version = uint8_t(data[at + 4]);
    // version/flags, times and ids, reserved, layer, group, volume, reserved.
    const int offset = at + 4 + 4 + (version == 1 ? 32 : 20) + 8 + 2 + 2 + 2 + 2;
    // The matrix is nine 32-bit values, 36 bytes; all must lie inside the data before any is
    // overwritten.
    if (offset + 36 > data.size())
        return false;
    for (int i = 0; i < 9; ++i) {
        // Stored big-endian, through an unsigned value so that the shifts are plain bit moves:
        // 65536 becomes 00 01 00 00 and -65536 becomes ff ff 00 00.
        const uint32_t v = uint32_t(matrix[i]);
        for (int b = 0; b < 4; ++b)
            data[offset + i * 4 + b] = char((v >> (24 - 8 * b)) & 0xff);
    }
    // The length is unchanged, so the new bytes cover the old ones and the chunk offsets stored in
    // the file still hold.
    return f.seek(0) && f.write(data) == data.size();
}

// Runs several ffmpeg command lines at once; true when all succeed.
bool runFfmpegInParallel(const QList<QStringList> &jobs)
{
    // Held by pointer because a QProcess can be neither copied nor moved when the vector grows.
    std::vector<std::unique_ptr<QProcess>> running;
    for (const QStringList &args : jobs) {
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::MergedChannels);
        p->start(QStringLiteral("ffmpeg"), QStringList{"-nostdin", "-v", "error", "-y"} + args);
        running.push_back(std::move(p));
    }
    bool ok = true;
    for (auto &p : running) {
        // The earlier result comes last so that each process is waited for even after another has
        // failed. Put first, it would skip the wait, and destroying the QProcess would kill an
        // encode still running. The two minutes apply to each wait, not to the whole batch.
        ok = p->waitForStarted() && p->waitForFinished(120000) && p->exitStatus() == QProcess::NormalExit
            && p->exitCode() == 0 && ok;
    }
    return ok;
}

// Must give the same path that cached() builds from the same name; otherwise preparedOr() would
// not find what prepareAll() made.
QString pathOf(const char *name)
{
    return directory() + QLatin1Char('/') + QLatin1String(name);
}

QStringList h264AacArgs(const QString &path);
QStringList hevcArgs(const QString &path);
QStringList vfrArgs(const QString &path);
QStringList coverArgs(const QString &path);
QStringList surroundArgs(const QString &path);
QStringList encryptedArgs(const QString &path);
QStringList m4aArgs(const QString &path, const QString &png);
QStringList mp3Args(const QString &path, const QString &png);

// The generated fixtures are made together, in two rounds of parallel ffmpeg runs, the
// first time any of them is asked for: the whole set costs about as much as its slowest
// file. Each function then finds its file ready (or makes it alone if this failed).
void prepareAll()
{
    // Nothing in here may call a fixture function such as coverPng(): it would come back through
    // preparedOr() to this same flag on the same thread and never return. Hence the plain paths.
    static std::once_flag once;
    std::call_once(once, [] {
        // These jobs need no file from one another. The result is dropped because preparedOr()
        // looks for each file itself.
        runFfmpegInParallel({h264AacArgs(pathOf("h264aac1080p30.mp4")), hevcArgs(pathOf("hevc10hlg.mov")),
                             vfrArgs(pathOf("vfr.mp4")), smallH264("0.3") + QStringList{pathOf("portrait-plain.mov")},
                             coverArgs(pathOf("cover.png")), surroundArgs(pathOf("surround51.mp4")),
                             smallH264("0.3") + QStringList{pathOf("noaudio.mov")},
                             encryptedArgs(pathOf("encrypted.mp4"))});
        // These read cover.png and portrait-plain.mov, so they can start only after the first
        // round has finished.
        runFfmpegInParallel({m4aArgs(pathOf("cover.m4a"), pathOf("cover.png")),
                             mp3Args(pathOf("apic.mp3"), pathOf("cover.png")),
                             {"-i", pathOf("portrait-plain.mov"), "-c", "copy", "-metadata:s:v:0", "rotate=90",
                              pathOf("portrait-rotated.mov")}});
    });
}

// A file prepared by prepareAll(), or made now by `make` when it is missing.
bool preparedOr(const QString &path, const std::function<bool()> &make)
{
    prepareAll();
    return QFile::exists(path) || make();
}

QStringList h264AacArgs(const QString &path)
{
    // The sine source is mono, so -ac 2 makes the track stereo. The colour options tag the stream
    // as BT.709 instead of leaving its colours unspecified.
    return {"-f", "lavfi", "-i", "testsrc2=s=1920x1080:r=30:d=0.5",
            "-f", "lavfi", "-i", "sine=f=440:d=0.5:sample_rate=48000",
            "-ac", "2", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
            "-color_primaries", "bt709", "-color_trc", "bt709", "-colorspace", "bt709",
            "-c:a", "aac", "-shortest", path};
}

QStringList hevcArgs(const QString &path)
{
    // Ten-bit BT.2020 with the HLG transfer curve (arib-std-b67). The tag replaces ffmpeg's
    // default hev1 sample entry with hvc1. x265 keeps its own log, which ffmpeg's -v does not
    // silence.
    return {"-f", "lavfi", "-i", "testsrc2=s=320x240:r=30:d=0.3",
            "-c:v", "libx265", "-preset", "ultrafast", "-x265-params", "log-level=error",
            "-pix_fmt", "yuv420p10le", "-color_primaries", "bt2020",
            "-color_trc", "arib-std-b67", "-colorspace", "bt2020nc", "-tag:v", "hvc1", path};
}

QStringList vfrArgs(const QString &path)
{
    // Frames 0 to 9 are 1/30 s apart and later ones 1/10 s: frame 10 lies at 0.333 s, frame 11 at
    // 0.433 s. The inner quotes keep the commas from splitting the filter chain, and passthrough
    // stops ffmpeg from evening out the rate. At 600 ticks a second the steps are whole, 20 and
    // 60.
    return {"-f", "lavfi", "-i", "testsrc2=s=160x120:r=30:d=1",
            "-vf", "setpts='if(lt(N,10),N/30,(N-10)/10+10/30)/TB'",
            "-fps_mode", "passthrough", "-c:v", "libx264", "-preset", "ultrafast",
            "-video_track_timescale", "600", path};
}

QStringList coverArgs(const QString &path)
{
    // The colour source has no end of its own; the limit of one frame stops it.
    return {"-f", "lavfi", "-i", "color=red:s=64x64", "-frames:v", "1", path};
}

QStringList surroundArgs(const QString &path)
{
    // Copies the mono tone into all six channels of the 5.1 layout.
    return {"-f", "lavfi", "-i", "sine=d=0.3", "-af", "pan=5.1|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0",
            "-c:a", "aac", path};
}

QStringList encryptedArgs(const QString &path)
{
    // Common encryption in counter mode: the muxer encrypts the samples, while the container's
    // structure stays readable.
    return smallH264("0.3")
        + QStringList{"-encryption_scheme", "cenc-aes-ctr", "-encryption_key", "76a6c65c5ea762046bd749a2e632ccbb",
                      "-encryption_kid", "a7e61c373e219033c21091fa607bf3b8", path};
}

QStringList m4aArgs(const QString &path, const QString &png)
{
    // Both inputs are mapped by hand, as sound and picture come from different ones. The
    // disposition marks the PNG as cover art rather than an ordinary video track.
    return {"-f", "lavfi", "-i", "sine=d=0.3", "-i", png, "-map", "0", "-map", "1",
            "-c:a", "aac", "-c:v", "copy", "-disposition:v", "attached_pic", path};
}

QStringList mp3Args(const QString &path, const QString &png)
{
    // The tag is written as ID3v2.3, and the comment text is what the muxer turns into the picture
    // type of the APIC frame.
    return {"-f", "lavfi", "-i", "sine=d=0.3", "-i", png, "-map", "0", "-map", "1",
            "-c:a", "libmp3lame", "-c:v", "copy", "-id3v2_version", "3",
            "-metadata:s:v", "comment=Cover (front)", path};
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
    // With -nostdin ffmpeg cannot ask before overwriting, so -y is needed where a maker writes
    // again over a file left by an earlier attempt, as portrait() may.
    p.start(QStringLiteral("ffmpeg"), QStringList{"-nostdin", "-v", "error", "-y"} + args);
    // False when ffmpeg cannot be started or takes over two minutes; leaving the function then
    // kills the process.
    if (!p.waitForStarted() || !p.waitForFinished(120000))
        return false;
    // The exit code means something only after a normal exit, so a crash is ruled out first.
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QString h264Aac1080p30()
{
    return cached(QStringLiteral("h264aac1080p30.mp4"), [](const QString &path) {
        // The same argument function serves prepareAll(), so a file made alone matches one made in
        // the batch.
        return preparedOr(path, [&] { return runFfmpeg(h264AacArgs(path)); });
    });
}

QString hevc10Hlg()
{
    return cached(QStringLiteral("hevc10hlg.mov"), [](const QString &path) {
        return preparedOr(path, [&] { return runFfmpeg(hevcArgs(path)); });
    });
}

QString vfr()
{
    return cached(QStringLiteral("vfr.mp4"), [](const QString &path) {
        return preparedOr(path, [&] { return runFfmpeg(vfrArgs(path)); });
    });
}

QString portrait()
{
    return cached(QStringLiteral("portrait.mov"), [](const QString &path) {
        const QString plain = pathOf("portrait-plain.mov");
        const QString rotated = pathOf("portrait-rotated.mov");
        // Stream copy with a rotation makes the muxer write a matrix; then set it exactly.
        const bool made = preparedOr(rotated, [&] {
            // Both steps are repeated, since the unrotated source may be what is missing.
            return runFfmpeg(smallH264("0.3") + QStringList{plain})
                && runFfmpeg({"-i", plain, "-c", "copy", "-metadata:s:v:0", "rotate=90", rotated});
        });
        // Rows of a, b, u; c, d, v; x, y, w, in 16.16 fixed point except the last column, which is
        // 2.30, so 1 << 30 is 1. A point (x, y) goes to (120 - y, x): the 160x120 picture's corner
        // (0, 0) lands at (120, 0) and (160, 120) at (0, 160), giving a 120x160 portrait with no
        // negative coordinates.
        const int32_t matrix[9] = {0, 65536, 0, -65536, 0, 0, 120 * 65536, 0, 1 << 30};
        // The patch goes to a copy. QFile::copy() refuses an existing target, which holds here
        // because cached() runs this once.
        return made && QFile::copy(rotated, path) && patchTrackMatrix(path, matrix);
    });
}

QString m4aWithCover()
{
    return cached(QStringLiteral("cover.m4a"), [](const QString &path) {
        return preparedOr(path, [&] {
            // Takes the recursive lock again; by now prepareAll() has returned, so its flag is
            // free.
            const QString png = coverPng();
            return !png.isEmpty() && runFfmpeg(m4aArgs(path, png));
        });
    });
}

QString mp3WithApic()
{
    return cached(QStringLiteral("apic.mp3"), [](const QString &path) {
        return preparedOr(path, [&] {
            const QString png = coverPng();
            return !png.isEmpty() && runFfmpeg(mp3Args(path, png));
        });
    });
}

QString surround51()
{
    return cached(QStringLiteral("surround51.mp4"), [](const QString &path) {
        return preparedOr(path, [&] { return runFfmpeg(surroundArgs(path)); });
    });
}

QString noAudio()
{
    return cached(QStringLiteral("noaudio.mov"), [](const QString &path) {
        return preparedOr(path, [&] { return runFfmpeg(smallH264("0.3") + QStringList{path}); });
    });
}

QString anamorphic()
{
    return cached(QStringLiteral("anamorphic.mp4"), [](const QString &path) {
        // Pixels a third wider than high: the stored 160x120 is shown about 213 wide and 120 high.
        return runFfmpeg(smallH264("0.3") + QStringList{"-vf", "setsar=4/3", path});
    });
}

QString encryptedMp4()
{
    return cached(QStringLiteral("encrypted.mp4"), [](const QString &path) {
        return preparedOr(path, [&] { return runFfmpeg(encryptedArgs(path)); });
    });
}

QString zeroLength()
{
    return cached(QStringLiteral("empty.mov"), [](const QString &path) { return writeFile(path, {}); });
}

QString randomBytes()
{
    return cached(QStringLiteral("random.mp4"), [](const QString &path) {
        // A fixed seed gives the same bytes in every run, so a failing test can be repeated.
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
        // This source is written without faststart, so its index comes at the end of the file and
        // the first half holds media data without it.
        const QString source = h264Aac1080p30();
        QFile in(source);
        if (source.isEmpty() || !in.open(QIODevice::ReadOnly))
            return false;
        const QByteArray all = in.readAll();
        return writeFile(path, all.left(all.size() / 2));
    });
}

namespace {
// The pictures and sound of indexedFrames(), shared by its copies in other containers.
QStringList indexedSources(const QString &size = QStringLiteral("64x48"))
{
    // Each frame's luma tells its number: 60 frames run from 16 to 193 in steps of 3, so level 46
    // is frame 10. More than 73 frames would pass 235, the top of video range.
    return {"-f", "lavfi", "-i", QStringLiteral("color=c=black:s=%1:r=30:d=2,format=gray,geq=lum='16+3*N'").arg(size),
            "-f", "lavfi", "-i", "sine=f=1000:d=2:sample_rate=48000", "-ac", "2"};
}
} // namespace

QString indexedFrames()
{
    return cached(QStringLiteral("indexed.mp4"), [](const QString &path) {
        // A quantizer of 0 makes libx264 lossless, so the steps between frames survive encoding.
        return runFfmpeg(indexedSources() + QStringList{"-c:v", "libx264", "-preset", "ultrafast", "-qp", "0",
                                                        "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "192k",
                                                        "-movflags", "+faststart", "-shortest", path});
    });
}

QString indexedFramesMatroska()
{
    return cached(QStringLiteral("indexed.mkv"), [](const QString &path) {
        return runFfmpeg(indexedSources() + QStringList{"-c:v", "libx264", "-preset", "ultrafast", "-qp", "0",
                                                        "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "192k",
                                                        "-shortest", path});
    });
}

QString indexedFramesWebM()
{
    return cached(QStringLiteral("indexed.webm"), [](const QString &path) {
        // WebM takes neither H.264 nor AAC, hence VP9, again lossless, and Opus.
        return runFfmpeg(indexedSources() + QStringList{"-c:v", "libvpx-vp9", "-lossless", "1", "-deadline",
                                                        "realtime", "-pix_fmt", "yuv420p", "-c:a", "libopus",
                                                        "-shortest", path});
    });
}

namespace {
// indexedSources() as MPEG-2 video and MP2 audio, in the container the path's extension names.
bool runMpeg2Mp2(const QString &path, const QString &size)
{
    // Without -qmin 1 ffmpeg's default minimum of 2 would override the requested quality. Two
    // B-frames between reference pictures make decoding order differ from display order.
    return runFfmpeg(indexedSources(size) + QStringList{"-c:v", "mpeg2video", "-q:v", "1", "-qmin", "1", "-g",
                                                        "15", "-bf", "2", "-pix_fmt", "yuv420p", "-c:a", "mp2",
                                                        "-shortest", path});
}
} // namespace

QString indexedFramesTransportStream()
{
    return cached(QStringLiteral("indexed.ts"), [](const QString &path) { return runMpeg2Mp2(path, "64x48"); });
}

QString indexedFramesProgramStream()
{
    // At the PAL DVD size, as a DVD is laid out: each picture starts a packet of its own, with
    // its time stamp. (Pictures of a few bytes share packets, and most of them lose theirs.)
    return cached(QStringLiteral("indexed.mpg"), [](const QString &path) { return runMpeg2Mp2(path, "720x576"); });
}

QString indexedFramesWithBFrames()
{
    return cached(QStringLiteral("indexed_bframes.mp4"), [](const QString &path) {
        // The key frame interval of 600 exceeds the 60 frames and scene cuts are off, so only the
        // first frame is a key frame and reaching a later one means decoding from the start. With
        // b-adapt=0 the runs of three B-frames are fixed, and the pyramid lets a B-frame serve as
        // a reference.
        return runFfmpeg({"-f", "lavfi", "-i", "color=c=black:s=64x48:r=30:d=2,format=gray,geq=lum='16+3*N'",
                          "-f", "lavfi", "-i", "sine=f=1000:d=2:sample_rate=48000", "-ac", "2",
                          "-c:v", "libx264", "-preset", "medium", "-qp", "4", "-x264-params",
                          "keyint=600:min-keyint=600:scenecut=0:bframes=3:b-adapt=0:b-pyramid=normal",
                          "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "192k", "-movflags", "+faststart",
                          "-shortest", path});
    });
}

QString h264BFrames720p()
{
    return cached(QStringLiteral("bframes720p.mp4"), [](const QString &path) {
        return runFfmpeg({"-f", "lavfi", "-i", "testsrc2=s=1280x720:r=30:d=1", "-c:v", "libx264", "-preset",
                          "veryfast", "-g", "300", "-pix_fmt", "yuv420p", "-an", path});
    });
}

QString h264GroupsOf25()
{
    return cached(QStringLiteral("groups.mp4"), [](const QString &path) {
        // Key frames fall at 0, 25, 50, 75 and 100 of the 120 frames, the last group holding 20.
        // The minimum interval and the disabled scene detection prevent extra ones, and without
        // B-frames decoding order is display order.
        return runFfmpeg({"-f", "lavfi", "-i", "testsrc2=s=320x180:r=30:d=4", "-c:v", "libx264", "-preset",
                          "veryfast", "-g", "25", "-keyint_min", "25", "-sc_threshold", "0", "-bf", "0", "-pix_fmt",
                          "yuv420p", "-an", path});
    });
}

QString colourPatternWithTone()
{
    return cached(QStringLiteral("pattern_tone.mp4"), [](const QString &path) {
        return runFfmpeg({"-f", "lavfi", "-i", "testsrc2=s=320x180:r=25:d=4", "-f", "lavfi", "-i",
                          "sine=f=440:d=4:sample_rate=48000", "-ac", "2", "-c:v", "libx264",
                          "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "128k",
                          "-movflags", "+faststart", "-shortest", path});
    });
}

QString textRenamedMov()
{
    return cached(QStringLiteral("notes.mov"), [](const QString &path) {
        // 600 bytes of plain text, so only the file's name suggests a movie.
        return writeFile(path, QByteArray("Shopping list\nmilk\neggs\nbread\n").repeated(20));
    });
}

} // namespace MediaFixtures
