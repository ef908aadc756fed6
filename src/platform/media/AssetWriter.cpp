/*
 * Muxes the packets that the inputs' encoders produce into a temporary file beside the destination
 * and renames it into place once the file is complete. Packets arrive through writePacket, which
 * holds back the newest one of a stream until the next arrives, and finishOnThisThread writes the
 * last ones, the trailer and then does the rename. The note methods record how far each input has
 * got; isReadyForMoreMediaData reads that to pace them, and kickPumps makes the inputs look again
 * after a change. Status, error and muxer state are shared under one lock, while a second one
 * keeps finishing, cancelling and destruction apart. Inputs must be added before startWriting, and
 * samples are accepted only after startSessionAtSourceTime.
 */
#include "platform/media/AssetWriter.h"

#include "platform/media/FFmpegSupport.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <filesystem>
#include <mutex>
#include <system_error>

namespace assetwriter {

// An input this far ahead (seconds) of another one still being fed waits for it, so that
// the file stays interleaved and neither encoder races away from the other.
constexpr double kInterleavingWindow = 1.0;

// How far one input has been fed. The entry is added together with the input itself, whose
// reference in the writer's inputs keeps the raw pointer used as key valid.
struct TrackState
{
    const AssetWriterInput *input = nullptr;
    // Seconds after the session start; it only grows.
    double lastEnd = 0;
    bool appended = false;
    bool finished = false;
    // Set once a feeding block is registered, so an input that is about to deliver counts in the
    // pacing even before its first sample.
    bool requested = false;
};

// Muxing state of one track, found by the muxer's stream index rather than by the input.
struct StreamState
{
    // Each packet waits for its successor, whose decode time gives its duration: encoders
    // leave durations out, and the container needs them for an exact track length.
    AVPacket *pending = nullptr;
    // In the stream's time base; 0 until a duration is known. It stands in for the duration of the
    // last packet, which has no successor.
    int64_t lastDuration = 0;
};

// Any type accepted here needs a muxer in openFile, where QuickTime has no branch of its own and
// takes the "mov" default.
bool knownFileType(const FileType &type)
{
    return type == FileTypeQuickTimeMovie || type == FileTypeMPEG4 || type == FileTypeM4V || type == FileTypeM4A;
}

} // namespace assetwriter

struct AssetWriter::Private
{
    // These three are set in the constructor and not changed afterwards, so they are read without
    // the lock.
    QUrl url;
    FileType fileType;
    QString path;

    // Inputs call the writer while holding their own encodeLock. Calling openEncoder,
    // flushEncoder, closeEncoder or markAsFinished with this lock held would take the two in the
    // opposite order and could deadlock. The mutex is not recursive either: methods ending in
    // Locked expect it held, the others take it themselves.
    mutable std::mutex lock; // everything below
    Status status = Status::Unknown;
    QString error;
    std::vector<AssetWriterInputRef> inputs;
    std::vector<assetwriter::TrackState> tracks;
    AVFormatContext *format = nullptr;
    bool fileOpen = false;
    // Empty when there is no partial file to remove, which is also how a completed file escapes
    // the clean-up.
    QString temporaryPath;
    std::vector<assetwriter::StreamState> streams;
    // Invalid until the session starts; the inputs refuse samples as long as it is.
    MediaTime sessionStart;

    // Serialises finishing, cancelling and destruction.
    std::mutex endLock;

    // Null for an input that was not added here. The lock must be held while the result is used,
    // since adding an input may move the entries.
    assetwriter::TrackState *track(const AssetWriterInput *input)
    {
        for (assetwriter::TrackState &t : tracks)
            if (t.input == input)
                return &t;
        return nullptr;
    }

    // The first failure wins: once the status is Failed, Completed or Cancelled, a later message
    // changes neither status nor error.
    void failLocked(const QString &message)
    {
        if (status == Status::Writing || status == Status::Unknown) {
            status = Status::Failed;
            error = message;
        }
    }

