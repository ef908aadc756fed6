/*
 * Turns a local media file into the values an asset reports, using libavformat. Asynchronous
 * requests and the blocking getters both end in load(), which runs readFile() and publishes its
 * result under m_stateLock. readFile() opens the file, builds a track from each usable stream
 * through factsOf(), looks for signs of encryption, and derives duration, metadata and
 * playability. Cancelling raises a counter: a load compares it with the number it was given and
 * drops its result when they differ, so a later call can read the file again. A failed read,
 * unlike a cancelled one, is kept.
 */
#include "platform/media/URLAsset.h"

#include "platform/media/FFmpegSupport.h"
#include "platform/media/FormatDescription.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileTypes.h"

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/display.h>
}

#include <QSet>

#include <vector>

bool assetDemuxerIsExcluded(const AVInputFormat *format); // Asset.cpp

namespace {

// A requested key outside this list is marked Failed at once, whatever the file holds.
const QStringList &knownKeys()
{
    static const QStringList keys = {AssetKeyPlayable, AssetKeyHasProtectedContent, AssetKeyTracks,
                                     AssetKeyDuration, AssetKeyCommonMetadata};
    return keys;
}

// A picture stream that begins this little after the file's start begins at the start, its
// first picture standing in until its own time: an audio encoder's priming delays the
// pictures of Matroska and WebM files by a few milliseconds, and a broadcast recording's
// pictures wait for their first sync sample while the sound runs. A longer lead is meant
// (an empty edit before the pictures) and stays empty.
const double kPictureLeadSeconds = 1.0;

bool isWideGamut(AVColorPrimaries p)
{
    return p == AVCOL_PRI_BT2020 || p == AVCOL_PRI_SMPTE431 || p == AVCOL_PRI_SMPTE432;
}

// The third column (m[2], m[5], m[8]) is left out, since an affine transform has no place for it.
// The entries 0, 65536, -65536, 0 for a-d become 0, 1, -1, 0, a quarter turn.
AffineTransform transformFromDisplayMatrix(const AVStream *st)
{
    size_t size = 0;
    const uint8_t *data = av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (!data || size < 9 * sizeof(int32_t))
        return AffineTransform::identity();
    int32_t m[9];
    // Copied rather than cast, because the side data is a plain byte pointer with no promise of
    // int32_t alignment.
    std::memcpy(m, data, sizeof m);
    // The track header's layout: a, b, u / c, d, v / tx, ty, w; a-d and tx, ty are 16.16.
    const double k = 1.0 / 65536.0;
    return AffineTransform{m[0] * k, m[1] * k, m[3] * k, m[4] * k, m[6] * k, m[7] * k};
}

bool streamIsEncrypted(const AVStream *st)
{
    size_t size = 0;
    return av_stream_get_side_data(st, AV_PKT_DATA_ENCRYPTION_INIT_INFO, &size) != nullptr;
}

enum class MetadataFlavour { None, ID3, ITunes };

MetadataFlavour flavourOf(const AVInputFormat *f)
{
    // libavformat names its QuickTime/MP4 demuxer with a comma-separated list, so "mov" is looked
    // for among the parts; a null format gives an empty name and so None.
    const QByteArray name = f ? QByteArray(f->name) : QByteArray();
    if (name == "mp3")
        return MetadataFlavour::ID3;
    if (name.split(',').contains("mov"))
        return MetadataFlavour::ITunes;
    return MetadataFlavour::None;
}

// Containers of neither flavour give an empty list even when they carry tags, as there is no key
// space to file them under.
QList<MetadataItem> readCommonMetadata(const AVFormatContext *ctx)
{
    QList<MetadataItem> items;
    const MetadataFlavour flavour = flavourOf(ctx->iformat);
    if (flavour == MetadataFlavour::None)
        return items;
    const QString space = flavour == MetadataFlavour::ID3 ? MetadataKeySpaceID3 : MetadataKeySpaceiTunes;
    struct TextKey { const char *av; const char *id3; const char *itunes; QString common; };
    // The literals are split before "ART" and "alb" because a hex escape takes in all hex digits
    // that follow it, and A and a are such digits; the n of "nam" is not.
    const TextKey textKeys[] = {
        {"title", "TIT2", "\xC2\xA9nam", MetadataCommonKeyTitle},
        {"artist", "TPE1", "\xC2\xA9" "ART", MetadataCommonKeyArtist},
        {"album", "TALB", "\xC2\xA9" "alb", MetadataCommonKeyAlbumName},
    };
    for (const TextKey &k : textKeys) {
        if (const AVDictionaryEntry *e = av_dict_get(ctx->metadata, k.av, nullptr, 0))
            items.append(MetadataItem(space, QString::fromUtf8(flavour == MetadataFlavour::ID3 ? k.id3 : k.itunes),
                                      k.common, QString::fromUtf8(e->value)));
    }
    // Pictures arrive as attached-picture streams, in stream order.
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        const AVStream *st = ctx->streams[i];
        if (!(st->disposition & AV_DISPOSITION_ATTACHED_PIC) || st->attached_pic.size <= 0)
            continue;
        // This constructor copies the bytes, so the item stays good after the format context is
        // closed.
        const QByteArray bytes(reinterpret_cast<const char *>(st->attached_pic.data), st->attached_pic.size);
        // Artwork has two shapes: a map with "data" and perhaps "picturetype" for ID3, the bare
        // image bytes for iTunes. Readers of the item must tell them apart by key space.
        if (flavour == MetadataFlavour::ID3) {
            QVariantMap frame;
            frame.insert(QStringLiteral("data"), bytes);
            // libavformat stores the ID3 picture type as the stream's "comment" tag.
            if (const AVDictionaryEntry *e = av_dict_get(st->metadata, "comment", nullptr, 0))
                frame.insert(QStringLiteral("picturetype"), QString::fromUtf8(e->value));
            items.append(MetadataItem(space, QStringLiteral("APIC"), MetadataCommonKeyArtwork, frame));
        } else {
            items.append(MetadataItem(space, QStringLiteral("covr"), MetadataCommonKeyArtwork, bytes));
        }
    }
    return items;
}

