// Clip reversal: a clip plays backwards from a reversed copy of its whole file. The first
// reversal of a file asks the user, writes the copy behind the processing sheet, imports it
// into the media library and records it in the index "references"; every later clip of the
// file, in any window, attaches that copy without asking; a clip with its copy attached
// only flips between forward and backward play, which is also what undo and redo of a flip
// do. Undo of the reversal that attached the copy takes it off the clip again (the project
// then names no file the clip does not play), and redo attaches the same copy again.
//
// Everything here runs on the main thread; the copy is written by ReversedMovieWriter on
// queues of its own, and waiting for a loaded copy happens on a completion queue.

#include "composition/ClipReversal.h"

#include "composition/CompositionHost.h"
#include "composition/MediaLibrary.h"
#include "composition/ReversedFileIndex.h"
#include "composition/VideoCompositionController.h"
#include "controls/Alert.h"
#include "controls/ProcessingSheet.h"

#include "platform/foundation/AppFolders.h"
#include "platform/foundation/BookmarkData.h"
#include "platform/foundation/UndoManager.h"
#include "platform/media/AVSettings.h"
#include "platform/media/Asset.h"
#include "platform/media/AssetReader.h"
#include "platform/media/AssetReaderOutputSettings.h"
#include "platform/media/AssetReaderTrackOutput.h"
#include "platform/media/AssetTrack.h"
#include "platform/media/AssetWriter.h"
#include "platform/media/AssetWriterInput.h"
#include "platform/media/MediaFormat.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace clipreversal {

const char *const kFailure = "The reversed video could not be created.";

// Stops the reversal's task when its owner lets go of it (the window closes).
struct StopOnRelease
{
    std::shared_ptr<ReversedMovieWriter> task;
    ~StopOnRelease()
    {
        // Runs after a finished or failed writing as well, because resetReaderWriter() lets go of
        // the holder then too; stop() must therefore bear being called on a task that has ended.
        if (task)
            task->stop();
    }
};

QString descriptionOf(const VideoImage &clip)
{
    return clip.assetURL.isLocalFile() ? QFileInfo(clip.assetURL.toLocalFile()).fileName() : clip.originalName;
}

// The record names a position in the clip list and not a clip, so an undo step reaches the right
// clip only if the list has the same order again when the step runs.
QVariantMap recordOf(qsizetype index)
{
    return QVariantMap{{QStringLiteral("senderIndex"), qlonglong(index)}};
}

// The clip index an undo record names; NotFound without one.
qsizetype indexOf(const QVariant &record)
{
    // A missing key gives an invalid QVariant, whose toLongLong() would be 0 and pass for the
    // first clip; hence the test before the conversion.
    const QVariant index = record.toMap().value(QStringLiteral("senderIndex"));
    return index.isValid() ? qsizetype(index.toLongLong()) : VideoCompositionController::NotFound;
}

// Taken before a clip changes, for the step that puts it back. The snapshot shares ownership of
// the asset, so a copy taken off a clip stays loaded while an undo or redo step holds it.
ClipReversal::ReversedCopy reversedCopyOf(const VideoImage &clip)
{
    return {clip.reversedAsset, clip.reversedBookmarkData, clip.isReversed};
}

} // namespace clipreversal

ClipReversal::ClipReversal(VideoCompositionController &clips) : m_clips(clips), m_makeWriter(&ReversedMovieWriter::make)
{
}

ClipReversal::~ClipReversal()
{
    // The QPointer is null when no sheet was made or when the sheet has already been deleted
    // elsewhere, and the delete then does nothing.
    delete m_processingSheet;
}

void ClipReversal::setWriterMaker(WriterMaker maker)
{
    // An empty maker puts the default one back, so m_makeWriter can be called without a test.
    m_makeWriter = maker ? std::move(maker) : WriterMaker(&ReversedMovieWriter::make);
}

QString ClipReversal::reversedFilesPath() const
{
    return m_reversedFilesPath.isEmpty() ? AppFolders::reversedFilesPath() : m_reversedFilesPath;
}

void ClipReversal::setReversedFilesPath(const QString &folder)
{
    m_reversedFilesPath = folder;
}

void ClipReversal::invertVideoFrom(QObject *sender)
{
    // invertVideo() takes its clip from indexOfMenuItem() and ignores the sender, so a clip has to
    // be chosen before it is called.
    if (m_clips.chooseFirstSelectedClip())
        invertVideo(sender);
}