    // Frees the muxer; the caller removes the file.
    void releaseFormatLocked()
    {
        // The held packets are freed even if they were never written. Calling this again is
        // harmless, because everything is reset.
        for (assetwriter::StreamState &s : streams)
            av_packet_free(&s.pending);
        streams.clear();
        if (format) {
            // avformat_free_context does not close the file, so it has to be closed while the
            // context still exists.
            if (fileOpen)
                avio_closep(&format->pb);
            avformat_free_context(format);
            format = nullptr;
        }
        fileOpen = false;
    }

    // Hands the packet's reference to the muxer, which may keep it back to order the streams by
    // decode time. The packet structure itself stays with the caller, blank and ready for reuse,
    // after success and failure alike.
    bool writeLocked(AVPacket *packet)
    {
        const int rc = av_interleaved_write_frame(format, packet);
        if (rc < 0) {
            av_packet_unref(packet);
            failLocked(QStringLiteral("Writing %1 failed: %2").arg(path, ffmpeg::errorString(rc)));
            return false;
        }
        return true;
    }
};

AssetWriter::AssetWriter(const QUrl &url, const FileType &fileType) : d(std::make_unique<Private>())
{
    d->url = url;
    d->fileType = fileType;
    d->path = url.toLocalFile();
}

// A writer dropped before completion removes its partial file here. The inputs may outlive it:
// they hold it weakly, so their later appends find no writer and return false.
AssetWriter::~AssetWriter()
{
    std::lock_guard end(d->endLock);
    std::vector<AssetWriterInputRef> inputs;
    {
        std::lock_guard guard(d->lock);
        inputs = d->inputs;
    }
    for (const AssetWriterInputRef &input : inputs) {
        input->dropRequest();
        input->closeEncoder();
    }
    discardTemporaryFile();
}

// Refuses what can be told from the URL and type alone; an unwritable folder shows up later, in
// openFile. The result must be owned by a shared pointer, because addInput and finishing call
// shared_from_this.
AssetWriterRef AssetWriter::assetWriterWithURL(const QUrl &outputURL, const FileType &fileType, QString *error)
{
    auto refuse = [error](const QString &message) {
        if (error)
            *error = message;
        return AssetWriterRef();
    };
    if (!outputURL.isLocalFile() || outputURL.toLocalFile().isEmpty())
        return refuse(QStringLiteral("The destination %1 is not a local file.").arg(outputURL.toString()));
    if (!assetwriter::knownFileType(fileType))
        return refuse(QStringLiteral("The file type %1 cannot be written.").arg(fileType));
    const QFileInfo info(outputURL.toLocalFile());
    if (info.isDir())
        return refuse(QStringLiteral("The destination %1 is a folder.").arg(info.filePath()));
    ffmpeg::quietLogging();
    return AssetWriterRef(new AssetWriter(outputURL, fileType));
}

QUrl AssetWriter::outputURL() const
{
    return d->url;
}

FileType AssetWriter::outputFileType() const
{
    return d->fileType;
}

// The encoder names must match those the input opens, or a codec would be offered here and refused
// by checkSettings.
QStringList AssetWriter::availableVideoCodecs()
{
    QStringList codecs;
    if (avcodec_find_encoder_by_name("libx264"))
        codecs << VideoCodecH264;
    if (avcodec_find_encoder_by_name("libx265"))
        codecs << VideoCodecHEVC;
    if (avcodec_find_encoder_by_name("prores_ks"))
        codecs << VideoCodecTypeProRes422HQ;
    return codecs;
}

bool AssetWriter::canAddInput(const AssetWriterInputRef &input) const
{
    if (!input)
        return false;
    {
        std::lock_guard guard(d->lock);
        if (d->status != Status::Unknown)
            return false;
        for (const AssetWriterInputRef &other : d->inputs)
            if (other == input || other->mediaType() == input->mediaType())
                return false;
    }
    // checkSettings returns the reason for a refusal, so empty means usable. It also refuses an
    // input that already belongs to a writer.
    return input->checkSettings(d->fileType).isEmpty();
}

