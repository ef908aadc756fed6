/*
 * Makes small media files on demand by running ffmpeg and hands back their paths. Each maker
 * passes a file name and a lambda to one shared helper, which runs the lambda the first time that
 * name is asked for and afterwards answers from a table kept for the life of the process. A
 * failure comes back as an empty path, so callers need to check for it. The index reader at the
 * end undoes the black and white column pattern that the indexed movie's video filter draws.
 */
#include "ReaderFixtures.h"

#include "support/MediaFixtures.h"

#include <QFile>
#include <QHash>

#include <functional>
#include <mutex>

namespace ReaderFixtures {
namespace {

QString cached(const QString &name, const std::function<bool(const QString &)> &make)
{
    // Held while ffmpeg runs too, so two threads asking for the same name never write the same
    // file at once. The mutex is not recursive: a `make` that called back into this helper would
    // deadlock.
    static std::mutex lock;
    static QHash<QString, QString> made;
    std::lock_guard guard(lock);
    auto it = made.constFind(name);
    if (it != made.constEnd())
        return *it;
    const QString path = MediaFixtures::directory() + QStringLiteral("/reader-") + name;
    const QString result = make(path) && QFile::exists(path) ? path : QString();
    // Failures are stored as well, so a name that failed once stays empty and ffmpeg is not run
    // for it again in this process.
    made.insert(name, result);
    return result;
}

} // namespace

QString tinyMovie()
{
    return cached(QStringLiteral("tiny.mp4"), [](const QString &path) {
        return MediaFixtures::runFfmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=30:duration=0.5", "-f", "lavfi",
                                         "-i", "sine=frequency=1000:sample_rate=48000:duration=0.5", "-ac", "2",
                                         "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", path});
    });
}

QString wideMovie()
{
    return cached(QStringLiteral("wide.mp4"), [](const QString &path) {
        return MediaFixtures::runFfmpeg({"-f", "lavfi", "-i", "testsrc=size=960x540:rate=30:duration=0.2", "-f", "lavfi",
                                         "-i", "sine=frequency=1000:sample_rate=48000:duration=0.2", "-c:v", "libx264",
                                         "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", path});
    });
}

QString marker()
{
    return cached(QStringLiteral("marker.mp4"), [](const QString &path) {
        return MediaFixtures::runFfmpeg({"-f", "lavfi", "-i", "color=c=blue:size=32x16:rate=10:duration=0.3", "-vf",
                                         "drawbox=x=0:y=0:w=8:h=8:color=white:t=fill", "-c:v", "libx264", "-pix_fmt",
                                         "yuv444p", "-qp", "0", path});
    });
}

QString tone(int channels)
{
    // The channel count is part of the name, which gives each count its own file and table entry.
    return cached(QStringLiteral("tone%1.wav").arg(channels), [channels](const QString &path) {
        return MediaFixtures::runFfmpeg({"-f", "lavfi", "-i", "sine=frequency=1000:sample_rate=48000:duration=0.5",
                                         "-af", "volume=0.5", "-ac", QString::number(channels), "-c:a", "pcm_s16le",
                                         path});
    });
}

QString damaged()
{
    return cached(QStringLiteral("damaged.mp4"), [](const QString &path) {
        const QString whole = path + QStringLiteral(".whole.mp4");
        if (!MediaFixtures::runFfmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=30:duration=1", "-c:v", "libx264",
                                       "-pix_fmt", "yuv420p", "-qp", "0", "-movflags", "+faststart", whole}))
            return false;
        QFile in(whole);
        if (!in.open(QIODevice::ReadOnly))
            return false;
        const QByteArray bytes = in.readAll();
        QFile out(path);
        // With the index moved to the front by faststart, the cut takes away the tail of the media
        // data and leaves the index readable. A file of 1000 bytes keeps its first 600.
        return out.open(QIODevice::WriteOnly) && out.write(bytes.left(bytes.size() * 6 / 10)) > 0;
    });
}

QString indexedFrames()
{
    return cached(QStringLiteral("indexed.mov"), [](const QString &path) {
        return MediaFixtures::runFfmpeg(
            {"-f", "lavfi", "-i", "color=c=black:size=160x120:rate=30:duration=33.3333", "-f", "lavfi", "-i",
             "aevalsrc=exprs='if(lt(t,1),0.5*sin(2*PI*440*t),0)':s=48000:c=stereo:d=33.3333", "-vf",
             "geq=lum='if(mod(floor(N/pow(2,floor(X/16))),2),235,16)':cb=128:cr=128", "-c:v", "libx264", "-preset",
             "ultrafast", "-g", "30", "-pix_fmt", "yuv420p", "-c:a", "aac", path});
    });
}

// Ten columns of 16 pixels fill the 160 pixel width and can count to 1023, enough for 1000 frames.
// Frame 5 is white at x = 8 and x = 40 (bits 0 and 2), giving 1 + 4. Values from 71 to 180 count
// as neither colour.
int frameIndexShown(const unsigned char *samples, long stride, int step, int height)
{
    int index = 0;
    for (int bit = 0; bit < 10; ++bit) {
        // The middle of the column, away from the edges the encoder blurs.
        const int value = samples[long(height / 2) * stride + long(bit * 16 + 8) * step];
        if (value > 180)
            index |= 1 << bit;
        else if (value > 70)
            return -1;
    }
    return index;
}

QString videoWithoutBitRate()
{
    return cached(QStringLiteral("norate.mkv"), [](const QString &path) {
        return MediaFixtures::runFfmpeg({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=30:duration=1", "-c:v",
                                         "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", path});
    });
}

} // namespace ReaderFixtures