void ClipReversal::invertVideo(QObject *)
{
    invertVideoAtIndex(m_clips.indexOfMenuItem());
}

void ClipReversal::invertVideo(const QVariant &record)
{
    // For a clip that still has its copy this ends in the flip branch of invertVideoAtIndex(),
    // which registers the next step: one function serves both undo and redo.
    invertVideoAtIndex(clipreversal::indexOf(record));
}

void ClipReversal::invertVideoAtIndex(qsizetype index)
{
    // The flag stays up from the question until resetReaderWriter(), so neither a flip nor a
    // second reversal can start while a copy is being written.
    if (m_clips.videoCompositionIsWorking())
        return;
    m_clips.popovers().closeVideoPopovers();
    if (index < 0 || index >= m_clips.videoImages().size())
        return;
    const VideoImageRef clip = m_clips.videoImages().at(index);
    // An attached copy settles the matter in memory: the bookmark is not resolved and the index is
    // not read.
    if (clip->reversedAsset) {
        clip->isReversed = !clip->isReversed;
        registerFlip(clip);
        return;
    }
    const QString source = BookmarkData::resolve(clip->bookmarkData);
    if (source.isEmpty()) {
        m_clips.setVideoCompositionIsWorking(false);
        return;
    }
    const QString indexFile = ReversedFileIndex::indexPath(reversedFilesPath());
    if (const auto found = ReversedFileIndex::lookUp(indexFile, source))
        return reuseReversedFile(clip, found->path, found->bookmarkData);
    createReversedFile(clip);
}

// Called after isReversed has changed. The step needs only the clip's position, since flipping
// once more is what undoes a flip.
void ClipReversal::registerFlip(const VideoImageRef &clip)
{
    const qsizetype index = m_clips.videoImages().indexOf(clip);
    UndoManager *undo = m_clips.undoManager();
    // A clip no longer in the list has index -1 and gets no undo step, but its display is still
    // renewed below.
    if (undo && index >= 0) {
        // The undo manager may hold the step longer than this object lives, so the step reaches it
        // through a QPointer.
        QPointer<ClipReversal> self(this);
        undo->registerUndoWithTarget(
            this,
            [self](const QVariant &record) {
                if (self)
                    self->invertVideo(record);
            },
            clipreversal::recordOf(index));
    }
    showReversal(*clip);
}

void ClipReversal::showReversal(VideoImage &clip)
{
    m_clips.showClipAnew(clip);
    if (CompositionHost *host = m_clips.host())
        host->rearrangeCompositionWithNewAssetTracks();
}

// The clip already holds the new copy here, and the step keeps `before`: undoing a first
// attachment gives the clip its null asset back.
void ClipReversal::registerAttachment(const VideoImageRef &clip, const ReversedCopy &before)
{
    registerCopyStep(m_clips.videoImages().indexOf(clip), before);
    showReversal(*clip);
}

void ClipReversal::registerCopyStep(qsizetype index, const ReversedCopy &copy)
{
    UndoManager *undo = m_clips.undoManager();
    if (!undo || index < 0)
        return;
    QPointer<ClipReversal> self(this);
    undo->registerUndoWithTarget(
        this,
        [self, copy](const QVariant &record) {
            if (self)
                self->placeReversedCopy(record, copy);
        },
        clipreversal::recordOf(index));
}

// Swaps two states. If A is what the clip had before the attachment and B is the attached copy,
// undo places A and registers B, then redo places B and registers A.
void ClipReversal::placeReversedCopy(const QVariant &record, const ReversedCopy &copy)
{
    const qsizetype index = clipreversal::indexOf(record);
    if (index < 0 || index >= m_clips.videoImages().size())
        return;
    m_clips.popovers().closeVideoPopovers();
    const VideoImageRef clip = m_clips.videoImages().at(index);
    // Has to be read before the three assignments: afterwards it would equal `copy`, and the step
    // registered from it would change nothing.
    const ReversedCopy had = clipreversal::reversedCopyOf(*clip);
    clip->reversedAsset = copy.asset;
    clip->reversedBookmarkData = copy.bookmarkData;
    clip->isReversed = copy.isReversed;
    registerCopyStep(index, had);
    showReversal(*clip);
}

