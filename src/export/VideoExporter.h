#pragma once

#include "export/ExportSettings.h"
#include "export/ExportSource.h"

#include "model/FilterEntry.h"
#include "platform/foundation/Dispatch.h"
#include "platform/image/Geometry.h"
#include "platform/image/Image.h"
#include "platform/image/PixelBuffer.h"
#include "platform/media/MediaTime.h"
#include "platform/media/SampleBuffer.h"
#include "platform/media/TimeRange.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QVariantList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class AssetReader;
class AssetWriter;
class AssetWriterInput;
class AssetWriterInputPixelBufferAdaptor;
class EffectChain;
class EffectFrameSteps;
class ExportWindow;
class PlaybackEngine;
class ColoredButton;
class MutableComposition;
class PixelBufferPool;
class ProcessingSheet;
class QMessageBox;
class RenderContext;
class QScrollArea;
class QWidget;

// The export of one document window: the settings record the save panel writes, and the
// export that writes the edited composition, with every active effect applied to each frame
// at full size, to a movie file.
//
// An export runs in these stages:
// 1. set-up (saveVideoToURL, main thread): the video reader of the composition through its
//    compositor at the export size, and the writer with its two inputs; a failure ends here
//    with the alert, nothing switched and nothing written;
// 2. the processing sheet, the effects switched to export rendering (setupActiveFilters),
//    the music effects' sound rendered to files (on the coordination queue);
// 3. transfer: the video loop and the audio loop, each on a queue of its own, feed the
//    writer's inputs; each frame's image is made from the chain on the main thread (a
//    blocking queued call from the video loop) and rendered on a render queue while the
//    loop writes the frame before, and the reader decodes ahead and the encoder encodes
//    behind on their own threads;
// 4. finish (coordination queue, then the main thread): the file is completed, the effects
//    are restored, "Temp Files" is emptied and the completion sheet opens.
//
// Failures: a reader that ends failed, a refused append, a failed writer or a pool without
// a buffer raise the failure flag; both loops then end, the writer is cancelled (its partial
// file goes, a file already at the destination stays), everything is restored and the
// failure alert takes the completion sheet's place. A stop is no failure, but what was
// written so far is not a movie the user asked for: the writer is cancelled the same way and
// the completion sheet says the export stopped. The destination is replaced only by a
// completed movie, and it is refused when it is one of the composition's sources or
// effects' media.
//
// Threads: the flags the loops read are atomics. The main thread never waits on an export
// queue; the loops wait for the main thread only for frames and renders.
// The window's widgets the export works with: its sheets and alerts go on the video view's
// window, and the effect panels' column (unless its button has collapsed it) hides its
// content while keyframed effects are exported. Any may be missing: the sheets then stand
// on their own.
struct ExportViews
{
    QPointer<QWidget> videoView;
    QPointer<QScrollArea> scrollView;
    QPointer<ColoredButton> animateRightViewsButton;
};

class VideoExporter : public QObject
{
    Q_OBJECT

public:
    // `playback`: the window's playback, paused while an export runs, whose player's tap
    // falls silent where a soundtrack or an equaliser effect supplies the sound.
    VideoExporter(EffectChain &chain, ExportWindow &window, EffectFrameSteps &steps, PlaybackEngine &playback,
                  QObject *parent = nullptr);
    ~VideoExporter() override;

    // The window's widgets it works with (see ExportViews), once the window has them.
    void setViews(const ExportViews &views) { m_views = views; }

    // ---- Settings (the save panel's record) -------------------------------------------------

    ExportSettings &settings() { return m_settings; }
    const ExportSettings &settings() const { return m_settings; }
    // For the panel: the size fields and the estimate of the window's composition now.
    Size getResizedVideoSize(const Size &size) const;
    double estimateVideoSize();
    double compositionRate() const { return m_compositionRate; }

    // ---- The pipeline -------------------------------------------------------------------------

