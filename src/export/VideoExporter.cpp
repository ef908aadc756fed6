// The export pipeline: the start, the music effects' sound, the transfer, the finish, the
// sheets and the clean-up.
#include "export/VideoExporter.h"

#include "export/ExportWindow.h"

#include "audio/PlayerAudioTap.h"
#include "controls/Alert.h"
#include "controls/ColoredButton.h"
#include "controls/ProcessingSheet.h"
#include "model/EffectChain.h"
#include "model/EffectTraits.h"
#include "model/capabilities/RenderedAudioFilter.h"
#include "platform/foundation/FileTags.h"
#include "platform/image/Filter.h"
#include "platform/image/RenderContext.h"
#include "platform/media/Asset.h"
#include "platform/media/AssetReader.h"
#include "platform/media/AssetWriter.h"
#include "platform/media/AssetWriterInput.h"
#include "platform/media/AssetWriterInputPixelBufferAdaptor.h"
#include "platform/media/AudioMixInputParameters.h"
#include "platform/media/FreedMemoryTrimmer.h"
#include "platform/media/Composition.h"
#include "platform/media/MutableComposition.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>

namespace videoexporter {

// The sheet opens with this caption; saveVideoToURL swaps in the other while music effects render
// their sound, then puts this one back before the transfer starts.
const QString kPercentCompleted = QStringLiteral("Percent Completed:");
const QString kProcessingAudioFiles = QStringLiteral("Processing Audio Files...");

} // namespace videoexporter

using namespace videoexporter;

VideoExporter::VideoExporter(EffectChain &chain, ExportWindow &window, EffectFrameSteps &steps, PlaybackEngine &playback,
                             QObject *parent)
    : QObject(parent), m_chain(chain), m_window(window), m_steps(steps), m_playback(playback)
{
}

VideoExporter::~VideoExporter()
{
    // The loops may be waiting for the main thread, which is here: they are told to go and
    // the blocks they posted will not run.
    m_alive->store(false);
    // Cancelled apart from m_stopToken, which is null until a first export has been started.
    m_closingToken->cancel();
    m_stopVideoProcessing = true;
    m_failed = true;
    if (m_stopToken)
        m_stopToken->cancel();
    // The local copy shares ownership, so the reader lives through the call even if the member is
    // reset meanwhile; the same goes for the audio reader, the writer and the group below.
    if (const auto reader = m_assetReaderVideo)
        reader->cancelReading();
    if (const auto reader = m_assetReaderAudio)
        reader->cancelReading();
    if (const auto writer = m_assetWriter)
        writer->cancelWriting();
    // The transfers work on this object's members, so its destruction holds here until the group
    // is done. The wait has a limit, so a loop that does not end cannot block the main thread for
    // good.
    if (const auto group = m_transferGroup)
        group->wait(10000);
}

void VideoExporter::setUpForTesting(const ExportSource &source, const Size &savingSize, double compositionRate)
{
    m_source = source;
    m_currentSavingSize = savingSize;
    m_compositionRate = compositionRate;
    // From zero to positive infinity, so no part of the composition is cut off by the range.
    m_savingTimeRange = TimeRange::make(MediaTime::zero(), MediaTime::positiveInfinity());
    verifyCoreImageGLContext();
}

QString VideoExporter::description() const
{
    return QStringLiteral("VideoExporter(%1)").arg(quintptr(this), 0, 16);
}

// Asks the window for its source each time instead of using m_source, which is filled only when an
// export starts and would be empty or out of date while the save panel is open.
Size VideoExporter::getResizedVideoSize(const Size &size) const
{
    const ExportSource source = m_window.exportSource();
    return m_settings.getResizedVideoSize(size, source.renderSize, source.maxSavingSize);
}

// Hands over the address of m_compositionRate along with the facts, which is why this method,
// unlike getResizedVideoSize, is not const.
double VideoExporter::estimateVideoSize()
{
    return m_settings.estimateVideoSize(m_window.exportSource().estimateFacts(), &m_compositionRate);
}