// Expects a video or audio stream: whatever is not video is described as audio. The track ID is
// left for readFile() to fill in, since it depends on the other tracks.
AssetTrack::Facts factsOf(const AVFormatContext *ctx, const AVStream *st)
{
    AssetTrack::Facts f;
    const AVCodecParameters *par = st->codecpar;
    f.mediaType = par->codec_type == AVMEDIA_TYPE_VIDEO ? MediaTypeVideo : MediaTypeAudio;
    f.timeBaseNum = st->time_base.num;
    f.timeBaseDen = st->time_base.den;
    f.timelineOrigin = ffmpeg::timelineStartInStream(ffmpeg::timelineStart(ctx), st->time_base);
    // A time base of 1/90000 gives 90000; 1001/30000 gives 29 by integer division. The two max
    // calls keep the divisor and the result at 1 or more.
    f.naturalTimeScale = st->time_base.num == 1 ? st->time_base.den
                                                : std::max(1, st->time_base.den / std::max(1, st->time_base.num));

    // An unknown start, or one before the timeline's zero, counts as zero.
    MediaTime start = ffmpeg::timeFromStream(st->start_time, st->time_base, f.timelineOrigin);
    if (!start.isValid() || start < MediaTime::zero())
        start = MediaTime::zero();
    MediaTime length = ffmpeg::timeFromStream(st->duration, st->time_base);
    if ((!length.isValid() || length < MediaTime::zero()) && ctx->duration > 0) {
        // Matroska gives no stream lengths: the stream runs to the end of the file's span,
        // which is measured from the container's start (before zero, with priming).
        const int64_t spanStart = ctx->start_time != AV_NOPTS_VALUE ? ctx->start_time : 0;
        // With a container start of -7000, a duration of 10007000 and a timeline start of 0, the
        // end is 10000000 microseconds, that is 10 s, not 10.007 s.
        const MediaTime end = MediaTime::make(spanStart + ctx->duration - ffmpeg::timelineStart(ctx), AV_TIME_BASE);
        length = MediaTime::convertScale(end - start, f.naturalTimeScale);
    }
    // Catches a stream with no known length in a file with none either, and a start that lies
    // beyond the computed end.
    if (!length.isValid() || length < MediaTime::zero())
        length = MediaTime::zero();
    // The length grows by what the start loses, so the end stays put: a start of 0.04 s and length
    // of 10 s become 0 and 10.04 s. A start of exactly 1 s is left alone.
    if (f.mediaType == MediaTypeVideo && start > MediaTime::zero() && start.seconds() < kPictureLeadSeconds) {
        length = length + start;
        start = MediaTime::zero();
    }
    f.timeRange = TimeRange::make(start, length);

    if (f.mediaType == MediaTypeVideo) {
        // Pictures of non-square pixels (anamorphic DVD and DV video) are shown wider or
        // narrower than they are coded: the natural size is the shape they are shown at.
        const AVRational pixel = av_guess_sample_aspect_ratio(const_cast<AVFormatContext *>(ctx),
                                                              const_cast<AVStream *>(st), nullptr);
        // Only the width is stretched: 720 coded pixels with a 16:15 pixel shape give 768. An
        // unknown shape (0 in either part) counts as square.
        const double width = pixel.num > 0 && pixel.den > 0 && pixel.num != pixel.den
            ? std::max(1.0, std::round(par->width * av_q2d(pixel)))
            : double(par->width);
        f.naturalSize = Size{width, double(par->height)};
        f.preferredTransform = transformFromDisplayMatrix(st);
        // The two rates are preferred in opposite order below: the average describes the nominal
        // rate, the real base rate the shortest frame. Either stands in when the other is unset.
        const AVRational avg = st->avg_frame_rate, real = st->r_frame_rate;
        if (avg.num > 0 && avg.den > 0)
            f.nominalFrameRate = float(av_q2d(avg));
        else if (real.num > 0 && real.den > 0)
            f.nominalFrameRate = float(av_q2d(real));
        // The real base rate is the finest rate all timestamps fit: its period is the
        // shortest frame duration.
        if (real.num > 0 && real.den > 0)
            f.minFrameDuration = MediaTime::make(real.den, real.num);
        else if (avg.num > 0 && avg.den > 0)
            f.minFrameDuration = MediaTime::make(avg.den, avg.num);
        f.wideGamut = isWideGamut(AVColorPrimaries(par->color_primaries));
    }
    if (par->bit_rate > 0)
        f.estimatedDataRate = float(par->bit_rate);
    if (FormatDescriptionRef d = FormatDescription::createFromCodecParameters(par))
        f.formatDescriptions.push_back(d);
    // Tells only whether this libavcodec has a decoder for the codec; none is opened here.
    f.decodable = avcodec_find_decoder(par->codec_id) != nullptr;
    return f;
}

} // namespace

