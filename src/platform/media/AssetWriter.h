#pragma once

#include "platform/media/AVSettings.h"
#include "platform/media/AssetWriterInput.h"
#include "platform/media/MediaTime.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <vector>

struct AVPacket;
class AssetWriter;
using AssetWriterRef = std::shared_ptr<AssetWriter>;

// Writes a movie (QuickTime, MPEG-4, M4V) or an audio file (M4A) from its inputs.
//
// The file is written under a temporary name in the destination folder and renamed over the
// destination only when writing completes, so a failed or cancelled writer removes its
// partial file and leaves a file already at the destination untouched.
//
// Life cycle: Unknown (inputs are added) → startWriting → Writing → startSessionAtSourceTime
// → appends → finishWritingWithCompletionHandler → Completed, or Failed (with a one-line
// error) at any step, or Cancelled by cancelWriting. Nothing here throws or traps on bad
// input: a missing encoder, a wrong size or an unwritable folder gives Failed or a refusal.
class AssetWriter : public std::enable_shared_from_this<AssetWriter>
{
public:
    enum class Status { Unknown, Writing, Completed, Failed, Cancelled };

    // Null (with `error`) for a URL that is not a local file, a file type not listed above,
    // or a destination that is a folder.
    static AssetWriterRef assetWriterWithURL(const QUrl &outputURL, const FileType &fileType,
                                             QString *error = nullptr);
    ~AssetWriter();

    QUrl outputURL() const;
    FileType outputFileType() const;

    // The video codecs whose encoder exists here (VideoCodecH264, VideoCodecHEVC,
    // VideoCodecTypeProRes422HQ).
    static QStringList availableVideoCodecs();

    // True while the writer has not started, the input belongs to no writer, no input of its
    // media type was added yet, the file type takes that media and the input's settings
    // can be written (encoder present, sizes and rates usable).
    bool canAddInput(const AssetWriterInputRef &input) const;
    // False with error() saying why when canAddInput refuses.
    bool addInput(const AssetWriterInputRef &input);
    std::vector<AssetWriterInputRef> inputs() const;

    // Opens the encoders and the temporary file and writes the header. False, with the
    // status Failed, when any of it fails (or the writer already started).
    bool startWriting();
    // Samples before `startTime` are dropped; the file's timeline starts at it (time 0).
    void startSessionAtSourceTime(const MediaTime &startTime);

    // Marks every input finished, drains the encoders, closes the file and moves it to the
    // destination; then calls `handler` on a background queue (status Completed or
    // Failed). Called in another state, the handler still runs, the status unchanged.
    void finishWritingWithCompletionHandler(std::function<void()> handler);
    // Stops writing and removes the partial file; status Cancelled. Returns once done.
    void cancelWriting();

    Status status() const;
    QString error() const;

    AssetWriter(const AssetWriter &) = delete;
    AssetWriter &operator=(const AssetWriter &) = delete;

private:
    AssetWriter(const QUrl &url, const FileType &fileType);

    friend class AssetWriterInput;
    // --- used by the inputs --------------------------------------------------------------
    // Valid once the session started.
    MediaTime sessionStartTime() const;
    bool isWriting() const;
    // Muxes one encoded packet (times in its time_base); takes the packet's reference.
    bool writePacket(int streamIndex, AVPacket *packet);
    void fail(const QString &message);
    // Interleaving bookkeeping: end time (seconds after the session start) of the last
    // appended sample, the input finished, a feeding block registered.
    void noteAppended(const AssetWriterInput *input, double endSeconds);
    void noteFinished(const AssetWriterInput *input);
    void noteRequest(const AssetWriterInput *input);
    bool isReadyForMoreMediaData(const AssetWriterInput *input) const;
    // Lets every input with a feeding block run it if it is due.
    void kickPumps();

    bool openFile();
    void finishOnThisThread();
    void discardTemporaryFile();

    struct Private;
    std::unique_ptr<Private> d;
};
