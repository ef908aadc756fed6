/*
 * Synthesises small H.264 clips with ffmpeg's lavfi sources and hands back their paths, or an
 * empty string on failure. The movie and still builders only assemble arguments; both go through
 * one process-wide cache that runs ffmpeg and remembers the outcome, and a path can then be
 * wrapped as an Asset.
 */
#include "CompositionFixtures.h"

#include "support/MediaFixtures.h"
#include "platform/media/Asset.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QUrl>

#include <mutex>

namespace compositionfixtures {

// The cache key is the file name alone, so a second call with the same name but different
// arguments gets the first clip back.
QString made(const QString &fileName, const QStringList &args)
{
    static std::mutex lock;
    static QHash<QString, QString> done;
    // Held while ffmpeg runs, so concurrent callers wait instead of writing the same file twice.
    const std::lock_guard<std::mutex> guard(lock);
    if (done.contains(fileName))
        return done.value(fileName);
    const QString path = MediaFixtures::directory() + QLatin1Char('/') + fileName;
    const QString result = MediaFixtures::runFfmpeg(args + QStringList{path}) && QFile::exists(path) ? path : QString();
    // Failures are stored too, as an empty string, and are not retried.
    done.insert(fileName, result);
    return result;
}

} // namespace compositionfixtures

namespace CompositionFixtures {

QString movie(const QString &fileName, double seconds, Sound sound, double fps)
{
    const QString d = QString::number(seconds);
    QStringList args{"-f", "lavfi", "-i", QStringLiteral("testsrc2=s=32x32:r=%1:d=%2").arg(fps).arg(d)};
    if (sound != Sound::None) {
        const bool mono = sound == Sound::Mono48000;
        const int rate = sound == Sound::Stereo44100 ? 44100 : 48000;
        args << "-f" << "lavfi" << "-i" << QStringLiteral("sine=f=440:d=%1:sample_rate=%2").arg(d).arg(rate)
             << "-ac" << (mono ? "1" : "2") << "-c:a" << "aac";
    }
    // With 600 ticks per second, a frame at 30 fps lasts exactly 20 ticks and one at 24 fps 25.
    args << "-c:v" << "libx264" << "-preset" << "ultrafast" << "-pix_fmt" << "yuv420p" << "-video_track_timescale"
         << "600" << "-t" << d;
    return compositionfixtures::made(fileName, args);
}

QString still(const QString &fileName, int width, int height, bool quarterTurn)
{
    // 5 fps for 0.2 s yields a single frame; yuv420p with libx264 needs even width and height.
    const QStringList args{"-f", "lavfi", "-i", QStringLiteral("color=c=gray:s=%1x%2:r=5:d=0.2").arg(width).arg(height),
                           "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"};
    if (!quarterTurn)
        return compositionfixtures::made(fileName, args);
    // The muxer writes a turned matrix when the stream is copied with a rotation.
    const QString plain = compositionfixtures::made(QStringLiteral("plain-") + fileName, args);
    if (plain.isEmpty())
        return QString();
    return compositionfixtures::made(fileName, {"-i", plain, "-c", "copy", "-metadata:s:v:0", "rotate=90"});
}

std::shared_ptr<Asset> assetOf(const QString &path)
{
    return Asset::assetWithURL(QUrl::fromLocalFile(path));
}

} // namespace CompositionFixtures