void ClipReversal::reuseReversedFile(const VideoImageRef &clip, const QString &path, const QByteArray &bookmarkData)
{
    const ReversedCopy before = clipreversal::reversedCopyOf(*clip);
    const DispatchSemaphoreRef loaded = DispatchSemaphore::create();
    // When the load does not start, the clip is left without an undo step and the file is kept, as
    // other clips may play it; finishWritingWithURL() deletes its file in the same case, having
    // just written it.
    if (!m_clips.loading().setupReversedAssetWithURL(QUrl::fromLocalFile(path), bookmarkData, clip, true, loaded))
        return;
    // The load ends on the main thread; its end is waited for on a queue of the clip's own.
    QPointer<ClipReversal> self(this);
    const DispatchQueueRef queue =
        DispatchQueue::create(QStringLiteral("%1 completition queue").arg(clipreversal::descriptionOf(*clip)));
    queue->async([self, clip, loaded, before] {
        // Waiting on the main thread instead would hold up the very load that has to end there.
        loaded->wait();
        dispatchAsyncMain([self, clip, before] {
            // The busy flag is not raised for a reuse, so during the load the window may have
            // closed or the clip may have been removed. In those cases, or when the load gave no
            // asset, no step is registered.
            if (self && self->m_clips.videoImages().contains(clip) && clip->reversedAsset)
                self->registerAttachment(clip, before);
        });
    });
}

void ClipReversal::createReversedFile(const VideoImageRef &clip)
{
    // Raised before the question is asked, so that no other reversal begins while the alert is
    // open. Each way out below that starts no writer has to lower it again; once a writer runs,
    // resetReaderWriter() does so.
    m_clips.setVideoCompositionIsWorking(true);
    if (!m_clips.host()) {
        m_clips.setVideoCompositionIsWorking(false);
        return;
    }
    QPointer<ClipReversal> self(this);
    const ReversedCopy before = clipreversal::reversedCopyOf(*clip);
    Alert::runQuestion(
        m_clips.alertWindow(), tr("A reversed version of the video will be created and it will be added to the Library."),
        tr("This has to be done only once per video file. Continue?"), [self, clip, before](bool ok) {
            if (!self)
                return;
            // The answer comes later than the call, so the clip's asset is tested now and not when
            // the question was put.
            if (!ok || !clip->asset) {
                self->m_clips.setVideoCompositionIsWorking(false);
                return;
            }
            const QString source = clip->assetURL.toLocalFile();
            const ReversedFileIndex::Destination destination =
                ReversedFileIndex::destinationFor(self->reversedFilesPath(), source);
            const QUrl url = QUrl::fromLocalFile(destination.path);
            ReversedMovieWriterObserver observer;
            observer.percent = [self](int percent) {
                if (self)
                    self->showReversalProgress({}, QStringLiteral("%1%").arg(percent));
            };
            observer.phase = [self](const QString &text) {
                if (self)
                    self->showReversalProgress(text, {});
            };
            observer.finished = [self, clip, url, before](int outcome) {
                if (!self)
                    return;
                switch (ReversedMovieWriter::Outcome(outcome)) {
                case ReversedMovieWriter::Outcome::Completed:
                    // The writing is over, but the sheet and the busy flag stay until the copy has
                    // been loaded and attached.
                    self->showReversalProgress(tr("Completing..."), {});
                    self->finishWritingWithURL(url, clip, before);
                    break;
                case ReversedMovieWriter::Outcome::Stopped:
                    // A stop is not a failure: the work is ended without an alert.
                    self->resetReaderWriter();
                    break;
                case ReversedMovieWriter::Outcome::Failed:
                    self->reversalFailed(url);
                    break;
                }
            };
            ReversedMovieWriter::Source writerSource;
            writerSource.asset = clip->asset;
            writerSource.audioSampleRate = clip->audioSampleRate;
            writerSource.description = clipreversal::descriptionOf(*clip);
            const std::shared_ptr<ReversedMovieWriter> task =
                self->m_makeWriter(std::move(writerSource), url, destination.fileType, std::move(observer));
            // The sheet is not open yet, so lowering the flag is all there is to put back.
            if (!task) {
                self->m_clips.setVideoCompositionIsWorking(false);
                return;
            }
            auto holder = std::make_shared<clipreversal::StopOnRelease>();
            holder->task = task;
            // m_task is a shared_ptr to void, yet it destroys the holder as a StopOnRelease,
            // because a shared_ptr keeps the deleter of the type it was made with. Resetting or
            // replacing m_task therefore stops the writer.
            self->m_task = holder;
            // A strong pointer in the stop handler would keep the writer alive after m_task has
            // let go of it, for as long as m_reversalStop is set.
            const std::weak_ptr<ReversedMovieWriter> weak = task;
            self->beginReversalSheet([weak] {
                if (const auto running = weak.lock())
                    running->stop();
            });
            // Started last, so that the first progress or end finds m_task, the sheet and the stop
            // handler in place; an end that came earlier would reset nothing, and the sheet would
            // then open over finished work.
            task->start();
        });
}