// Makes the same checks as canAddInput, but keeps the reason. A refusal sets the error and leaves
// the status Unknown, so another input can still be added and writing started.
bool AssetWriter::addInput(const AssetWriterInputRef &input)
{
    if (!input)
        return false;
    QString why = input->checkSettings(d->fileType);
    std::lock_guard guard(d->lock);
    if (d->status != Status::Unknown)
        why = QStringLiteral("Inputs cannot be added once writing has started.");
    for (const AssetWriterInputRef &other : d->inputs)
        if (why.isEmpty() && (other == input || other->mediaType() == input->mediaType()))
            why = QStringLiteral("The writer already has a %1 input.")
                      .arg(input->mediaType() == MediaTypeVideo ? QStringLiteral("video") : QStringLiteral("audio"));
    if (!why.isEmpty()) {
        d->error = why;
        return false;
    }
    // Attached only after all checks have passed, since an attached input is refused by every
    // writer from then on.
    input->attachToWriter(shared_from_this());
    d->inputs.push_back(input);
    assetwriter::TrackState track;
    track.input = input.get();
    d->tracks.push_back(track);
    return true;
}

std::vector<AssetWriterInputRef> AssetWriter::inputs() const
{
    std::lock_guard guard(d->lock);
    return d->inputs;
}

bool AssetWriter::startWriting()
{
    const bool started = openFile();
    // Feeding blocks registered before the start may run now (and, after a failure, run
    // to their end).
    kickPumps();
    return started;
}

// Opens the encoders first, then the file, then writes the header, and sets Writing last. A
// failure at any step sets Failed, and because only Unknown is accepted at the top, a writer
// cannot be started a second time.
bool AssetWriter::openFile()
{
    std::vector<AssetWriterInputRef> inputs;
    {
        std::lock_guard guard(d->lock);
        if (d->status != Status::Unknown)
            return false;
        if (d->inputs.empty()) {
            d->failLocked(QStringLiteral("The writer has no inputs."));
            return false;
        }
        // Works on a copy so that the encoders can be opened without the lock.
        inputs = d->inputs;
    }

    bool proRes = false;
    for (const AssetWriterInputRef &input : inputs)
        proRes = proRes || input->isProRes();

    // MPEG-4 and M4V take ProRes only through the QuickTime writer, under their own brand.
    const char *muxer = "mov";
    // Null keeps the muxer's own brand.
    const char *brand = nullptr;
    if (d->fileType == FileTypeM4A) {
        muxer = "ipod";
    } else if (d->fileType == FileTypeM4V) {
        muxer = proRes ? "mov" : "mp4";
        brand = "M4V ";
    } else if (d->fileType == FileTypeMPEG4) {
        muxer = proRes ? "mov" : "mp4";
        brand = proRes ? "isom" : nullptr;
    }

    // For clip.mov this gives a name like .clip.mov.0123456789ab.part. Being in the destination's
    // folder keeps the final rename within one file system, and the random part keeps two writers
    // for the same destination apart.
    const QFileInfo destination(d->path);
    const QString temporaryPath = destination.dir().filePath(
        QStringLiteral(".%1.%2.part").arg(destination.fileName(), QUuid::createUuid().toString(QUuid::Id128).left(12)));

    QString error;
    AVFormatContext *format = nullptr;
    // The muxer is asked for by name, as the .part ending says nothing about the format.
    int rc = avformat_alloc_output_context2(&format, nullptr, muxer, nullptr);
    if (rc < 0 || !format) {
        std::lock_guard guard(d->lock);
        d->failLocked(QStringLiteral("Cannot create the %1 writer: %2").arg(muxer, ffmpeg::errorString(rc)));
        return false;
    }
    {
        std::lock_guard guard(d->lock);
        d->format = format;
        d->temporaryPath = temporaryPath;
    }

    for (const AssetWriterInputRef &input : inputs) {
        if (!input->openEncoder(format, &error)) {
            // Closes the encoders already opened as well, before the lock is taken.
            for (const AssetWriterInputRef &i : inputs)
                i->closeEncoder();
            std::lock_guard guard(d->lock);
            d->failLocked(error);
            d->releaseFormatLocked();
            return false;
        }
    }

    std::lock_guard guard(d->lock);
    rc = avio_open(&format->pb, QFile::encodeName(temporaryPath).constData(), AVIO_FLAG_WRITE);
    if (rc < 0) {
        d->failLocked(QStringLiteral("Cannot write in the folder %1: %2")
                          .arg(QDir::toNativeSeparators(destination.absolutePath()), ffmpeg::errorString(rc)));
        d->releaseFormatLocked();
        return false;
    }
    d->fileOpen = true;
    AVDictionary *options = nullptr;
    if (brand)
        av_dict_set(&options, "brand", brand, 0);
    rc = avformat_write_header(format, &options);
    // avformat_write_header leaves the options it did not use in the dictionary, which remains
    // ours to free.
    av_dict_free(&options);
    if (rc < 0) {
        d->failLocked(QStringLiteral("Cannot write a %1 file with these settings: %2")
                          .arg(destination.suffix(), ffmpeg::errorString(rc)));
        // Closes the file, so that it can be removed next.
        d->releaseFormatLocked();
        QFile::remove(temporaryPath);
        return false;
    }
    // One entry per muxer stream, so the index an input got from openEncoder is valid here.
    d->streams.resize(format->nb_streams);
    d->status = Status::Writing;
    return true;
}