// Opens nothing yet. The asset must live in a shared_ptr, because loading calls
// shared_from_this().
std::shared_ptr<URLAsset> URLAsset::create(const QUrl &url)
{
    return std::shared_ptr<URLAsset>(new URLAsset(url));
}

URLAsset::~URLAsset() = default;

void URLAsset::loadValuesAsynchronouslyForKeys(const QStringList &keys, std::function<void()> handler)
{
    // Taken before the keys are marked Loading: a cancel that falls in between then makes load()
    // return false, rather than letting the load run on as if it had come after the cancel.
    const uint64_t generation = m_cancelGeneration.load();
    {
        std::lock_guard<std::mutex> guard(m_stateLock);
        for (const QString &key : keys) {
            if (!knownKeys().contains(key))
                m_status.insert(key, KeyValueStatus::Failed);
            else if (m_loaded)
                m_status.insert(key, m_values.ok ? KeyValueStatus::Loaded : KeyValueStatus::Failed);
            else
                m_status.insert(key, KeyValueStatus::Loading);
        }
    }
    // Holds the asset alive until the block has run, even if the caller lets go of it.
    auto self = std::static_pointer_cast<const URLAsset>(shared_from_this());
    // Each call makes its own queue, so blocks may overlap; m_loadLock lets one read at a time and
    // the rest find its result.
    DispatchQueue::create(QStringLiteral("asset loading"))->async([self, keys, handler, generation] {
        const bool done = self->load(generation);
        {
            std::lock_guard<std::mutex> guard(self->m_stateLock);
            for (const QString &key : keys) {
                auto it = self->m_status.find(key);
                // Settles only keys still Loading: one that cancelLoading() has already turned to
                // Cancelled, or an unknown one marked Failed, keeps its status.
                if (it == self->m_status.end() || *it != KeyValueStatus::Loading)
                    continue;
                *it = !done ? KeyValueStatus::Cancelled
                            : (self->m_values.ok ? KeyValueStatus::Loaded : KeyValueStatus::Failed);
            }
        }
        // Called after m_stateLock is released, so the handler may ask for statuses without
        // deadlock. It runs after failure and cancellation too, hence must check them.
        if (handler)
            handler();
    });
}

