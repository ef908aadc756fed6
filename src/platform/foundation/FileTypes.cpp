#include "platform/foundation/FileTypes.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>

#include "platform/foundation/RegularFile.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/mem.h>
}

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Demuxers that read pictures or text, or that pull in other files or streams named
// inside the file; none of them makes a movie of its own. Animated pictures (GIF, APNG)
// count as pictures: the movie reader turns them down too, and a type test that let them
// through would promise a movie that then "could not be read".
bool fileTypesIsExcludedDemuxer(const char *name)
{
    static const char *const excluded[] = {
        "image2", "image2pipe", "tty", "bin", "xbin", "adf", "idf", "ico", "txd", "gif", "apng",
        "hls", "concat", "sdp", "rtsp", "ffmetadata", "dash", "webm_dash_manifest", "imf",
        "avisynth", "vapoursynth", "lavfi",
    };
    if (!name)
        return true;
    const size_t length = std::strlen(name);
    if (length >= 5 && std::strcmp(name + length - 5, "_pipe") == 0)
        return true;
    for (const char *entry : excluded) {
        if (std::strcmp(name, entry) == 0)
            return true;
    }
    return false;
}

bool fileTypesIsImageCodec(AVCodecID id)
{
    switch (id) {
    case AV_CODEC_ID_PNG:
    case AV_CODEC_ID_APNG:
    case AV_CODEC_ID_MJPEG:
    case AV_CODEC_ID_JPEGLS:
    case AV_CODEC_ID_JPEG2000:
    case AV_CODEC_ID_JPEGXL:
    case AV_CODEC_ID_BMP:
    case AV_CODEC_ID_TIFF:
    case AV_CODEC_ID_WEBP:
    case AV_CODEC_ID_GIF:
    case AV_CODEC_ID_PPM:
    case AV_CODEC_ID_PGM:
    case AV_CODEC_ID_PGMYUV:
    case AV_CODEC_ID_PBM:
    case AV_CODEC_ID_PAM:
    case AV_CODEC_ID_TARGA:
    case AV_CODEC_ID_SGI:
    case AV_CODEC_ID_DPX:
    case AV_CODEC_ID_EXR:
    case AV_CODEC_ID_PCX:
    case AV_CODEC_ID_XBM:
    case AV_CODEC_ID_XPM:
    case AV_CODEC_ID_XWD:
    case AV_CODEC_ID_SUNRAST:
    case AV_CODEC_ID_PICTOR:
    case AV_CODEC_ID_PSD:
    case AV_CODEC_ID_DDS:
    case AV_CODEC_ID_QOI:
    case AV_CODEC_ID_PHOTOCD:
    case AV_CODEC_ID_PGX:
    case AV_CODEC_ID_GEM:
    case AV_CODEC_ID_VBN:
        return true;
    default:
        break;
    }
    const AVCodecDescriptor *descriptor = avcodec_descriptor_get(id);
    if (descriptor && descriptor->mime_types) {
        for (const char *const *mime = descriptor->mime_types; *mime; ++mime) {
            if (std::strncmp(*mime, "image/", 6) == 0)
                return true;
        }
    }
    return false;
}

// The number of frames of a stream as far as the headers tell; 0 when unknown.
double fileTypesFrameCount(const AVFormatContext *context, const AVStream *stream)
{
    if (stream->nb_frames > 0)
        return double(stream->nb_frames);
    double seconds = 0;
    if (stream->duration > 0 && stream->time_base.den > 0)
        seconds = double(stream->duration) * av_q2d(stream->time_base);
    else if (context->duration > 0)
        seconds = double(context->duration) / AV_TIME_BASE;
    AVRational rate = stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
    if (seconds <= 0 || rate.num <= 0 || rate.den <= 0)
        return 0;
    return std::floor(seconds * av_q2d(rate) + 0.5);
}

// Reading through a descriptor we opened ourselves: the path is never parsed as a
// protocol URL, a file swapped for a FIFO after the type check cannot block the open,
// and a demuxer cannot reach other files or the network (io_open below refuses).
struct FileTypesSource {
    int fd = -1;
    int64_t position = 0;
    int64_t size = 0;
};

int fileTypesRead(void *opaque, uint8_t *buffer, int size)
{
    auto *source = static_cast<FileTypesSource *>(opaque);
    ssize_t n = 0;
    do {
        n = ::pread(source->fd, buffer, size_t(size), source->position);
    } while (n < 0 && errno == EINTR);
    if (n < 0)
        return AVERROR(errno);
    if (n == 0)
        return AVERROR_EOF;
    source->position += n;
    return int(n);
}

