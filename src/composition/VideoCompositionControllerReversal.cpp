// Clip reversal: a clip plays backwards from a reversed copy of its whole file. The first
// reversal of a file asks the user, writes the copy behind the processing sheet, imports it
// into the media library and records it in the index "references"; every later clip of the
// file, in any window, attaches that copy without asking; a clip with its copy attached
// only flips between forward and backward play, which is also what undo and redo do.
//
// Everything here runs on the main thread; the copy is written by ReversedMovieWriter on
// queues of its own, and waiting for a loaded copy happens on a completion queue.

#include "composition/VideoCompositionController.h"

#include "composition/CompositionHost.h"
#include "composition/MediaLibrary.h"
#include "controls/Alert.h"
#include "controls/ProcessingSheet.h"
#include "composition/ReversedFileIndex.h"
#include "composition/ReversedMovieWriter.h"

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
#include <QPointer>

namespace videocompositioncontrollerreversal {

// Kept as plain text here and translated by tr() at the moment reversalFailed shows it.
const char *const kFailure = "The reversed video could not be created.";

// Stops the reversal's task when the controller lets go of it (the window closes).
struct StopOnRelease
{
    // This is the controller's strong hold on the writer; the sheet's stop action keeps only a
    // weak one.
    std::shared_ptr<ReversedMovieWriter> task;
    // Also runs when resetReaderWriter drops the holder, so stop() is called on a task that has
    // already reported its outcome as well as on a running one.
    ~StopOnRelease()
    {
        if (task)
            task->stop();
    }
};

// A local clip is named by its file, so /a/b/Clip.mov gives "Clip.mov"; any other clip falls back
// to its original name. The text labels queues and describes the source to the writer.
QString descriptionOf(const VideoImage &clip)
{
    return clip.assetURL.isLocalFile() ? QFileInfo(clip.assetURL.toLocalFile()).fileName() : clip.originalName;
}

} // namespace videocompositioncontrollerreversal

QString VideoCompositionController::getAppSupportReversedFilesPath() const
{
    return AppFolders::reversedFilesPath();
}

QString VideoCompositionController::getAppSupportTempFilesPath() const
{
    return AppFolders::tempFilesPath();
}

void VideoCompositionController::invertVideoFrom(QObject *sender)
{
    // The choice puts the lowest selected clip into m_indexOfMenuItem, which invertVideo then
    // reads: with cells 2 and 4 selected, only clip 2 is reversed.
    if (chooseFirstSelectedClip())
        invertVideo(sender);
}

void VideoCompositionController::invertVideo(QObject *)
{
    invertVideoAtIndex(m_indexOfMenuItem);
}

// The undo and redo entry. The record names a position, not a clip, so it relies on later changes
// to the clip order having been undone first. A record without the key becomes NotFound, not
// position 0.
void VideoCompositionController::invertVideo(const QVariant &record)
{
    const QVariant index = record.toMap().value(QStringLiteral("senderIndex"));
    invertVideoAtIndex(index.isValid() ? qsizetype(index.toLongLong()) : NotFound);
}

// Takes the cheapest of three ways: flip a clip whose copy is attached, attach a copy the index
// already lists for the file, or ask the user and write a new one. Only the first is finished on
// return; the other two end in later main-thread callbacks.
void VideoCompositionController::invertVideoAtIndex(qsizetype index)
{
    if (m_videoCompositionIsWorking)
        return;
    closeVideoPopovers();
    if (!isClipIndex(index))
        return;
    const VideoImageRef clip = videoImages().at(index);
    UndoManager *undo = undoManager();
    const QVariantMap record{{QStringLiteral("senderIndex"), qlonglong(index)}};
    // The same record serves undo and redo: undoing calls invertVideo, which comes back to this
    // branch, registers the record again and flips the direction once more.
    if (clip->reversedAsset) {
        if (undo)
            undo->registerUndoWithTarget(this, [this](const QVariant &record) { this->invertVideo(record); }, record);
        clip->isReversed = !clip->isReversed;
        showClipAnew(*clip);
        if (m_host)
            m_host->rearrangeCompositionWithNewAssetTracks();
        return;
    }
    const QString source = BookmarkData::resolve(clip->bookmarkData);
    if (source.isEmpty()) {
        m_videoCompositionIsWorking = false;
        return;
    }
    // The index is searched by the source file's path, not by clip, which is how a second clip cut
    // from the same file finds the copy made for the first.
    const QString indexFile = ReversedFileIndex::indexPath(getAppSupportReversedFilesPath());
    if (const auto found = ReversedFileIndex::lookUp(indexFile, source))
        return reuseReversedFile(clip, found->path, found->bookmarkData);
    createReversedFile(clip);
}