    // [destination URL] or [destination URL, tag names]. Main thread.
    void saveVideoToURL(const QVariantList &request);
    // From the start of the set-up until the completion sheet (or the failure alert) closes.
    bool isExporting() const { return m_exporting; }
    bool saveAudioAssetsForFiltersArray(const QList<FilterEntryRef> &filters, const DispatchGroupRef &group);
    void updateCompositionForAudioFilesWithFiltersArray(const QList<FilterEntryRef> &filters);
    // Coordination queue.
    void completeVideoProcessing();
    // How an export that got past the set-up ended.
    enum class Outcome { Completed, Stopped, Failed };
    // Opens the completion sheet, saying whether the movie was written or the export was
    // stopped; its button calls videoSavedOkFrom. Main thread.
    void notifyVideoSaved(Outcome outcome = Outcome::Completed);
    // The processing sheet's stop button; the completion sheet's button.
    void stopVideoProcessingFrom(QObject *sender);
    void videoSavedOkFrom(QObject *sender);
    void deleteAllSessionAssets();
    void restoreTrackIDsContextScaleFactor();
    // Removes the files of the window's "Temp Files" folder; its subfolders and hidden files
    // stay.
    void clearTempFilesPath();

    // ---- Readers and writer -----------------------------------------------------------------

    bool setupWritingVideoToPath(const QUrl &destination, const QUrl &source, const QStringList &tags);
    // The render size, or zero on failure.
    Size prepareAssetReaderForVideo();
    bool prepareAssetWriterVideoWithURL(const QUrl &url);
    bool prepareAssetWriterInputVideoWithSize(const Size &size);
    bool prepareAssetWriterInputAudio();
    bool prepareAssetReaderForAudio();
    SampleBufferRef getNewSampleBufferVideo();
    SampleBufferRef getNewSampleBufferAudio();
    void verifyCoreImageGLContext();

    // ---- Frame processing ---------------------------------------------------------------------

    // The entries taking part (active, their range over the composition's video), their
    // effects switched to export rendering. Main thread.
    QList<FilterEntryRef> setupActiveFilters();
    // One frame through the chain into `destination`; false when it is not to be written.
    // `nullPixelBuffer` is cleared once the frame was drawn into the buffer. Main thread.
    bool processVideoSample(const SampleBufferRef &sample, const PixelBufferRef &destination,
                            const QList<FilterEntryRef> &filters, bool *nullPixelBuffer);
    // The first half of processVideoSample: the frame through the chain as an image to render
    // into `destination`, which it tags with the export's colours; none when the frame is not
    // to be written. The effects are read here and only here, so it runs on the main thread;
    // the image is the frame's own and renders on any thread (renderExportImage).
    // Where the chain leaves the source frame as it is outside a few rectangles (a layer or a
    // title laid over it) and the frame's codes may go into the writer's buffer unchanged
    // there, the frame and those rectangles, widened to whole 4:2:0 chroma blocks; and the
    // rectangles where a video's frame laid over it may go into the buffer as its own codes
    // (of the buffer's format, matrix and colour, on whole chroma blocks), with those frames.
    struct ExportImage {
        Image image;
        PixelBufferRef keptSource;
        QList<Rect> changed;
        QList<Image::ShownBuffer> copied;
    };
    std::optional<ExportImage> exportImageOfSample(const SampleBufferRef &sample, const PixelBufferRef &destination,
                                                   const QList<FilterEntryRef> &filters);
    // The second half: the image rendered into all of `destination`; where a source is kept,
    // its codes copied, then the copied frames' codes, and the image rendered into the changed
    // rectangles alone. Any thread.
    static void renderExportImage(const std::shared_ptr<RenderContext> &context, const ExportImage &image,
                                  PixelBuffer &destination);
    // The effects switched by setupActiveFilters back to preview rendering. Main thread.
    void restoreAllFilterParameters();
    // A buffer of the writer's pool; null when it gives none.
    PixelBufferRef createPixelBufferFromPool();
    static void copyColorAttachmentsFromPixelBuffer(PixelBuffer &source, PixelBuffer &destination);

