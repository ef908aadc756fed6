/*
 * Supplies playback tests with inputs of two kinds. The movie and audio helpers give made() a name
 * and ffmpeg arguments, and it reuses a file already in the fixture directory; the picture, text
 * and pipe helpers create theirs directly, again only when absent. SyntheticAsset::create needs no
 * file: it turns a TrackDescription into codec parameters, those into a format description, and
 * that with the remaining facts into the asset's one track.
 */
#include "ControllerTestSupport.h"

#include "platform/media/FormatDescription.h"
#include "support/MediaFixtures.h"

#include <QFile>
#include <QImage>
#include <QThread>

#include <sys/stat.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace controllertest {

namespace {

// The output path goes last, where ffmpeg expects it. A file is recognised by its name alone, so
// changed arguments need a new name to take effect while the old file exists. A failed run gives
// an empty string.
QString made(const QString &name, const QStringList &args)
{
    const QString path = MediaFixtures::directory() + QLatin1Char('/') + name;
    if (QFile::exists(path))
        return path;
    return MediaFixtures::runFfmpeg(args + QStringList{path}) ? path : QString();
}

// Ignores case for the three platform tags, whereas transferOf and matrixOf match exactly:
// "itu_r_709_2" gives BT.709 primaries but an unspecified matrix.
AVColorPrimaries primariesOf(const QString &tag)
{
    if (tag.compare(QLatin1String("ITU_R_709_2"), Qt::CaseInsensitive) == 0)
        return AVCOL_PRI_BT709;
    if (tag.compare(QLatin1String("ITU_R_2020"), Qt::CaseInsensitive) == 0)
        return AVCOL_PRI_BT2020;
    if (tag.compare(QLatin1String("P3_D65"), Qt::CaseInsensitive) == 0)
        return AVCOL_PRI_SMPTE432;
    if (tag == QLatin1String("unknown-film"))
        return AVCOL_PRI_FILM;
    // An unrecognised tag is not an error; the track then counts as not declaring its primaries.
    return AVCOL_PRI_UNSPECIFIED;
}

AVColorTransferCharacteristic transferOf(const QString &tag)
{
    if (tag == QLatin1String("ITU_R_709_2"))
        return AVCOL_TRC_BT709;
    if (tag == QLatin1String("ITU_R_2100_HLG"))
        return AVCOL_TRC_ARIB_STD_B67;
    if (tag == QLatin1String("SMPTE_ST_2084_PQ"))
        return AVCOL_TRC_SMPTE2084;
    if (tag == QLatin1String("linear"))
        return AVCOL_TRC_LINEAR;
    return AVCOL_TRC_UNSPECIFIED;
}

// ITU_R_2020 selects the non-constant-luminance matrix. P3_D65 is known to primariesOf alone, so a
// track with those primaries names its matrix by another tag.
AVColorSpace matrixOf(const QString &tag)
{
    if (tag == QLatin1String("ITU_R_709_2"))
        return AVCOL_SPC_BT709;
    if (tag == QLatin1String("ITU_R_2020"))
        return AVCOL_SPC_BT2020_NCL;
    return AVCOL_SPC_UNSPECIFIED;
}

} // namespace

QString uhdMovie()
{
    return made(QStringLiteral("ctl-uhd.mov"), {"-f", "lavfi", "-i", "testsrc2=s=3840x2160:r=10:d=0.2", "-c:v",
                                                "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
}

QString noAudio25Movie()
{
    return made(QStringLiteral("ctl-noaudio25.mov"), {"-f", "lavfi", "-i", "testsrc2=s=160x120:r=25:d=0.2", "-c:v",
                                                      "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
}

QString twoSecondMovie()
{
    // 25 fps for 2 s makes 50 frames, and -g 10 puts a keyframe at least every 10 frames, or 0.4
    // s.
    return made(QStringLiteral("ctl-twoseconds.mov"),
                {"-f", "lavfi", "-i", "testsrc2=s=160x120:r=25:d=2", "-f", "lavfi", "-i", "sine=d=2", "-c:v", "libx264",
                 "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-g", "10", "-c:a", "aac", "-shortest"});
}

QString audioOnlyFile()
{
    return made(QStringLiteral("ctl-audio.m4a"), {"-f", "lavfi", "-i", "sine=d=0.2", "-c:a", "aac"});
}

QString untaggedMovie()
{
    return made(QStringLiteral("ctl-untagged.mov"), {"-f", "lavfi", "-i", "testsrc2=s=160x120:r=30:d=0.2", "-c:v",
                                                     "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
}

QString pngFile()
{
    const QString path = MediaFixtures::directory() + QStringLiteral("/ctl-picture.png");
    if (!QFile::exists(path)) {
        QImage image(16, 16, QImage::Format_RGB32);
        image.fill(Qt::red);
        image.save(path);
    }
    return path;
}

QString textFile()
{
    const QString path = MediaFixtures::directory() + QStringLiteral("/ctl-notes.txt");
    QFile file(path);
    // exists() is asked first because opening with WriteOnly truncates a file that is already
    // there. The QFile destructor closes the file, so the text is flushed before the caller uses
    // the path.
    if (!file.exists() && file.open(QIODevice::WriteOnly))
        file.write("Some notes\nabout a movie\n");
    return path;
}

QString fifoPath()
{
    const QString path = MediaFixtures::directory() + QStringLiteral("/ctl-pipe.mov");
    if (!QFile::exists(path))
        ::mkfifo(QFile::encodeName(path).constData(), 0600);
    return path;
}

std::shared_ptr<SyntheticAsset> SyntheticAsset::create(const TrackDescription &description)
{
    // The shared pointer has to exist before the track, because AssetTrack::create takes the asset
    // as an argument.
    auto asset = std::shared_ptr<SyntheticAsset>(new SyntheticAsset);
    AVCodecParameters *parameters = avcodec_parameters_alloc();
    parameters->codec_type = AVMEDIA_TYPE_VIDEO;
    parameters->codec_id = AV_CODEC_ID_H264;
    parameters->width = description.width;
    parameters->height = description.height;
    // FFmpeg's value for an unknown pixel format; the description declares a bit depth but no
    // format.
    parameters->format = -1;
    parameters->color_primaries = primariesOf(description.primaries);
    parameters->color_trc = transferOf(description.transfer);
    parameters->color_space = matrixOf(description.matrix);
    parameters->bits_per_raw_sample = description.bitsPerComponent;
    AssetTrack::Facts facts;
    facts.trackID = 1;
    facts.mediaType = MediaTypeVideo;
    // One second from zero, the same length that duration() reports; change the two together.
    facts.timeRange = TimeRange::make(MediaTime::zero(), MediaTime::make(1, 1));
    facts.naturalTimeScale = 600;
    facts.naturalSize = Size{double(description.width), double(description.height)};
    facts.nominalFrameRate = description.nominalFrameRate;
    facts.formatDescriptions = {FormatDescription::createFromCodecParameters(parameters)};
    facts.wideGamut = description.wideGamut;
    facts.decodable = true;
    // Freed only once the format description has been created from it.
    avcodec_parameters_free(&parameters);
    asset->m_tracks = {AssetTrack::create(asset, QUrl(), -1, facts)};
    return asset;
}

// The keys are ignored because every status is already Loaded. The handler still runs on a new
// thread and not inside this call, so callers meet the asynchronous order of a real load.
void SyntheticAsset::loadValuesAsynchronouslyForKeys(const QStringList &, std::function<void()> handler)
{
    QThread *thread = QThread::create(std::move(handler));
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

} // namespace controllertest
