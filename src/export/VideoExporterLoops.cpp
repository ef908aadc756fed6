// The two transfer loops: the video loop moves composed frames through the chain into the
// writer, the audio loop the mixed sound; each on a queue of its own, each waiting for its
// input to take more, each ending by marking its input finished and leaving the group.
#include "export/VideoExporter.h"


#include "platform/image/RenderContext.h"
#include "platform/media/AssetReader.h"
#include "platform/media/AssetWriter.h"
#include "platform/media/AssetWriterInput.h"
#include "platform/media/MutableComposition.h"
#include "playback/PlaybackEngine.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <deque>
#include <optional>

namespace videoexporterloops {

bool readerFailed(const std::shared_ptr<AssetReader> &reader)
{
    return reader && reader->status() == AssetReader::Status::Failed;
}

// A frame between the reader and the writer: the reader's sample, and the buffer the chain's
// image renders into, with the signal of its render (none for a frame written as it is).
struct RenderedFrame
{
    SampleBufferRef sample;
    PixelBufferRef buffer;
    DispatchSemaphoreRef rendered;
};

// The frames taken from the reader and not yet written: one renders while the one before
// goes to the writer. More would only hold more buffers, as the encoder sets the pace.
constexpr size_t kFramesInFlight = 2;

} // namespace videoexporterloops

using namespace videoexporterloops;

bool VideoExporter::runOnMainThread(const std::function<void()> &block)
{
    const QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        block();
        return true;
    }
    // The main thread never waits for this queue; this queue waits for the main thread,
    // unless the exporter is going away, when the block is dropped unrun.
    const auto done = DispatchSemaphore::create(0);
    const std::shared_ptr<std::atomic<bool>> alive = m_alive;
    dispatchAsyncMain([alive, &block, done] {
        if (alive->load())
            block();
        done->signal();
    });
    return done->wait(m_closingToken, -1) == DispatchSemaphore::WaitResult::Signalled;
}

void VideoExporter::startVideoProcessWithFiltersArray(const QList<FilterEntryRef> &filters,
                                                      const DispatchGroupRef &group)
{
    m_videoCMFrameCount = 0;
    m_videoCMInputCount = 0;
    m_shownPercentage = 0;
    m_videoQueue = DispatchQueue::create(QStringLiteral("%1 rw video serialization queue").arg(description()));
    group->enter();
    m_videoQueue->async([this, filters, group] {
        runVideoLoop(filters);
        finishVideoInput();
        group->leave();
    });
}

void VideoExporter::runVideoLoop(const QList<FilterEntryRef> &filters)
{
    const double rate = m_source.videoRate;
    const auto composition = m_source.currentComposition;
    const double compositionSeconds = composition ? composition->duration().seconds() : 0;
    const double total = std::min(compositionSeconds, m_savingTimeRange.duration.seconds()) / rate;
    const double startOffset =
        m_savingTimeRange.start > MediaTime::zero() && rate == 1.0 ? m_savingTimeRange.start.seconds() : 0;
    // Above 1 the first frame and then every N-th.
    const int64_t keepEvery = rate > 1.0 ? std::lround(float(rate)) : 1;
    int64_t slowMotionIndex = 0;

    // The chain's frames are rendered on a queue of their own, one behind the other, while
    // this loop hands the frame before to the writer and has the main thread read the chain
    // for the frame after: the encoder's call waits on its own threads for much of a frame,
    // and a render in the same thread left the cores idle meanwhile. The main thread only
    // makes each frame's image (the effects are read there and nowhere else); an image is
    // the frame's own and renders on any thread. Frames reach the writer in their order.
    const DispatchQueueRef renderQueue =
        filters.isEmpty() ? nullptr
                          : DispatchQueue::create(QStringLiteral("%1 video render queue").arg(description()));
    std::deque<RenderedFrame> pending;
    // Writes the oldest frame once it is rendered; false when the loop is to end.
    auto writeOldest = [&] {
        RenderedFrame frame = std::move(pending.front());
        pending.pop_front();
        if (frame.rendered)
            frame.rendered->wait();
        if (stopsHere())
            return false;
        MediaTime written;
        if (rate >= 1.0) {
            written = processFrameForSampleBuffer(frame.sample, frame.buffer);
            ++m_videoCMFrameCount;
        } else {
            written = processFramesSlowMotionWithIndex(&slowMotionIndex, frame.sample, frame.buffer);
        }
        if (stopsHere())
            return false;
        showProgress(total > 0 ? (written.seconds() - startOffset) / total : 0);
        return true;
    };

    bool writing = true;
    while (writing && !stopsHere()) {
        if (!waitUntilVideoInputIsReady())
            break;
        SampleBufferRef sample = getNewSampleBufferVideo();
        if (!sample) {
            // The end of the data, or a reader that failed: only the end is a finished movie.
            if (readerFailed(m_assetReaderVideo))
                failExport();
            break;
        }
        if (rate > 1.0) {
            if (m_videoCMInputCount == 0 || keepEvery <= m_videoCMInputCount) {
                m_videoCMInputCount = 1;
            } else {
                ++m_videoCMInputCount;
                continue;
            }
        }
        RenderedFrame frame{sample, nullptr, nullptr};
        if (!filters.isEmpty()) {
            frame.buffer = createPixelBufferFromPool();
            if (!frame.buffer) {
                failExport();
                break;
            }
            std::optional<ExportImage> image;
            std::shared_ptr<RenderContext> context;
            if (!runOnMainThread([&] {
                    image = exportImageOfSample(sample, frame.buffer, filters);
                    context = m_source.coreImageContext;
                })) {
                writing = false;
                break;
            }
            if (!image)
                continue;
            frame.rendered = DispatchSemaphore::create(0);
            renderQueue->async([context, image = *image, buffer = frame.buffer, done = frame.rendered] {
                renderExportImage(context, image, *buffer);
                done->signal();
            });
        }
        pending.push_back(std::move(frame));
        // One frame renders while the one before is written.
        while (writing && pending.size() >= kFramesInFlight)
            writing = writeOldest();
    }
    // The frames still on their way are written at the end of the data; after a stop or a
    // failure their renders are only waited for.
    while (!pending.empty()) {
        if (writing && !stopsHere()) {
            writing = writeOldest();
        } else {
            if (pending.front().rendered)
                pending.front().rendered->wait();
            pending.pop_front();
        }
    }
}