// ---- Start ------------------------------------------------------------------------------------

void VideoExporter::saveVideoToURL(const QVariantList &request)
{
    // m_exporting stays true until endExport, so a request made while the completion sheet or the
    // failure alert is still open is dropped too. The empty test guards the at(0) below.
    if (m_exporting || request.isEmpty())
        return;
    const QUrl destination = request.at(0).toUrl();
    const QStringList tags = request.size() >= 2 ? request.at(1).toStringList() : QStringList();

    m_exporting = true;
    m_source = m_window.exportSource();
    // The export renders with a context of its own, made as the window's is: the scratch
    // memory each of its threads keeps for the frames at the export's size goes with it
    // rather than staying with the window's context after the export.
    if (m_source.coreImageContext)
        m_source.coreImageContext = std::make_shared<RenderContext>(m_source.coreImageContext->options());
    // A stopped or failed export leaves its flag raised and its token cancelled. Without fresh
    // ones, completeVideoProcessing would take this export for stopped or failed as well.
    m_stopVideoProcessing = false;
    m_failed = false;
    m_stopToken = DispatchCancellationToken::create();
    // A failure here comes before the sheet is up and before any effect is switched, so only the
    // session objects, the time range setting and m_exporting are put back. exportEnded is not
    // emitted on this path.
    if (!setupWritingVideoToPath(destination, m_source.assetURL, tags)) {
        deleteAllSessionAssets();
        m_settings.saveWithCurrentTimeRange = false;
        m_exporting = false;
        Alert::runAlert(sheetWindow(), tr("Cannot complete video processing."),
                        tr("An error occurred. Please try another file or location."));
        return;
    }

    m_assetWriterVideoMarkedAsFinished = false;
    m_assetWriterAudioMarkedAsFinished = false;
    beginProcessingSheet();
    m_filtersArray = setupActiveFilters();
    // Remembers that this export asked for the column to be hidden, so that endExport shows it
    // again only in that case.
    m_columnHidden = !m_chain.filterKeyFrames().isEmpty();
    if (m_columnHidden)
        setFilterColumnContentHidden(true);

    m_serializationQueue = DispatchQueue::create(QStringLiteral("%1 serialization queue").arg(description()));
    m_transferGroup = DispatchGroup::create();
    // The blocks below capture this copy by value, so they do not depend on m_filtersArray, which
    // deleteAllSessionAssets clears.
    const QList<FilterEntryRef> filters = m_filtersArray;
    // Runs off the main thread because both music steps call runOnMainThread and wait for it.
    m_serializationQueue->async([this, filters] {
        // The music effects render their sound first; the transfer starts once all are done.
        const DispatchGroupRef audioFiles = DispatchGroup::create();
        const bool rendering = saveAudioAssetsForFiltersArray(filters, audioFiles);
        // Blocks posted to the main thread hold the shared flag itself. Reading it through m_alive
        // would touch an exporter that may already be gone.
        const std::shared_ptr<std::atomic<bool>> alive = m_alive;
        if (rendering)
            dispatchAsyncMain([this, alive] {
                if (alive->load())
                    setProcessingTexts(kProcessingAudioFiles, QStringLiteral("..."));
            });
        audioFiles->notify(m_serializationQueue, [this, filters, rendering, alive] {
            // Has to come after the group is done, since it reads the files the effects have
            // rendered, and before the two transfers start.
            updateCompositionForAudioFilesWithFiltersArray(filters);
            if (rendering)
                dispatchAsyncMain([this, alive] {
                    if (alive->load())
                        setProcessingTexts(kPercentCompleted, QStringLiteral("0%"));
                });
            startVideoProcessWithFiltersArray(filters, m_transferGroup);
            startAudioProcessWithFiltersArray(filters, m_transferGroup);
            // Registered after both transfers have been given the group, so that the finish waits
            // for the video and the audio.
            m_transferGroup->notify(m_serializationQueue, [this] { completeVideoProcessing(); });
        });
    });
}