// Takes effect once, and only while writing: a call before startWriting, a second call or a time
// that is not numeric is ignored.
void AssetWriter::startSessionAtSourceTime(const MediaTime &startTime)
{
    {
        std::lock_guard guard(d->lock);
        if (d->status != Status::Writing || d->sessionStart.isValid() || !startTime.isNumeric())
            return;
        d->sessionStart = startTime;
    }
    kickPumps();
}

void AssetWriter::finishWritingWithCompletionHandler(std::function<void()> handler)
{
    auto queue = DispatchQueue::create(QStringLiteral("%1 writer completion queue").arg(QFileInfo(d->path).fileName()));
    // The captured reference keeps the writer alive until the handler has run. The handler is
    // called with none of the writer's locks held, so it may query status and error.
    queue->async([self = shared_from_this(), handler = std::move(handler)]() {
        self->finishOnThisThread();
        if (handler)
            handler();
    });
}

// Stops the inputs, drains them, writes what is held back and moves the file into place. After a
// failure it still closes the encoders and removes the partial file, but keeps the status and its
// error.
void AssetWriter::finishOnThisThread()
{
    std::lock_guard end(d->endLock);
    std::vector<AssetWriterInputRef> inputs;
    {
        std::lock_guard guard(d->lock);
        if (d->status != Status::Writing && d->status != Status::Failed)
            return;
        inputs = d->inputs;
    }
    // Marking an input finished waits for an append in progress and refuses later ones, so no
    // sample can slip in behind the flush.
    for (const AssetWriterInputRef &input : inputs) {
        input->markAsFinished();
        input->dropRequest();
    }
    // Flushing comes before closing, which frees the codec. The drained packets arrive through
    // writePacket, so the status has to be Writing still; after a failure they are dropped there.
    for (const AssetWriterInputRef &input : inputs)
        input->flushEncoder();
    for (const AssetWriterInputRef &input : inputs)
        input->closeEncoder();

    std::unique_lock guard(d->lock);
    if (d->status == Status::Writing) {
        for (size_t i = 0; i < d->streams.size() && d->status == Status::Writing; ++i) {
            assetwriter::StreamState &s = d->streams[i];
            if (!s.pending)
                continue;
            // The last packet of a stream has no successor to measure against. It repeats the
            // previous duration, or takes 1/30 s if there was none: 3000 ticks in a time base of
            // 1/90000.
            if (s.pending->duration <= 0) {
                const AVStream *st = d->format->streams[i];
                s.pending->duration = s.lastDuration > 0
                    ? s.lastDuration
                    : av_rescale_q(1, AVRational{1, 30}, st->time_base);
            }
            d->writeLocked(s.pending);
        }
        if (d->status == Status::Writing) {
            // Also writes out the packets the muxer still holds for interleaving, so it must
            // follow the last writeLocked.
            const int rc = av_write_trailer(d->format);
            if (rc < 0)
                d->failLocked(QStringLiteral("Closing %1 failed: %2").arg(d->path, ffmpeg::errorString(rc)));
        }
    }
    if (d->status != Status::Writing) {
        // discardTemporaryFile takes the same lock.
        guard.unlock();
        discardTemporaryFile();
        return;
    }
    // Closed here rather than in releaseFormatLocked because the result matters: data still
    // buffered is written now, and a full disk may only show at this point. Clearing fileOpen
    // prevents a second close.
    const int closeResult = d->fileOpen ? avio_closep(&d->format->pb) : 0;
    d->fileOpen = false;
    d->releaseFormatLocked();
    std::error_code ec;
    if (closeResult < 0) {
        d->failLocked(QStringLiteral("Closing %1 failed: %2").arg(d->path, ffmpeg::errorString(closeResult)));
    } else {
        // rename() replaces an existing destination in one step, so readers of the old
        // file never see a half-written one.
        std::filesystem::rename(QFile::encodeName(d->temporaryPath).toStdString(),
                                QFile::encodeName(d->path).toStdString(), ec);
        if (ec)
            d->failLocked(QStringLiteral("Cannot save %1: %2").arg(d->path, QString::fromStdString(ec.message())));
    }
    if (d->status == Status::Writing) {
        d->status = Status::Completed;
        // The name no longer belongs to a partial file, so a later clean-up has nothing to remove.
        d->temporaryPath.clear();
        return;
    }
    guard.unlock();
    discardTemporaryFile();
}