int64_t fileTypesSeek(void *opaque, int64_t offset, int whence)
{
    auto *source = static_cast<FileTypesSource *>(opaque);
    whence &= ~AVSEEK_FORCE;
    int64_t target = 0;
    switch (whence) {
    case AVSEEK_SIZE:
        return source->size;
    case SEEK_SET:
        target = offset;
        break;
    case SEEK_CUR:
        target = source->position + offset;
        break;
    case SEEK_END:
        target = source->size + offset;
        break;
    default:
        return AVERROR(EINVAL);
    }
    if (target < 0)
        return AVERROR(EINVAL);
    source->position = target;
    return target;
}

int fileTypesRefuseOpen(AVFormatContext *, AVIOContext **, const char *, int, AVDictionary **)
{
    return AVERROR(EPERM);
}

bool fileTypesProbeStreams(const QString &path, const FileTypesSource &opened)
{
    FileTypesSource source = opened;
    constexpr int bufferSize = 32768;
    auto *buffer = static_cast<unsigned char *>(av_malloc(bufferSize));
    if (!buffer)
        return false;
    AVIOContext *io = avio_alloc_context(buffer, bufferSize, 0, &source, fileTypesRead, nullptr, fileTypesSeek);
    if (!io) {
        av_free(buffer);
        return false;
    }
    auto freeIo = [&io] {
        av_freep(&io->buffer);
        avio_context_free(&io);
    };

    const QByteArray url = QFile::encodeName(path); // used by the probes for the extension only
    const AVInputFormat *format = nullptr;
    if (av_probe_input_buffer2(io, &format, url.constData(), nullptr, 0, FileTypes::probeBytes) < 0 || !format
        || fileTypesIsExcludedDemuxer(format->name)) {
        freeIo();
        return false;
    }

    AVFormatContext *context = avformat_alloc_context();
    if (!context) {
        freeIo();
        return false;
    }
    context->pb = io;
    context->flags |= AVFMT_FLAG_CUSTOM_IO;
    context->io_open = fileTypesRefuseOpen;
    context->probesize = FileTypes::probeBytes;
    context->max_analyze_duration = 2 * AV_TIME_BASE;
    if (avformat_open_input(&context, url.constData(), format, nullptr) < 0) {
        // avformat_open_input has freed the context; the I/O context stays ours.
        freeIo();
        return false;
    }

    const bool found = FileTypes::findStreamFacts(context);
    bool audiovisual = false;
    if (found) {
        for (unsigned i = 0; i < context->nb_streams && !audiovisual; ++i) {
            const AVStream *stream = context->streams[i];
            const AVCodecParameters *codec = stream->codecpar;
            if (codec->codec_type == AVMEDIA_TYPE_AUDIO) {
                audiovisual = true;
            } else if (codec->codec_type == AVMEDIA_TYPE_VIDEO) {
                if (stream->disposition & (AV_DISPOSITION_ATTACHED_PIC | AV_DISPOSITION_STILL_IMAGE))
                    continue; // cover art or a still
                // A picture codec with one frame (or none we can count) is a picture.
                if (fileTypesIsImageCodec(codec->codec_id) && fileTypesFrameCount(context, stream) <= 1)
                    continue;
                audiovisual = true;
            }
        }
    }
    avformat_close_input(&context);
    freeIo();
    return audiovisual;
}

QString fileTypesPatterns(const QStringList &extensions)
{
    QStringList patterns;
    for (const QString &extension : extensions)
        patterns.append(QStringLiteral("*.") + extension);
    return patterns.join(QLatin1Char(' '));
}

QStringList fileTypesAudiovisualExtensions()
{
    return {
        // movies
        QStringLiteral("mov"), QStringLiteral("mp4"), QStringLiteral("m4v"), QStringLiteral("mkv"),
        QStringLiteral("webm"), QStringLiteral("avi"), QStringLiteral("mpg"), QStringLiteral("mpeg"),
        QStringLiteral("m2v"), QStringLiteral("mts"), QStringLiteral("m2ts"), QStringLiteral("ts"),
        QStringLiteral("3gp"), QStringLiteral("3g2"), QStringLiteral("mxf"), QStringLiteral("flv"),
        QStringLiteral("wmv"), QStringLiteral("asf"), QStringLiteral("ogv"), QStringLiteral("dv"),
        // audio
        QStringLiteral("wav"), QStringLiteral("aif"), QStringLiteral("aiff"), QStringLiteral("aifc"),
        QStringLiteral("caf"), QStringLiteral("m4a"), QStringLiteral("mp3"), QStringLiteral("aac"),
        QStringLiteral("ac3"), QStringLiteral("flac"), QStringLiteral("ogg"), QStringLiteral("oga"),
        QStringLiteral("opus"), QStringLiteral("wma"), QStringLiteral("mka"), QStringLiteral("amr"),
    };
}