// Returns true when at least one effect began rendering, which decides whether the sheet shows the
// audio caption. If the first of two music effects returns false and the second true, the result
// is true. An entry without a filter object fails the cast and is skipped before its traits are
// looked up.
bool VideoExporter::saveAudioAssetsForFiltersArray(const QList<FilterEntryRef> &filters, const DispatchGroupRef &group)
{
    bool started = false;
    for (const FilterEntryRef &entry : filters) {
        Filter *effect = entry->filterObject.get();
        auto *music = dynamic_cast<RenderedAudioFilter *>(effect);
        if (!music || !EffectTraits::of(effect).exportSteps.testFlag(EffectTraits::Export::RenderedSound))
            continue;
        bool entered = false;
        // Capturing by reference works because the call waits for the block. If the block is
        // dropped, entered keeps its false.
        runOnMainThread([&] { entered = music->createAudioAssetWithAudioFiltersAndSignalGroup(group); });
        started = started || entered;
    }
    return started;
}

void VideoExporter::updateCompositionForAudioFilesWithFiltersArray(const QList<FilterEntryRef> &filters)
{
    // With no music effect the composition stays null, and nothing from an earlier pass is carried
    // over.
    m_modifiedComposition.reset();
    for (const FilterEntryRef &entry : filters) {
        Filter *effect = entry->filterObject.get();
        auto *music = dynamic_cast<RenderedAudioFilter *>(effect);
        if (!music || !EffectTraits::of(effect).exportSteps.testFlag(EffectTraits::Export::RenderedSound))
            continue;
        // The returns inside leave only this block, so an effect without a file is passed over and
        // the loop goes on. With effects A and B, A receives null and yields a composition, B
        // receives that one and its result replaces it; had B no file, A's result would stand.
        runOnMainThread([&] {
            const QUrl file = music->temporaryAssetURL();
            if (file.isEmpty())
                return;
            const AssetRef asset = Asset::assetWithURL(file);
            if (!asset)
                return;
            // Each rendered effect builds on what the one before made.
            if (const auto composition = music->updateContextStateWithNewAsset(asset, m_modifiedComposition))
                m_modifiedComposition = composition;
        });
    }
}

// ---- Finish -----------------------------------------------------------------------------------

void VideoExporter::completeVideoProcessing()
{
    // A loop that ended early on a stop or a failure can leave its reader still reading.
    for (const auto &reader : {m_assetReaderVideo, m_assetReaderAudio})
        if (reader && reader->status() == AssetReader::Status::Reading)
            reader->cancelReading();
    const auto writer = m_assetWriter;
    const std::shared_ptr<std::atomic<bool>> alive = m_alive;
    if (m_failed || m_stopVideoProcessing || !writer) {
        // Nothing of a failed or stopped export is kept: its partial file goes, a file
        // already at the destination stays.
        if (writer)
            writer->cancelWriting();
        // Failure wins over a stop: with both flags raised the user gets the alert, not the sheet
        // that says the export stopped. A missing writer counts as a failure too.
        const Outcome outcome = m_failed || !writer ? Outcome::Failed : Outcome::Stopped;
        dispatchAsyncMain([this, alive, outcome] {
            if (alive->load())
                finishOnMainThread(outcome);
        });
        return;
    }
    // Finishing can itself fail, so the outcome comes from the writer's status and not from having
    // got this far. The stop flag is not looked at again here.
    writer->finishWritingWithCompletionHandler([this, alive, writer] {
        const Outcome outcome = writer->status() == AssetWriter::Status::Completed ? Outcome::Completed : Outcome::Failed;
        dispatchAsyncMain([this, alive, outcome] {
            if (alive->load())
                finishOnMainThread(outcome);
        });
    });
}