void ClipReversal::beginReversalSheet(std::function<void()> stop)
{
    QWidget *window = m_clips.alertWindow();
    if (!m_processingSheet) {
        m_processingSheet = new ProcessingSheet(window);
        // Connected once, when the sheet is made. The handler is looked up at each press, so the
        // button stops the reversal under way and does nothing after resetReaderWriter() has
        // cleared it.
        connect(m_processingSheet, &ProcessingSheet::stopRequested, this, [this] {
            if (m_reversalStop)
                m_reversalStop();
        });
    }
    m_reversalStop = std::move(stop);
    const QString caption = tr("Percent Completed:"), percent = QStringLiteral("0%");
    m_processingSheet->begin(window, caption, percent);
    emit reversalProgressChanged(caption, percent);
}

void ClipReversal::showReversalProgress(const QString &caption, const QString &percent)
{
    if (!m_processingSheet)
        return;
    // Empty means unchanged: 42 percent arrives as an empty caption with "42%", and a new phase as
    // its text with an empty percentage.
    if (!caption.isEmpty())
        m_processingSheet->setText(caption);
    if (!percent.isEmpty())
        m_processingSheet->setPercent(percent);
    emit reversalProgressChanged(caption, percent);
}

ProcessingSheet *ClipReversal::processingSheet() const
{
    return m_processingSheet;
}

void ClipReversal::finishWritingWithURL(const QUrl &url, const VideoImageRef &clip, const ReversedCopy &before)
{
    const QByteArray bookmark = BookmarkData::bookmarkDataWithURL(url);
    const DispatchSemaphoreRef loaded = DispatchSemaphore::create();
    // An empty bookmark counts as a failure because the clip and the index both name the copy by
    // it.
    if (bookmark.isEmpty() || !m_clips.loading().setupReversedAssetWithURL(url, bookmark, clip, true, loaded))
        return reversalFailed(url);
    QPointer<ClipReversal> self(this);
    const DispatchQueueRef queue =
        DispatchQueue::create(QStringLiteral("%1 completition queue").arg(clipreversal::descriptionOf(*clip)));
    queue->async([self, clip, url, bookmark, loaded, before] {
        loaded->wait();
        dispatchAsyncMain([self, clip, url, bookmark, before] {
            if (!self)
                return;
            // A copy that does not play is no copy: nothing of it is kept.
            if (!clip->reversedAsset)
                return self->reversalFailed(url);
            // The clip may have left the list during the load. Its file still goes into the
            // library and the index, where other clips can find it, while registerCopyStep() gets
            // index -1 and registers nothing.
            if (MediaLibrary *library = self->m_clips.library())
                library->setupMediaURLs({url});
            // Recorded only once the copy has loaded, so that a file that failed to load is not
            // offered to later clips. The entry ties the bookmark of the clip's own file to that
            // of the copy.
            ReversedFileIndex::record(ReversedFileIndex::indexPath(self->reversedFilesPath()), clip->bookmarkData,
                                      bookmark);
            self->registerAttachment(clip, before);
            self->resetReaderWriter();
        });
    });
}

void ClipReversal::reversalFailed(const QUrl &url)
{
    // The writer may have failed before it made a file; remove() then only returns false.
    QFile::remove(url.toLocalFile());
    // Closes the sheet and lowers the flag before the alert goes up over the same window.
    resetReaderWriter();
    if (m_clips.host())
        Alert::runAlert(m_clips.alertWindow(), tr(clipreversal::kFailure), QString());
}

void ClipReversal::resetReaderWriter()
{
    m_task.reset();
    m_clips.setVideoCompositionIsWorking(false);
    m_reversalStop = nullptr;
    if (m_processingSheet)
        m_processingSheet->end();
}

// ---- Sound at another rate ------------------------------------------------------------------