// Reports only what was asked for through loadValuesAsynchronouslyForKeys(): a key never requested
// is Unknown even when a getter has loaded the file. `error` is written for Failed and Cancelled
// and otherwise left untouched.
Asset::KeyValueStatus URLAsset::statusOfValueForKey(const QString &key, QString *error) const
{
    std::lock_guard<std::mutex> guard(m_stateLock);
    const KeyValueStatus status = m_status.value(key, KeyValueStatus::Unknown);
    if (error) {
        if (status == KeyValueStatus::Failed)
            *error = knownKeys().contains(key) ? m_values.error : QStringLiteral("Unknown key \"%1\".").arg(key);
        else if (status == KeyValueStatus::Cancelled)
            *error = QStringLiteral("Loading was cancelled.");
    }
    return status;
}

void URLAsset::cancelLoading()
{
    // A load under way sees the new number at its next check. Statuses change below without
    // waiting for it, as m_loadLock is not taken; values already loaded stay.
    ++m_cancelGeneration;
    std::lock_guard<std::mutex> guard(m_stateLock);
    for (auto it = m_status.begin(); it != m_status.end(); ++it)
        if (*it == KeyValueStatus::Loading)
            *it = KeyValueStatus::Cancelled;
}

bool URLAsset::load(uint64_t generation) const
{
    // Taken before m_stateLock, an order to keep. Later callers wait here and then find m_loaded
    // set, while status queries and cancels need only m_stateLock, which is free during the read.
    std::lock_guard<std::mutex> loading(m_loadLock);
    {
        std::lock_guard<std::mutex> guard(m_stateLock);
        if (m_loaded)
            return true;
    }
    if (m_cancelGeneration.load() != generation)
        return false;
    Values v = readFile(generation);
    // Checked again because a read cut short by a cancel may look like a failure, and storing that
    // would make it permanent.
    if (m_cancelGeneration.load() != generation)
        return false;
    std::lock_guard<std::mutex> guard(m_stateLock);
    m_values = std::move(v);
    // Set for a failed read as well, so true from load() means finished, not successful;
    // m_values.ok tells which.
    m_loaded = true;
    return true;
}

// Blocks until the file is read. A cancel during the read yields the empty values: not ok, no
// tracks, invalid duration.
const URLAsset::Values &URLAsset::values() const
{
    static const Values none;
    if (!load(m_cancelGeneration.load()))
        return none;
    // Loaded values never change again, so the reference stays good without the lock.
    return m_values;
}