// Also turns a failed writer into a cancelled one and clears its error; a completed one is left
// alone. If finishing is already running, this waits for it and then usually finds the writer
// completed.
void AssetWriter::cancelWriting()
{
    std::lock_guard end(d->endLock);
    std::vector<AssetWriterInputRef> inputs;
    {
        std::lock_guard guard(d->lock);
        if (d->status == Status::Completed || d->status == Status::Cancelled)
            return;
        // Set before the encoders are closed, so that an append still running has its packets
        // refused while closeEncoder waits for it.
        d->status = Status::Cancelled;
        d->error.clear();
        inputs = d->inputs;
        for (assetwriter::TrackState &t : d->tracks)
            t.finished = true;
    }
    for (const AssetWriterInputRef &input : inputs) {
        input->dropRequest();
        input->closeEncoder();
    }
    discardTemporaryFile();
}

// Closes the file before removing it. Taking the path out under the lock makes a repeated call do
// nothing.
void AssetWriter::discardTemporaryFile()
{
    QString path;
    {
        std::lock_guard guard(d->lock);
        d->releaseFormatLocked();
        path = d->temporaryPath;
        d->temporaryPath.clear();
    }
    if (!path.isEmpty())
        QFile::remove(path);
}

AssetWriter::Status AssetWriter::status() const
{
    std::lock_guard guard(d->lock);
    return d->status;
}

QString AssetWriter::error() const
{
    std::lock_guard guard(d->lock);
    return d->error;
}

MediaTime AssetWriter::sessionStartTime() const
{
    std::lock_guard guard(d->lock);
    return d->sessionStart;
}

bool AssetWriter::isWriting() const
{
    std::lock_guard guard(d->lock);
    return d->status == Status::Writing;
}

