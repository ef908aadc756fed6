#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <memory>

#include "composition/ReversedMovieWriter.h"
#include "composition/VideoImage.h"
#include "platform/foundation/Dispatch.h"

class ProcessingSheet;
class VideoCompositionController;

// The reversal of the window's clips. A clip plays backwards from a reversed copy of its
// file, written once into "Reversed Files" behind the processing sheet and reused through
// the index "references" by every clip of that file in every window (see ReversedMovieWriter
// and ReversedFileIndex). The clips it reverses are those of `clips`, which owns it. Main
// thread only.
class ClipReversal : public QObject
{
    Q_OBJECT

public:
    // Makes the task that writes a copy (ReversedMovieWriter::make unless a test hands its own).
    using WriterMaker = std::function<std::shared_ptr<ReversedMovieWriter>(
        ReversedMovieWriter::Source source, const QUrl &destination, const FileType &fileType,
        ReversedMovieWriterObserver observer)>;

    // What a clip plays backwards from: its reversed copy's asset and bookmark (what the
    // project keeps), and whether it plays the copy.
    struct ReversedCopy
    {
        std::shared_ptr<Asset> asset;
        QByteArray bookmarkData;
        bool isReversed = false;
    };

    explicit ClipReversal(VideoCompositionController &clips);
    ~ClipReversal() override;

    void setWriterMaker(WriterMaker maker);
    // "Reversed Files", made when missing, unless another folder was set.
    QString reversedFilesPath() const;
    void setReversedFilesPath(const QString &folder);

    // The document's reverse command: on the strip's first selected clip, while edits are
    // allowed and nothing works.
    void invertVideoFrom(QObject *sender);
    // Reverses clip indexOfMenuItem: flipped at once when its copy is attached, otherwise
    // the copy is found in the index or, once the user agrees, written.
    void invertVideo(QObject *sender);
    // {"senderIndex": clip index}: the undo and redo of a flip of a clip whose copy is
    // attached, which turn the clip back and forth without touching the disk.
    void invertVideo(const QVariant &record);
    // Attaches the finished copy at `url` to `clip`, which had `before`: bookmark, asset,
    // library, index, undo step, rebuild, then resetReaderWriter. A copy that cannot be
    // played is deleted and the user told.
    void finishWritingWithURL(const QUrl &url, const VideoImageRef &clip, const ReversedCopy &before);
    // Ends the reversal's work: the task let go of, the busy flag cleared, the sheet closed.
    void resetReaderWriter();
    // The sheet the reversal shows over the window while it writes (made at the first one);
    // null before.
    ProcessingSheet *processingSheet() const;
    // Writes the clip's first audio track at `sampleRate` (AAC stereo, 192 kbit/s) into
    // "Temp Files" as "<file name>.m4a" (" 2", " 3" … when taken) and hands it to
    // setupAudioAssetWithURL, which leaves `group`. False when the clip has no audio or the
    // reading or writing cannot start (the group then is not entered).
    bool convertAudioForVideoImage(const VideoImageRef &clip, double sampleRate, const DispatchGroupRef &group);

signals:
    // The reversal's progress as its sheet shows it, from the sheet's opening: the caption
    // (empty when it stays) and the percentage (empty when it stays).
    void reversalProgressChanged(const QString &caption, const QString &percent);

private:
    void invertVideoAtIndex(qsizetype index);
    void reuseReversedFile(const VideoImageRef &clip, const QString &path, const QByteArray &bookmarkData);
    void createReversedFile(const VideoImageRef &clip);
    // The clip with its copy attached turned the other way: the undo step, the strip and the
    // rebuild.
    void registerFlip(const VideoImageRef &clip);
    // The copy was just attached to `clip`, which had `before`: the undo step that gives the
    // clip `before` again (so that the project no longer names the copy), the strip and the
    // rebuild.
    void registerAttachment(const VideoImageRef &clip, const ReversedCopy &before);
    // Undo and redo of an attachment: the clip at the record's "senderIndex" takes `copy`,
    // and the step back to what it had is registered.
    void placeReversedCopy(const QVariant &record, const ReversedCopy &copy);
    void registerCopyStep(qsizetype index, const ReversedCopy &copy);
    void showReversal(VideoImage &clip);
    // The reversal's sheet: shown with the first caption at 0 %, `stop` run when its button
    // is pressed; then its caption or percentage.
    void beginReversalSheet(std::function<void()> stop);
    void showReversalProgress(const QString &caption, const QString &percent);
    void reversalFailed(const QUrl &url);

    VideoCompositionController &m_clips;
    WriterMaker m_makeWriter;
    QString m_reversedFilesPath;
    // The task under way, stopped when it is let go of (and so when the window goes).
    std::shared_ptr<void> m_task;
    QPointer<ProcessingSheet> m_processingSheet;
    std::function<void()> m_reversalStop;
};