void VideoExporter::showProgress(double fraction)
{
    // The whole percentage written, never above 100, 0 for an output without length.
    const int percent = std::clamp(int(std::lround(float(fraction * 100))), 0, 100);
    const int shown = m_shownPercentage.load();
    if (shown >= 100 || shown == percent)
        return;
    m_shownPercentage = percent;
    const std::shared_ptr<std::atomic<bool>> alive = m_alive;
    dispatchAsyncMain([this, alive] {
        if (alive->load())
            setProcessingTexts(QString(), QStringLiteral("%1%").arg(m_shownPercentage.load()));
    });
}

void VideoExporter::finishVideoInput()
{
    if (m_assetWriterVideoMarkedAsFinished.exchange(true))
        return;
    if (const auto input = m_assetWriterInputVideo)
        input->markAsFinished();
}

void VideoExporter::startAudioProcess(const DispatchGroupRef &group)
{
    const auto input = m_assetWriterInputAudio;
    // From speed 8 up the movie has no sound.
    if (m_source.videoRate >= 8.0 || !prepareAssetReaderForAudio() || !m_assetReaderAudio->startReading()) {
        if (input)
            input->markAsFinished();
        return;
    }
    m_audioQueue = DispatchQueue::create(QStringLiteral("%1 rw audio serialization queue").arg(description()));
    group->enter();
    m_audioQueue->async([this, group] {
        runAudioLoop();
        finishAudioInput();
        group->leave();
    });
}

void VideoExporter::runAudioLoop()
{
    const double rate = m_source.videoRate;
    const int32_t timeScale = m_source.videoTimeScale;
    const auto input = m_assetWriterInputAudio;
    const MediaTime rangeStart = rate != 1.0
                                     ? MediaTime::makeWithSeconds(m_savingTimeRange.start.seconds() / rate, timeScale)
                                     : m_savingTimeRange.start;
    const bool shift =
        m_settings.saveWithCurrentTimeRange && rate != 1.0 && m_savingTimeRange.start > MediaTime::zero();

    while (!stopsHere()) {
        if (!input || !input->waitUntilReadyForMoreMediaData(m_stopToken)) {
            if (m_assetWriter && m_assetWriter->status() == AssetWriter::Status::Failed)
                failExport();
            break;
        }
        const SampleBufferRef sample = getNewSampleBufferAudio();
        if (!sample) {
            if (readerFailed(m_assetReaderAudio))
                failExport();
            break;
        }
        const MediaTime pts = sample->outputPresentationTimeStamp();
        bool appended = false;
        if (!shift) {
            appended = input->appendSampleBuffer(sample);
        } else {
            // The selected range's sound from zero; what lies before the range start gets a
            // time below zero, which the writer trims, so that the times keep rising.
            const SampleBufferRef moved = sample->createCopyWithNewTiming(
                {MediaTime::invalid(), pts - rangeStart, MediaTime::invalid()});
            appended = moved && input->appendSampleBuffer(moved);
        }
        if (!appended) {
            failExport();
            break;
        }
    }
}

void VideoExporter::finishAudioInput()
{
    if (m_assetWriterAudioMarkedAsFinished.exchange(true))
        return;
    if (const auto input = m_assetWriterInputAudio)
        input->markAsFinished();
}