// On every return the caller's packet is blank, its data either moved or released, so the encoding
// loop can reuse it. Output runs one packet behind in each stream.
bool AssetWriter::writePacket(int streamIndex, AVPacket *packet)
{
    std::lock_guard guard(d->lock);
    if (d->status != Status::Writing || !d->format || streamIndex < 0 || streamIndex >= int(d->streams.size())) {
        av_packet_unref(packet);
        return false;
    }
    AVStream *st = d->format->streams[streamIndex];
    // Writing the header may change a stream's time base, so the encoder's times are converted to
    // the one the muxer settled on.
    av_packet_rescale_ts(packet, packet->time_base, st->time_base);
    packet->time_base = st->time_base;
    packet->stream_index = streamIndex;

    assetwriter::StreamState &s = d->streams[size_t(streamIndex)];
    if (s.pending) {
        // Decode times are used because they rise from packet to packet, while presentation times
        // jump with reordered frames. Held at 3000 and followed by 6003, a packet gets a duration
        // of 3003. A duration the encoder did supply is kept.
        if (s.pending->duration <= 0 && packet->dts != AV_NOPTS_VALUE && s.pending->dts != AV_NOPTS_VALUE
            && packet->dts > s.pending->dts)
            s.pending->duration = packet->dts - s.pending->dts;
        if (s.pending->duration > 0)
            s.lastDuration = s.pending->duration;
        if (!d->writeLocked(s.pending)) {
            av_packet_unref(packet);
            return false;
        }
    } else {
        // Allocated for the first packet of a stream; afterwards the structure blanked by
        // writeLocked is filled again.
        s.pending = av_packet_alloc();
        if (!s.pending) {
            av_packet_unref(packet);
            d->failLocked(QStringLiteral("Out of memory while writing %1.").arg(d->path));
            return false;
        }
    }
    av_packet_move_ref(s.pending, packet);
    return true;
}

void AssetWriter::fail(const QString &message)
{
    {
        std::lock_guard guard(d->lock);
        d->failLocked(message);
    }
    // Called after the lock is released, as the inputs ask the writer for readiness in turn. It
    // lets waiting inputs notice the failure.
    kickPumps();
}

// Progress on one track may release another that was waiting for it, hence the kick.
void AssetWriter::noteAppended(const AssetWriterInput *input, double endSeconds)
{
    {
        std::lock_guard guard(d->lock);
        if (assetwriter::TrackState *t = d->track(input)) {
            t->appended = true;
            if (endSeconds > t->lastEnd)
                t->lastEnd = endSeconds;
        }
    }
    kickPumps();
}

void AssetWriter::noteFinished(const AssetWriterInput *input)
{
    {
        std::lock_guard guard(d->lock);
        if (assetwriter::TrackState *t = d->track(input))
            t->finished = true;
    }
    kickPumps();
}

// No kick here: the input schedules its own feeding block right after this call.
void AssetWriter::noteRequest(const AssetWriterInput *input)
{
    std::lock_guard guard(d->lock);
    if (assetwriter::TrackState *t = d->track(input))
        t->requested = true;
}

// An input waits while it is more than the window ahead of another active one. With ends at 3.2 s
// and 2.1 s the first waits, since 3.2 > 3.1; once the other reaches 2.5 s it may go on. The
// unfinished track that is furthest behind is not held back, so two inputs cannot wait for each
// other.
bool AssetWriter::isReadyForMoreMediaData(const AssetWriterInput *input) const
{
    std::lock_guard guard(d->lock);
    const assetwriter::TrackState *me = nullptr;
    for (const assetwriter::TrackState &t : d->tracks)
        if (t.input == input)
            me = &t;
    if (!me || me->finished)
        return false;
    // After a failure an unfinished input counts as ready, so its feeding block runs and learns
    // from the refused appends that writing is over.
    if (d->status == Status::Failed || d->status == Status::Cancelled)
        return true;
    if (d->status != Status::Writing)
        return false;
    for (const assetwriter::TrackState &other : d->tracks) {
        // A track with neither a sample nor a feeding block is left out: its end of 0 would
        // otherwise stop the others after one second.
        if (&other == me || other.finished || !(other.appended || other.requested))
            continue;
        if (me->lastEnd > other.lastEnd + assetwriter::kInterleavingWindow)
            return false;
    }
    return true;
}

// Copies the list first, because schedulePump comes back to isReadyForMoreMediaData, which takes
// the lock.
void AssetWriter::kickPumps()
{
    std::vector<AssetWriterInputRef> inputs;
    {
        std::lock_guard guard(d->lock);
        inputs = d->inputs;
    }
    for (const AssetWriterInputRef &input : inputs)
        input->schedulePump();
}