void VideoCompositionController::reuseReversedFile(const VideoImageRef &clip, const QString &path,
                                                   const QByteArray &bookmarkData)
{
    // Signalled when loading ends, whether or not it gave a playable copy; reversedAsset is what
    // tells the two apart afterwards.
    const DispatchSemaphoreRef loaded = DispatchSemaphore::create();
    // On false there is no load to wait for, so no undo step is registered and no rebuild is asked
    // for.
    if (!setupReversedAssetWithURL(QUrl::fromLocalFile(path), bookmarkData, clip, true, loaded))
        return;
    // The load ends on the main thread; its end is waited for on a queue of the clip's own.
    QPointer<VideoCompositionController> self(this);
    const DispatchQueueRef queue = DispatchQueue::create(
        QStringLiteral("%1 completition queue").arg(videocompositioncontrollerreversal::descriptionOf(*clip)));
    // Waiting on the main thread instead would block the very thread on which the load has to end.
    queue->async([self, clip, loaded] {
        loaded->wait();
        dispatchAsyncMain([self, clip] {
            // The position is looked up again because the list may have changed during the load: a
            // clip that stood at 3 is recorded at 2 if one before it was removed. A clip no longer
            // in the list, or one whose copy did not load, ends here without an undo step.
            const qsizetype index = self ? self->videoImages().indexOf(clip) : NotFound;
            if (!self || index < 0 || !clip->reversedAsset)
                return;
            // Registered only now that the copy is attached, so that undoing takes the flip branch
            // of invertVideoAtIndex and never asks the user again.
            if (UndoManager *undo = self->undoManager())
                undo->registerUndoWithTarget(self, [self](const QVariant &record) { self->invertVideo(record); }, QVariantMap{{QStringLiteral("senderIndex"), qlonglong(index)}});
            self->showClipAnew(*clip);
            if (self->m_host)
                self->m_host->rearrangeCompositionWithNewAssetTracks();
        });
    });
}

void VideoCompositionController::showClipAnew(VideoImage &clip)
{
    // A new version: the strip draws the clip's picture again rather than the one it keeps.
    m_clips->setVideoVersion(m_clips->videoVersion() + 1);
    // The counter belongs to the whole list and goes up by one for each redraw: if it stood at 7,
    // this clip gets 8, a number different from the one its kept picture was drawn under.
    clip.version = m_clips->videoVersion();
    if (m_imageBrowserView)
        m_imageBrowserView->viewport()->update();
}

void VideoCompositionController::createReversedFile(const VideoImageRef &clip)
{
    // Raised before the question is put, so that commands testing the flag are refused while the
    // question is open and the copy is being written. The early exits lower it themselves; once
    // the writer runs, resetReaderWriter does.
    m_videoCompositionIsWorking = true;
    if (!m_host) {
        m_videoCompositionIsWorking = false;
        return;
    }
    // The answer and the writer's reports can arrive after the window has closed, so each callback
    // tests this pointer before touching the controller.
    QPointer<VideoCompositionController> self(this);
    Alert::runQuestion(
        alertWindow(), tr("A reversed version of the video will be created and it will be added to the Library."),
        tr("This has to be done only once per video file. Continue?"), [self, clip](bool ok) {
            if (!self)
                return;
            // A clip without an asset has nothing to read from and ends like a refusal by the
            // user.
            if (!ok || !clip->asset) {
                self->setVideoCompositionIsWorking(false);
                return;
            }
            const QString source = clip->assetURL.toLocalFile();
            const ReversedFileIndex::Destination destination =
                ReversedFileIndex::destinationFor(self->getAppSupportReversedFilesPath(), source);
            const QUrl url = QUrl::fromLocalFile(destination.path);
            // The callbacks change the sheet and the working flag directly, so they have to be
            // delivered on the main thread.
            ReversedMovieWriterObserver observer;
            // Only the number changes: 42 is shown as "42%", and the empty caption leaves the
            // present one standing.
            observer.percent = [self](int percent) {
                if (self)
                    self->showReversalProgress({}, QStringLiteral("%1%").arg(percent));
            };
            observer.phase = [self](const QString &text) {
                if (self)
                    self->showReversalProgress(text, {});
            };
            observer.finished = [self, clip, url](int outcome) {
                if (!self)
                    return;
                switch (ReversedMovieWriter::Outcome(outcome)) {
                // A finished file does not end the operation yet: the flag and the sheet stay
                // until the copy has been loaded and recorded.
                case ReversedMovieWriter::Outcome::Completed:
                    self->showReversalProgress(tr("Completing..."), {});
                    self->finishWritingWithURL(url, clip);
                    break;
                // The user's own stop closes the sheet without an alert, unlike a failure.
                case ReversedMovieWriter::Outcome::Stopped:
                    self->resetReaderWriter();
                    break;
                case ReversedMovieWriter::Outcome::Failed:
                    self->reversalFailed(url);
                    break;
                }
            };
            const std::shared_ptr<ReversedMovieWriter> task =
                self->makeReversedMovieWriter(clip, url, destination.fileType, std::move(observer));
            // The sheet is not up yet and nothing has started, so lowering the flag is all the
            // clean-up there is.
            if (!task) {
                self->setVideoCompositionIsWorking(false);
                return;
            }
            // The holder ties the writer's life to m_reversal: resetting that member runs the
            // destructor that stops the task.
            auto holder = std::make_shared<videocompositioncontrollerreversal::StopOnRelease>();
            holder->task = task;
            self->m_reversal = holder;
            // A weak reference, so that the sheet's action does not keep the writer alive after
            // m_reversal has let go of it.
            const std::weak_ptr<ReversedMovieWriter> weak = task;
            self->beginReversalSheet([weak] {
                if (const auto running = weak.lock())
                    running->stop();
            });
            // Started last, because showReversalProgress drops reports while there is no sheet,
            // and the stop action must be ready before there is work to stop.
            task->start();
        });
}