void VideoExporter::finishOnMainThread(Outcome outcome)
{
    // Only a completed movie is tagged: after a stop or a failure, a file at this path would be an
    // older one that was there before.
    if (outcome == Outcome::Completed && !m_tags.isEmpty())
        FileTags::setTags(m_outputVideoURL.toLocalFile(), m_tags);
    // The readers and the composition are let go before the temporary files are removed.
    // m_source.tempFilesPath survives this call, as clearTempFilesPath still needs it, and the
    // effects are restored from m_switchedEntries, not from the list cleared here.
    deleteAllSessionAssets();
    restoreAllFilterParameters();
    clearTempFilesPath();
    // What the export's threads freed stays with the allocator's arenas of those threads
    // until it is handed back.
    FreedMemoryTrimmer::request();
    endProcessingSheet();
    if (outcome != Outcome::Failed) {
        notifyVideoSaved(outcome);
        return;
    }
    // endExport runs from the alert's callback, so the export counts as running until the alert is
    // dismissed.
    Alert::runAlert(sheetWindow(), tr("Cannot complete video processing."),
                    tr("An error occurred. Please try another file or location."), [this] { endExport(false); });
}

void VideoExporter::notifyVideoSaved(Outcome outcome)
{
    // Kept for videoSavedOkFrom, which runs after this method has returned and derives the value
    // of exportEnded from it.
    m_outcome = outcome;
    const QString text = outcome == Outcome::Stopped ? tr("Export stopped.") : tr("Export completed.");
    auto *sheet = new QMessageBox(QMessageBox::Information, tr("Export"), text, QMessageBox::NoButton, sheetWindow());
    QPushButton *ok = sheet->addButton(tr("Ok"), QMessageBox::AcceptRole);
    sheet->setDefaultButton(ok);
    sheet->setWindowModality(sheetWindow() ? Qt::WindowModal : Qt::ApplicationModal);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_processingCompletedWindow = sheet;
    // The finished signal comes however the sheet is dismissed, by its button or otherwise, so the
    // export is ended in each case.
    connect(sheet, &QMessageBox::finished, this, [this] { videoSavedOkFrom(nullptr); });
    sheet->open();
}

// Reached from the sheet's finished signal or by a direct call; the pointer test makes a second
// call do nothing.
void VideoExporter::videoSavedOkFrom(QObject *)
{
    if (!m_processingCompletedWindow)
        return;
    QMessageBox *sheet = m_processingCompletedWindow;
    // Cleared and disconnected before close(), which would otherwise emit finished and come back
    // here, ending the export twice.
    m_processingCompletedWindow.clear();
    sheet->disconnect(this);
    sheet->close();
    endExport(m_outcome == Outcome::Completed);
}

ProcessingSheet *VideoExporter::processingSheet() const
{
    return m_processingSheet;
}

bool VideoExporter::completionSheetIsOpen() const
{
    return m_processingCompletedWindow;
}

QString VideoExporter::completionText() const
{
    return m_processingCompletedWindow ? m_processingCompletedWindow->text() : QString();
}

void VideoExporter::endExport(bool completed)
{
    if (m_columnHidden)
        setFilterColumnContentHidden(false);
    m_columnHidden = false;
    restoreTrackIDsContextScaleFactor();
    // Cleared before the signal, so a listener may start the next export straight from
    // exportEnded.
    m_exporting = false;
    emit exportEnded(completed);
}

// Only raises the flag and cancels the token; the clean-up follows once the transfers have ended
// and completeVideoProcessing sees the flag. Checking the button here lets a stop that did not
// come from it show on the sheet as well.
void VideoExporter::stopVideoProcessingFrom(QObject *)
{
    if (m_processingSheet)
        m_processingSheet->stopButton()->setChecked(true);
    m_stopVideoProcessing = true;
    if (m_stopToken)
        m_stopToken->cancel();
}

void VideoExporter::failExport()
{
    // Set before the token is cancelled, so that whatever the cancellation wakes already finds the
    // flag raised.
    m_failed = true;
    if (m_stopToken)
        m_stopToken->cancel();
}

