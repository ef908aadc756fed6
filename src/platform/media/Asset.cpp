/*
 * Supplies what assets have in common: the check that turns a local file URL into a URLAsset, the
 * list of filename extensions worth opening, and default answers for subclasses. Those defaults
 * treat the known keys as loaded from the start and work out playability, duration and track
 * lookups from tracks(), which the subclass provides. The demuxer filter is shared with URLAsset,
 * so the extension list and the opening of files reject the same formats.
 */
#include "platform/media/Asset.h"

#include "platform/foundation/FileTypes.h"
#include "platform/foundation/RegularFile.h"

#include "platform/media/FFmpegSupport.h"
#include "platform/media/URLAsset.h"

#include "platform/foundation/Dispatch.h"

#include <QFileInfo>
#include <QSet>


namespace {

// Demuxers that read pictures, text or subtitles: they never make an audiovisual asset.
bool isExcludedDemuxer(const QByteArray &name, const QByteArray &longName)
{
    static const QSet<QByteArray> excluded = {
        "image2", "tty", "bin", "xbin", "adf", "idf", "ansi", "apng", "gif", "webp", "ico", "svg",
        "ass", "srt", "webvtt", "sami", "microdvd", "jacosub", "mpl2", "mpsub", "pjs", "realtext",
        "stl", "vplayer", "aqtitle", "lrc", "scc", "subviewer", "subviewer1", "tedcaptions", "vobsub",
        "sup", "ffmetadata", "concat", "lavfi", "dvbsub", "dvbtxt", "hls", "dash", "fits", "tiff",
        "brender_pix", "imagepipe",
    };
    // The suffix and the long name catch whole families of picture and subtitle demuxers, so the
    // set needs only those that neither test finds by itself.
    if (name.endsWith("_pipe") || longName.toLower().contains("subtitle") || longName.toLower().contains("image"))
        return true;
    // A demuxer's name can be a list of aliases, such as "mov,mp4,m4a,3gp,3g2,mj2"; one excluded
    // alias excludes the demuxer.
    for (const QByteArray &part : name.split(','))
        if (excluded.contains(part))
            return true;
    return false;
}

// Still-image and text extensions some movie demuxers also claim.
bool isExcludedExtension(const QString &ext)
{
    // Entries are lower case without a dot and the lookup is case-sensitive, so the caller
    // lower-cases the extension first.
    static const QSet<QString> excluded = {
        "avif", "heic", "heif", "jpg", "jpeg", "png", "bmp", "tif", "tiff", "gif", "webp", "jxl",
        "j2k", "jp2", "dpx", "exr", "tga", "pcx", "ppm", "pgm", "pbm", "pam", "sgi", "ico", "svg",
        "psd", "dds", "qoi", "hdr", "txt", "ans", "art", "asc", "diz", "ice", "nfo", "vt", "srt",
        "ass", "ssa", "vtt", "sub", "idx", "lrc", "sup", "smi", "sami",
    };
    return excluded.contains(ext);
}

} // namespace

// Used by URLAsset to reject demuxers of pictures and text.
bool assetDemuxerIsExcluded(const AVInputFormat *format)
{
    // A null format counts as excluded; it is tested first because both names are read through it.
    return !format || isExcludedDemuxer(QByteArray(format->name),
                                        QByteArray(format->long_name ? format->long_name : ""));
}

Asset::~Asset() = default;

AssetRef Asset::assetWithURL(const QUrl &url)
{
    if (!url.isLocalFile())
        return {};
    const QString path = url.toLocalFile();
    if (!RegularFile::isRegularFile(path))
        return {};
    return URLAsset::create(url);
}