// The entries of the folder `folder` (raw bytes) whose names, read as Qt reads them, are
// `name`, itself read from such a name: `name` holds U+FFFD where the bytes were not UTF-8.
QList<QByteArray> fileTypesEntriesReadAs(const QByteArray &folder, const QString &name)
{
    QList<QByteArray> found;
    DIR *dir = ::opendir(folder.isEmpty() ? "/" : folder.constData());
    if (!dir)
        return found;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray raw(entry->d_name);
        if (QFile::decodeName(raw) == name)
            found << raw;
    }
    ::closedir(dir);
    return found;
}

} // namespace

bool FileTypes::findStreamFacts(AVFormatContext *context)
{
    std::vector<AVDictionary *> options(std::max(1u, context->nb_streams), nullptr);
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        av_dict_set(&options[i], "skip_loop_filter", "all", 0);
        av_dict_set(&options[i], "skip_idct", "all", 0);
        av_dict_set(&options[i], "flags2", "+fast", 0);
    }
    const int rc = avformat_find_stream_info(context, options.data());
    for (AVDictionary *&d : options)
        av_dict_free(&d);
    return rc >= 0;
}

bool FileTypes::isAudiovisualFile(const QString &path)
{
    if (path.isEmpty())
        return false;
    const RegularFile file(path);
    if (!file.isOpen() || file.size() <= 0)
        return false;
    FileTypesSource source;
    source.fd = file.descriptor();
    source.size = int64_t(file.size());
    return fileTypesProbeStreams(path, source);
}

bool FileTypes::isDamagedMedium(const QString &path)
{
    if (path.isEmpty() || !QFileInfo::exists(path))
        return false;
    // Not a regular file (a folder, a FIFO that must not be read) or nothing to read.
    RegularFile regular(path);
    QFile file;
    if (regular.size() <= 0 || !regular.handTo(file))
        return true;
    const QString content = QMimeDatabase().mimeTypeForData(&file).name();
    return content.startsWith(QLatin1String("video/")) || content.startsWith(QLatin1String("audio/"));
}

bool FileTypes::isImageFile(const QString &path)
{
    // The contents are looked at only through a descriptor checked to be a regular file's.
    RegularFile regular(path);
    QFile file;
    if (!regular.handTo(file))
        return false;
    const QMimeType type = QMimeDatabase().mimeTypeForFileNameAndData(path, &file);
    return type.isValid() && type.name().startsWith(QLatin1String("image/"));
}

bool FileTypes::isProjectFile(const QString &path)
{
    if (!RegularFile::isRegularFile(path))
        return false;
    if (QFileInfo(path).suffix().compare(projectFileExtension(), Qt::CaseInsensitive) == 0)
        return true;
    // By name only: the type is registered for the extension by the installed MIME data.
    return QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension).inherits(projectMimeType());
}

QString FileTypes::projectFileExtension()
{
    return QStringLiteral("ombrelfx");
}

QString FileTypes::projectMimeType()
{
    return QStringLiteral("application/x-ombrel-project");
}

QStringList FileTypes::audiovisualNameFilters()
{
    return {QStringLiteral("Movies and audio (%1)").arg(fileTypesPatterns(fileTypesAudiovisualExtensions()))};
}

QStringList FileTypes::openPanelNameFilters()
{
    QStringList all = fileTypesAudiovisualExtensions();
    all.append(projectFileExtension());
    return {
        QStringLiteral("Movies, audio and projects (%1)").arg(fileTypesPatterns(all)),
        audiovisualNameFilters().constFirst(),
        QStringLiteral("Ombrel projects (%1)").arg(fileTypesPatterns({projectFileExtension()})),
    };
}

bool FileTypes::hasUndecodableName(const QString &path)
{
    if (!path.startsWith(QLatin1Char('/')) || !path.contains(QChar::ReplacementCharacter) || QFileInfo::exists(path))
        return false;
    // Each name along the path as it stands on disk: a name with U+FFFD is looked for among
    // its folder's entries, whose raw names are kept for the next step.
    QList<QByteArray> folders{QByteArray()};
    bool undecodable = false;
    for (const QString &name : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        QList<QByteArray> next;
        for (const QByteArray &folder : std::as_const(folders)) {
            if (!name.contains(QChar::ReplacementCharacter)) {
                const QByteArray candidate = folder + '/' + QFile::encodeName(name);
                struct stat info {};
                if (::stat(candidate.constData(), &info) == 0)
                    next << candidate;
                continue;
            }
            for (const QByteArray &raw : fileTypesEntriesReadAs(folder, name)) {
                next << folder + '/' + raw;
                undecodable = undecodable || QFile::encodeName(QFile::decodeName(raw)) != raw;
            }
        }
        if (next.isEmpty())
            return false;
        folders = next;
    }
    return undecodable;
}

QString FileTypes::undecodableNameReason(const QString &path)
{
    return QCoreApplication::translate("FileTypes",
                                       "The name of “%1” is not valid UTF-8 text, and Ombrel cannot open a file by "
                                       "such a name. Rename it (in the File Manager, for example) and open it again.")
        .arg(QFileInfo(path).fileName());
}