    // ---- Speed ------------------------------------------------------------------------------

    // Writes one frame at speed 1 or above; its presentation time. Video queue.
    MediaTime processFrameForSampleBuffer(const SampleBufferRef &sample, const PixelBufferRef &buffer);
    // Writes one source frame below speed 1: its in-between frames, then itself.
    MediaTime processFramesSlowMotionWithIndex(int64_t *index, const SampleBufferRef &sample,
                                               const PixelBufferRef &buffer);
    // In-between frame `iteration` of the previous and `current` frames into `destination`.
    void processSlowMotionPixelFrameToBuffer(const PixelBufferRef &destination, const PixelBufferRef &current,
                                             int iteration);
    // `source` scaled to `destination` by the area rule and tagged with the export colours,
    // on the main thread (the caller waits).
    void renderCVPixelBuffer(const PixelBufferRef &source, const PixelBufferRef &destination);

    // ---- Transfer loops -----------------------------------------------------------------------

    void startVideoProcessWithFiltersArray(const QList<FilterEntryRef> &filters, const DispatchGroupRef &group);
    void startAudioProcess(const DispatchGroupRef &group);

    // ---- State, for the window and the tests ------------------------------------------------

    TimeRange savingTimeRange() const { return m_savingTimeRange; }
    Size currentSavingSize() const { return m_currentSavingSize; }
    bool stopVideoProcessing() const { return m_stopVideoProcessing; }
    bool failed() const { return m_failed; }
    bool completionSheetIsOpen() const;
    // What the open completion sheet says (empty when none is open).
    QString completionText() const;
    ProcessingSheet *processingSheet() const;
    // The pool the writer's buffers come from (null outside an export).
    std::shared_ptr<PixelBufferPool> writerPool() const;
    // A test's stand-in for the writer's pool (empty: the writer's own).
    using BufferSource = std::function<PixelBufferRef()>;
    void setPixelBufferSourceForTesting(BufferSource source) { m_testBuffers = std::move(source); }
    // A test's stand-in for the writer's frame appends (empty: the writer's own).
    using FrameAppender = std::function<bool(const PixelBufferRef &buffer, const MediaTime &time)>;
    void setFrameAppenderForTesting(FrameAppender appender) { m_frameAppender = std::move(appender); }
    // A test's export set up by hand: the source, the frame size and rate, as the set-up
    // would leave them.
    void setUpForTesting(const ExportSource &source, const Size &savingSize, double compositionRate);

signals:
    // What the processing sheet shows: its caption (empty: unchanged) and its value ("0%" …
    // "100%", "..." while the music effects render).
    void progressChanged(const QString &caption, const QString &value);
    // Once per export that got past the set-up, when its completion sheet or failure alert
    // has been dismissed; `completed` only when the movie was written.
    void exportEnded(bool completed);

private:
    // One stage of the finish on the main thread, after the writer is done.
    void finishOnMainThread(Outcome outcome);
    void endExport(bool completed);
    void failExport();
    void setProcessingTexts(const QString &caption, const QString &value);
    void beginProcessingSheet();
    void endProcessingSheet();
    // The export-range test.
    bool passesExportRange(const FilterEntry &entry) const;
    // Whether `destination` is the same file as a source of the composition or an effect.
    bool destinationIsASource(const QString &destinationPath) const;
    // The frame in `buffer` as an image in its own colour space (unmanaged without one).
    static Image sourceImageOf(const PixelBufferRef &buffer);
    // Sets the writer colour tags on `destination` (or copies them from `source`).
    void tagExportColours(const PixelBufferRef &source, PixelBuffer &destination) const;
    // The video loop, run on its queue until it ends.
    void runVideoLoop(const QList<FilterEntryRef> &filters);
    void runAudioLoop();
    void finishVideoInput();
    // Shows the whole percentage of `fraction` on the processing sheet when it changed.
    void showProgress(double fraction);
    void finishAudioInput();
    // Appends through the writer's adaptor; a refusal raises the failure flag unless
    // `refusalFails` is false and the writer still writes.
    bool appendPixelBuffer(const PixelBufferRef &buffer, const MediaTime &time, bool refusalFails = true);
    // The pixel formats of the reader's frames and the writer's buffers.
    QVariantList exportPixelFormats() const;
    // Whether a clip of the composition has more than eight bits a component.
    bool sourcesAreDeeperThan8Bits() const;
    // Waits for the video input (false: stop, failure or a writer that no longer writes).
    bool waitUntilVideoInputIsReady();
    // n, the frames written per source frame below speed 1.
    int slowMotionFrameCount() const;
    // Runs `block` on the main thread and waits for it; false when the exporter went away
    // first and the block was dropped.
    bool runOnMainThread(const std::function<void()> &block);
    QString description() const;
    // The window the sheets and the alert are shown on; null shows them on their own.
    QWidget *sheetWindow() const;
    // Hides or shows the content of the effect panels' column (nothing while the column is
    // collapsed).
    void setFilterColumnContentHidden(bool hidden);
    bool stopsHere() const { return m_stopVideoProcessing || m_failed; }