// Works on local data and leaves storing to load(). Each early return hands back `ok` false with
// an error text.
URLAsset::Values URLAsset::readFile(uint64_t generation) const
{
    Values v;
    QString error;
    auto cancelled = [this, generation] { return m_cancelGeneration.load() != generation; };
    ffmpeg::FormatContextPtr ctx = ffmpeg::openInput(m_url.toLocalFile(), &error, cancelled);
    if (!ctx) {
        v.error = error;
        return v;
    }
    if (assetDemuxerIsExcluded(ctx->iformat)) {
        v.error = QStringLiteral("The file is not a movie or an audio file.");
        return v;
    }
    if (!FileTypes::findStreamFacts(ctx.get())) {
        v.error = QStringLiteral("The file is damaged or in an unknown format.");
        return v;
    }

    auto self = std::const_pointer_cast<Asset>(shared_from_this());
    QSet<PersistentTrackID> usedIDs;
    std::vector<int> streams;
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        const AVStream *st = ctx->streams[i];
        const AVMediaType type = st->codecpar->codec_type;
        // Attached pictures are cover art; they go into the metadata instead of becoming tracks.
        if ((type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO) || (st->disposition & AV_DISPOSITION_ATTACHED_PIC))
            continue;
        if (type == AVMEDIA_TYPE_VIDEO && (st->codecpar->width <= 0 || st->codecpar->height <= 0))
            continue;
        if (type == AVMEDIA_TYPE_AUDIO && (st->codecpar->sample_rate <= 0 || st->codecpar->ch_layout.nb_channels <= 0))
            continue;
        AssetTrack::Facts facts = factsOf(ctx.get(), st);
        // Containers that number their tracks keep those numbers; others count from 1.
        PersistentTrackID id = st->id > 0 ? PersistentTrackID(st->id) : PersistentTrackID(i + 1);
        // IDs must be unique within the asset. If stream 0 has no ID it takes 1; a stream 1 that
        // is numbered 1 then moves on to 2.
        while (usedIDs.contains(id))
            ++id;
        usedIDs.insert(id);
        facts.trackID = id;
        if (streamIsEncrypted(st))
            v.hasProtectedContent = true;
        // Passes the stream's index in the file, not its place among the tracks, as skipped
        // streams leave gaps. The facts are moved from, so the track ID has to be set before this.
        v.tracks.push_back(AssetTrack::create(self, m_url, int(i), std::move(facts)));
        streams.push_back(int(i));
    }
    if (v.tracks.empty()) {
        v.error = QStringLiteral("The file has no audio or video.");
        return v;
    }

    // Encrypted samples show themselves by their side data; a few packets tell.
    if (!v.hasProtectedContent) {
        ffmpeg::PacketPtr pkt(av_packet_alloc());
        // Reading moves the context forward, which does no harm as nothing below needs packets.
        // The limit of 32 bounds the work on long files; a failed allocation skips the check.
        for (int n = 0; pkt && n < 32 && !cancelled(); ++n) {
            if (av_read_frame(ctx.get(), pkt.get()) < 0)
                break;
            size_t size = 0;
            const bool encrypted = av_packet_get_side_data(pkt.get(), AV_PKT_DATA_ENCRYPTION_INFO, &size) != nullptr;
            // Must follow the side data test, since it frees that data, and come before the break,
            // so that each packet read is released.
            av_packet_unref(pkt.get());
            if (encrypted) {
                v.hasProtectedContent = true;
                break;
            }
        }
    }

    // The asset lasts until its latest track end: tracks ending at 10 s and 10.5 s give 10.5 s.
    v.duration = MediaTime::zero();
    for (const AssetTrackRef &t : v.tracks)
        v.duration = MediaTime::maximum(v.duration, t->timeRange().end());
    v.commonMetadata = readCommonMetadata(ctx.get());
    // One playable track is enough, but protection found anywhere rules out the whole asset.
    v.playable = !v.hasProtectedContent
        && std::any_of(v.tracks.begin(), v.tracks.end(), [](const AssetTrackRef &t) { return t->isPlayable(); });
    v.ok = true;
    return v;
}

// Like the getters below, reads the file on the calling thread if that is still to be done, or
// waits for a load in progress.
bool URLAsset::playable() const
{
    return values().playable;
}

bool URLAsset::hasProtectedContent() const
{
    return values().hasProtectedContent;
}

MediaTime URLAsset::duration() const
{
    const Values &v = values();
    // Keeps "could not be read" (invalid) apart from a readable file of zero length.
    return v.ok ? v.duration : MediaTime::invalid();
}

std::vector<AssetTrackRef> URLAsset::tracks() const
{
    return values().tracks;
}

QList<MetadataItem> URLAsset::commonMetadata() const
{
    return values().commonMetadata;
}