void VideoExporter::restoreTrackIDsContextScaleFactor()
{
    // At rate 1 the factors need no reset. At another rate, such as 2.0, each track's tap context
    // that can be found is set back to 1.0.
    if (m_source.videoRate == 1.0)
        return;
    for (const auto &parameters : m_source.audioTrackParameters)
        if (parameters)
            if (PlayerAudioTap::Context *context = PlayerAudioTap::context(parameters->audioTapProcessor()))
                context->timeFactor.store(1.0);
}

// Serves both a failed set-up and the finish, so it must cope with objects that were never made:
// the readers are tested for null, and resetting an empty pointer does nothing.
void VideoExporter::deleteAllSessionAssets()
{
    for (auto *reader : {&m_assetReaderVideo, &m_assetReaderAudio}) {
        if (*reader && (*reader)->status() == AssetReader::Status::Reading)
            (*reader)->cancelReading();
        reader->reset();
    }
    m_assetWriter.reset();
    m_assetWriterPixelBuffer.reset();
    m_assetWriterInputVideo.reset();
    m_assetWriterInputAudio.reset();
    m_modifiedComposition.reset();
    m_videoSlowMotionPreviousBuffer.reset();
    m_filtersArray.clear();
    m_source.coreImageContext.reset();
    m_window.followTimelinePointer();
}

void VideoExporter::clearTempFilesPath()
{
    // An empty path must stop here: QDir takes it for the current working directory, whose files
    // would then be deleted.
    if (m_source.tempFilesPath.isEmpty())
        return;
    // Hidden files and subfolders stay; a link is removed, never followed.
    const QDir folder(m_source.tempFilesPath);
    // isDir() follows links, so a link to a folder looks like a folder; the isSymLink() test lets
    // it through, and QFile::remove deletes the link itself. Hidden files are left out because the
    // filter lacks QDir::Hidden.
    for (const QFileInfo &entry : folder.entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot))
        if (!entry.isDir() || entry.isSymLink())
            QFile::remove(entry.absoluteFilePath());
}

// ---- Sheet ------------------------------------------------------------------------------------

QWidget *VideoExporter::sheetWindow() const
{
    // The view is held by a QPointer, so a view already destroyed reads as null and the sheets
    // stand on their own.
    QWidget *view = m_views.videoView;
    return view ? view->window() : nullptr;
}

void VideoExporter::setFilterColumnContentHidden(bool hidden)
{
    // Nothing changes while the column is collapsed (its button's state 2).
    const ColoredButton *button = m_views.animateRightViewsButton;
    // A missing column or content means there is nothing to hide, while a missing button counts as
    // not collapsed.
    QScrollArea *column = m_views.scrollView;
    if (!column || !column->widget() || (button && button->buttonState() == 2))
        return;
    column->widget()->setHidden(hidden);
}

void VideoExporter::beginProcessingSheet()
{
    m_window.exportSheetDidBegin();
    // The sheet is made once and reused, so stopRequested is connected only once per sheet. If the
    // sheet has been destroyed, the pointer is null and a new one is made.
    if (!m_processingSheet) {
        m_processingSheet = new ProcessingSheet(sheetWindow());
        connect(m_processingSheet, &ProcessingSheet::stopRequested, this, [this] { stopVideoProcessingFrom(m_processingSheet); });
    }
    m_processingSheet->stopButton()->setText(tr("Stop"));
    m_processingSheet->begin(sheetWindow(), kPercentCompleted, QStringLiteral("0%"));
    emit progressChanged(kPercentCompleted, QStringLiteral("0%"));
}

void VideoExporter::setProcessingTexts(const QString &caption, const QString &value)
{
    if (m_processingSheet) {
        // An empty caption keeps the one on show: an empty caption with "42%" changes only the
        // number. The signal below is sent even when there is no sheet.
        if (!caption.isEmpty())
            m_processingSheet->setText(caption);
        m_processingSheet->setPercent(value);
    }
    emit progressChanged(caption, value);
}

void VideoExporter::endProcessingSheet()
{
    if (m_processingSheet)
        m_processingSheet->end();
    // Called whether or not the sheet still exists, to match the exportSheetDidBegin of
    // beginProcessingSheet.
    m_window.exportSheetDidEnd();
}