bool ClipReversal::convertAudioForVideoImage(const VideoImageRef &clip, double sampleRate,
                                             const DispatchGroupRef &group)
{
    // Written as a negated comparison so that NaN is refused too; `sampleRate <= 0` would let it
    // through.
    if (!clip || !clip->asset || !(sampleRate > 0))
        return false;
    const auto tracks = clip->asset->tracksWithMediaType(MediaTypeAudio);
    if (tracks.empty())
        return false;
    const QString name = clip->assetURL.isLocalFile() ? QFileInfo(clip->assetURL.toLocalFile()).completeBaseName()
                                                      : QStringLiteral("audio");
    const QDir folder(AppFolders::tempFilesPath());
    QString path = folder.filePath(name + QStringLiteral(".m4a"));
    // With "talk.m4a" and "talk 2.m4a" already there, n goes from 2 to 3 and the sound is written
    // to "talk 3.m4a".
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = folder.filePath(QStringLiteral("%1 %2.m4a").arg(name).arg(n));
    const QUrl url = QUrl::fromLocalFile(path);

    const std::shared_ptr<AssetReader> reader = AssetReader::assetReaderWithAsset(clip->asset);
    // The reader is asked for linear PCM at the new rate and the writer for AAC at that same rate,
    // so the change of rate takes place on the reading side.
    const AssetReaderTrackOutputRef output = AssetReaderTrackOutput::assetReaderTrackOutputWithTrack(
        tracks.front(), ReversedMovieWriter::linearPCMSettings(sampleRate));
    const std::shared_ptr<AssetWriter> writer = AssetWriter::assetWriterWithURL(url, FileTypeM4A);
    const AssetWriterInputRef input =
        AssetWriterInput::assetWriterInputWithMediaType(MediaTypeAudio, ReversedMovieWriter::aacSettings(sampleRate));
    // Nothing has been started at this point, so there is nothing to cancel.
    if (!reader || !output || !reader->canAddOutput(output) || !writer || !input || !writer->canAddInput(input))
        return false;
    reader->addOutput(output);
    writer->addInput(input);
    // When the reader does not start, the writer is not tried; when only the writer fails, the
    // reader is already running. Both are cancelled in either case.
    if (!reader->startReading() || !writer->startWriting()) {
        reader->cancelReading();
        writer->cancelWriting();
        return false;
    }
    writer->startSessionAtSourceTime(MediaTime::zero());
    // Here `self` is the controller and not this object: the end of the work needs only its
    // loading().
    QPointer<VideoCompositionController> self(&m_clips);
    const DispatchQueueRef queue = DispatchQueue::create(
        QStringLiteral("%1 rw audio serialization queue").arg(clipreversal::descriptionOf(*clip)));
    // The block runs whenever the input can take more, copies until the input is full, and goes on
    // at its next call. Its captures keep the reader, the output and the writer alive after this
    // function has returned.
    input->requestMediaDataWhenReadyOnQueue(queue, [self, clip, group, url, reader, output, writer, input] {
        while (input->isReadyForMoreMediaData()) {
            const SampleBufferRef buffer =
                reader->status() == AssetReader::Status::Reading ? output->copyNextSampleBuffer() : nullptr;
            // Falls through when no buffer came, because the sound has ended or the reading
            // failed, and when the writer refused one. All of these finish the file, and the
            // statuses read below tell success from failure.
            if (buffer && input->appendSampleBuffer(buffer))
                continue;
            input->markAsFinished();
            // The writer can complete a file that holds only part of the sound, so its status
            // alone is not enough. If an append was refused while the reader was still reading,
            // this is false and the file is discarded.
            const bool read = reader->status() == AssetReader::Status::Completed;
            writer->finishWritingWithCompletionHandler([self, clip, group, url, writer, read] {
                const bool written = read && writer->status() == AssetWriter::Status::Completed;
                dispatchAsyncMain([self, clip, group, url, written] {
                    // The group has to be left exactly once. setupAudioAssetWithURL() does it when
                    // it takes the file on; when it refuses or is not reached, it is done here,
                    // after the file is removed.
                    if (!written || !self || !self->loading().setupAudioAssetWithURL(url, clip, group)) {
                        QFile::remove(url.toLocalFile());
                        if (group)
                            group->leave();
                    }
                });
            });
            // Without this the loop could go on to append to an input already marked as finished.
            return;
        }
    });
    // True says only that the work has started. Nothing here enters the group, so the caller must
    // have its entry in place for the leave that follows.
    return true;
}