void VideoCompositionController::beginReversalSheet(std::function<void()> stop)
{
    QWidget *window = alertWindow();
    // The sheet is made once and reused. Its signal is connected to whatever m_reversalStop holds
    // at the time, so a later reversal replaces the action without adding a second connection.
    if (!m_processingSheet) {
        m_processingSheet = new ProcessingSheet(window);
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

// An empty argument means that this part stays as it is. The signal passes the empty text on, so
// its receivers have to read it the same way.
void VideoCompositionController::showReversalProgress(const QString &caption, const QString &percent)
{
    if (!m_processingSheet)
        return;
    if (!caption.isEmpty())
        m_processingSheet->setText(caption);
    if (!percent.isEmpty())
        m_processingSheet->setPercent(percent);
    emit reversalProgressChanged(caption, percent);
}

ProcessingSheet *VideoCompositionController::processingSheet() const
{
    return m_processingSheet;
}

std::shared_ptr<ReversedMovieWriter> VideoCompositionController::makeReversedMovieWriter(const VideoImageRef &clip,
                                                                                         const QUrl &url,
                                                                                         const QString &fileType,
                                                                                         ReversedMovieWriterObserver observer)
{
    ReversedMovieWriter::Source source;
    // The writer gets the whole asset and no cut times, so the copy can serve other clips of the
    // same file.
    source.asset = clip->asset;
    source.audioSampleRate = clip->audioSampleRate;
    source.description = videocompositioncontrollerreversal::descriptionOf(*clip);
    return ReversedMovieWriter::make(std::move(source), url, fileType, std::move(observer));
}

// Attaches the written file to the clip and waits for it to load before anything refers to it; the
// library entry, the index record and the undo step all come after the load has proved good.
void VideoCompositionController::finishWritingWithURL(const QUrl &url, const VideoImageRef &clip)
{
    const QByteArray bookmark = BookmarkData::bookmarkDataWithURL(url);
    const DispatchSemaphoreRef loaded = DispatchSemaphore::create();
    // The bookmark is what the index stores for later clips, so a copy without one counts as
    // failed and is deleted.
    if (bookmark.isEmpty() || !setupReversedAssetWithURL(url, bookmark, clip, true, loaded))
        return reversalFailed(url);
    QPointer<VideoCompositionController> self(this);
    const DispatchQueueRef queue = DispatchQueue::create(
        QStringLiteral("%1 completition queue").arg(videocompositioncontrollerreversal::descriptionOf(*clip)));
    queue->async([self, clip, url, bookmark, loaded] {
        loaded->wait();
        dispatchAsyncMain([self, clip, url, bookmark] {
            if (!self)
                return;
            // A copy that does not play is no copy: nothing of it is kept.
            if (!clip->reversedAsset)
                return self->reversalFailed(url);
            if (self->m_neighbours.library)
                self->m_neighbours.library->setupMediaURLs({url});
            ReversedFileIndex::record(ReversedFileIndex::indexPath(self->getAppSupportReversedFilesPath()),
                                      clip->bookmarkData, bookmark);
            // If the clip was taken out while the copy loaded, the index is negative: the copy
            // stays in the library and the index, and only the undo step is left out.
            const qsizetype index = self->videoImages().indexOf(clip);
            UndoManager *undo = self->undoManager();
            if (undo && index >= 0)
                undo->registerUndoWithTarget(self, [self](const QVariant &record) { self->invertVideo(record); }, QVariantMap{{QStringLiteral("senderIndex"), qlonglong(index)}});
            self->showClipAnew(*clip);
            if (self->m_host)
                self->m_host->rearrangeCompositionWithNewAssetTracks();
            self->resetReaderWriter();
        });
    });
}

// Deletes the file first, then ends the sheet, so that the alert does not open while the sheet is
// still up. Without a host the clean-up is the same but silent.
void VideoCompositionController::reversalFailed(const QUrl &url)
{
    QFile::remove(url.toLocalFile());
    resetReaderWriter();
    if (m_host)
        Alert::runAlert(alertWindow(), tr(videocompositioncontrollerreversal::kFailure), QString());
}

// The common end of a run, whether completed, stopped or failed. Clearing m_reversalStop makes a
// late click on the sheet's stop button do nothing.
void VideoCompositionController::resetReaderWriter()
{
    m_reversal.reset();
    m_videoCompositionIsWorking = false;
    m_reversalStop = nullptr;
    if (m_processingSheet)
        m_processingSheet->end();
}

// ---- Sound at another rate ------------------------------------------------------------------

bool VideoCompositionController::convertAudioForVideoImage(const VideoImageRef &clip, double sampleRate,
                                                           const DispatchGroupRef &group)
{
    // Written as a negated comparison so that a NaN rate is refused too. Where this method returns
    // false it has not left the group, so that remains the caller's task.
    if (!clip || !clip->asset || !(sampleRate > 0))
        return false;
    const auto tracks = clip->asset->tracksWithMediaType(MediaTypeAudio);
    if (tracks.empty())
        return false;
    // Only the last suffix is cut off: "take.1.mov" gives "take.1".
    const QString name = clip->assetURL.isLocalFile() ? QFileInfo(clip->assetURL.toLocalFile()).completeBaseName()
                                                      : QStringLiteral("audio");
    const QDir folder(getAppSupportTempFilesPath());
    QString path = folder.filePath(name + QStringLiteral(".m4a"));
    // Existing files are never overwritten: with "Clip.m4a" and "Clip 2.m4a" present, the new file
    // becomes "Clip 3.m4a".
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = folder.filePath(QStringLiteral("%1 %2.m4a").arg(name).arg(n));
    const QUrl url = QUrl::fromLocalFile(path);

    const std::shared_ptr<AssetReader> reader = AssetReader::assetReaderWithAsset(clip->asset);
    // Only the first audio track is converted. It is decoded to PCM at the wanted rate and encoded
    // to AAC at that same rate.
    const AssetReaderTrackOutputRef output = AssetReaderTrackOutput::assetReaderTrackOutputWithTrack(
        tracks.front(), ReversedMovieWriter::linearPCMSettings(sampleRate));
    const std::shared_ptr<AssetWriter> writer = AssetWriter::assetWriterWithURL(url, FileTypeM4A);
    const AssetWriterInputRef input =
        AssetWriterInput::assetWriterInputWithMediaType(MediaTypeAudio, ReversedMovieWriter::aacSettings(sampleRate));
    if (!reader || !output || !reader->canAddOutput(output) || !writer || !input || !writer->canAddInput(input))
        return false;
    reader->addOutput(output);
    writer->addInput(input);
    // If the reader does not start, the writer is not tried; both are cancelled in either case.
    if (!reader->startReading() || !writer->startWriting()) {
        reader->cancelReading();
        writer->cancelWriting();
        return false;
    }
    writer->startSessionAtSourceTime(MediaTime::zero());
    QPointer<VideoCompositionController> self(this);
    const DispatchQueueRef queue = DispatchQueue::create(
        QStringLiteral("%1 rw audio serialization queue").arg(videocompositioncontrollerreversal::descriptionOf(*clip)));
    // Called again whenever the input can take more. The loop returns when the input is full and
    // goes on at the next call; the captures keep reader and writer alive in between.
    input->requestMediaDataWhenReadyOnQueue(queue, [self, clip, group, url, reader, output, writer, input] {
        while (input->isReadyForMoreMediaData()) {
            const SampleBufferRef buffer =
                reader->status() == AssetReader::Status::Reading ? output->copyNextSampleBuffer() : nullptr;
            // A refused buffer leaves the loop just as the end of the track does, but the reader
            // is then not Completed, so the result counts as unwritten below.
            if (buffer && input->appendSampleBuffer(buffer))
                continue;
            input->markAsFinished();
            const bool read = reader->status() == AssetReader::Status::Completed;
            writer->finishWritingWithCompletionHandler([self, clip, group, url, writer, read] {
                const bool written = read && writer->status() == AssetWriter::Status::Completed;
                dispatchAsyncMain([self, clip, group, url, written] {
                    // A good file is passed on together with the group, which
                    // setupAudioAssetWithURL then has to leave. In the other cases the file is
                    // deleted and the group is left here, so that whoever waits on it is released.
                    if (!written || !self || !self->setupAudioAssetWithURL(url, clip, group)) {
                        QFile::remove(url.toLocalFile());
                        if (group)
                            group->leave();
                    }
                });
            });
            return;
        }
    });
    // True means only that the conversion has begun; its outcome is known through the group.
    return true;
}