QStringList Asset::audiovisualTypes()
{
    // Built on the first call and kept, so the walk over the demuxers happens once per process.
    static const QStringList types = [] {
        QStringList list;
        void *opaque = nullptr;
        while (const AVInputFormat *f = av_demuxer_iterate(&opaque)) {
            if (!f->extensions || assetDemuxerIsExcluded(f))
                continue;
            for (const QString &ext : QString::fromLatin1(f->extensions).split(u',', Qt::SkipEmptyParts)) {
                const QString e = ext.trimmed().toLower();
                // Several demuxers can claim one extension; it is listed once.
                if (!e.isEmpty() && !isExcludedExtension(e) && !list.contains(e))
                    list.append(e);
            }
        }
        // Containers whose demuxers find them by content rather than by name.
        for (const char *e : {"mov", "mp4", "m4v", "m4a", "mkv", "mp3", "wav", "aif", "aiff", "flac", "caf"})
            if (!list.contains(QLatin1String(e)))
                list.append(QLatin1String(e));
        // Sorted last, so that the result does not depend on the order in which libavformat
        // returns its demuxers.
        list.sort();
        return list;
    }();
    return types;
}

bool Asset::isAudiovisualFile(const QString &path)
{
    // One answer for the whole program: the file-type check looks at the contents.
    return FileTypes::isAudiovisualFile(path);
}

void Asset::loadValuesAsynchronouslyForKeys(const QStringList &, std::function<void()> handler)
{
    // Values of assets made in memory are there from the start.
    if (!handler)
        return;
    // Goes through a queue though nothing has to load, so the handler runs off the calling thread
    // as it does for assets that load.
    DispatchQueue::create(QStringLiteral("asset loading"))->async(std::move(handler));
}

Asset::KeyValueStatus Asset::statusOfValueForKey(const QString &key, QString *error) const
{
    static const QStringList known = {AssetKeyPlayable, AssetKeyHasProtectedContent, AssetKeyTracks,
                                      AssetKeyDuration, AssetKeyCommonMetadata};
    if (known.contains(key))
        return KeyValueStatus::Loaded;
    // The message is optional, and `error` is left untouched when the key is known.
    if (error)
        *error = QStringLiteral("Unknown key \"%1\".").arg(key);
    return KeyValueStatus::Failed;
}

void Asset::cancelLoading() {}

bool Asset::playable() const
{
    // One decodable track is enough: a film whose sound cannot be decoded still counts as
    // playable.
    for (const AssetTrackRef &t : tracks())
        if ((t->mediaType() == MediaTypeVideo || t->mediaType() == MediaTypeAudio) && t->isPlayable())
            return true;
    return false;
}

MediaTime Asset::duration() const
{
    // The latest end of the tracks, not the sum of their lengths: tracks over 0-10 s and 5-12 s
    // give 12 s. Tracks with an invalid range are skipped, and without a valid one the result is
    // zero.
    MediaTime longest = MediaTime::zero();
    for (const AssetTrackRef &t : tracks()) {
        const TimeRange r = t->timeRange();
        if (r.isValid())
            longest = MediaTime::maximum(longest, r.end());
    }
    return longest;
}

std::vector<AssetTrackRef> Asset::tracksWithMediaType(const MediaType &mediaType) const
{
    std::vector<AssetTrackRef> out;
    // Keeps the order of tracks(); AssetExportSession relies on it when it takes the front video
    // track for its frame size and rate.
    for (const AssetTrackRef &t : tracks())
        if (t->mediaType() == mediaType)
            out.push_back(t);
    return out;
}

std::vector<AssetTrackRef> Asset::tracksWithMediaCharacteristic(const MediaCharacteristic &characteristic) const
{
    std::vector<AssetTrackRef> out;
    for (const AssetTrackRef &t : tracks())
        if (t->hasMediaCharacteristic(characteristic))
            out.push_back(t);
    return out;
}

AssetTrackRef Asset::trackWithTrackID(PersistentTrackID trackID) const
{
    // Refused before the search, so a track that itself carries the invalid ID is not returned.
    if (trackID == kPersistentTrackID_Invalid)
        return {};
    for (const AssetTrackRef &t : tracks())
        if (t->trackID() == trackID)
            return t;
    return {};
}