    EffectChain &m_chain;
    ExportWindow &m_window;
    EffectFrameSteps &m_steps;
    PlaybackEngine &m_playback;
    ExportViews m_views;
    ExportSettings m_settings;

    // ---- One export's state (from the set-up to the clean-up) ------------------------------
    bool m_exporting = false;
    ExportSource m_source;
    QUrl m_outputVideoURL;
    QStringList m_tags;
    TimeRange m_savingTimeRange = TimeRange::zero();
    Size m_currentSavingSize;
    double m_compositionRate = 0;
    std::shared_ptr<MutableComposition> m_modifiedComposition;
    std::shared_ptr<AssetReader> m_assetReaderVideo, m_assetReaderAudio;
    std::shared_ptr<AssetWriter> m_assetWriter;
    std::shared_ptr<AssetWriterInput> m_assetWriterInputVideo, m_assetWriterInputAudio;
    std::shared_ptr<AssetWriterInputPixelBufferAdaptor> m_assetWriterPixelBuffer;
    BufferSource m_testBuffers;
    PixelBufferRef m_videoSlowMotionPreviousBuffer;
    QList<FilterEntryRef> m_filtersArray;
    // The entries setupActiveFilters switched, restored exactly.
    QList<FilterEntryRef> m_switchedEntries;
    bool m_columnHidden = false;

    // Read by the loops.
    std::atomic<bool> m_stopVideoProcessing{false};
    std::atomic<bool> m_failed{false};
    std::atomic<bool> m_assetWriterVideoMarkedAsFinished{false};
    std::atomic<bool> m_assetWriterAudioMarkedAsFinished{false};
    DispatchCancellationTokenRef m_stopToken;
    DispatchGroupRef m_transferGroup;
    DispatchQueueRef m_serializationQueue, m_videoQueue, m_audioQueue;
    int64_t m_videoCMFrameCount = 0;
    int64_t m_videoCMInputCount = 0;
    std::atomic<int> m_shownPercentage{0};

    FrameAppender m_frameAppender;
    // Cleared when the exporter goes: blocks posted to the main thread then do nothing.
    std::shared_ptr<std::atomic<bool>> m_alive = std::make_shared<std::atomic<bool>>(true);
    DispatchCancellationTokenRef m_closingToken = DispatchCancellationToken::create();

    QPointer<ProcessingSheet> m_processingSheet;
    QPointer<QMessageBox> m_processingCompletedWindow;
    Outcome m_outcome = Outcome::Completed;
};
