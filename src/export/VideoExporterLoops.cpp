// The two transfer loops: the video loop moves composed frames through the chain into the
// writer, the audio loop the mixed sound; each on a queue of its own, each waiting for its
// input to take more, each ending by marking its input finished and leaving the group.
#include "export/VideoExporter.h"


#include "model/EffectTraits.h"
#include "platform/media/AssetReader.h"
#include "platform/media/AssetWriter.h"
#include "platform/media/AssetWriterInput.h"
#include "platform/media/MutableComposition.h"
#include "playback/ChainFrameStep.h"
#include "playback/PlaybackEngine.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <cmath>

namespace videoexporterloops {

bool readerFailed(const std::shared_ptr<AssetReader> &reader)
{
    return reader && reader->status() == AssetReader::Status::Failed;
}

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

    while (!stopsHere()) {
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
        PixelBufferRef buffer;
        if (!filters.isEmpty()) {
            buffer = createPixelBufferFromPool();
            if (!buffer) {
                failExport();
                break;
            }
        }
        bool spare = true, write = false;
        if (!runOnMainThread([&] { write = processVideoSample(sample, buffer, filters, &spare); }))
            break;
        if (spare)
            buffer.reset();
        if (!write)
            continue;
        MediaTime written;
        if (rate >= 1.0) {
            written = processFrameForSampleBuffer(sample, buffer);
            ++m_videoCMFrameCount;
        } else {
            written = processFramesSlowMotionWithIndex(&slowMotionIndex, sample, buffer);
        }
        if (stopsHere())
            break;
        // The whole percentage written, never above 100, 0 for an output without length.
        const double fraction = total > 0 ? (written.seconds() - startOffset) / total : 0;
        const int percent = std::clamp(int(std::lround(float(fraction * 100))), 0, 100);
        const int shown = m_shownPercentage.load();
        if (shown < 100 && shown != percent) {
            m_shownPercentage = percent;
            const std::shared_ptr<std::atomic<bool>> alive = m_alive;
            dispatchAsyncMain([this, alive] {
                if (alive->load())
                    setProcessingTexts(QString(), QStringLiteral("%1%").arg(m_shownPercentage.load()));
            });
        }
    }
}

void VideoExporter::finishVideoInput()
{
    if (m_assetWriterVideoMarkedAsFinished.exchange(true))
        return;
    if (const auto input = m_assetWriterInputVideo)
        input->markAsFinished();
}

void VideoExporter::startAudioProcessWithFiltersArray(const QList<FilterEntryRef> &filters,
                                                      const DispatchGroupRef &group)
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
    m_audioQueue->async([this, filters, group] {
        runAudioLoop(filters);
        finishAudioInput();
        group->leave();
    });
}

void VideoExporter::runAudioLoop(const QList<FilterEntryRef> &filters)
{
    const double rate = m_source.videoRate;
    const int32_t timeScale = m_source.videoTimeScale;
    const auto input = m_assetWriterInputAudio;
    MediaTime lastSampleTime =
        m_settings.saveWithCurrentTimeRange ? m_assetReaderAudio->timeRange().start : MediaTime::zero();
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
        // Where a soundtrack or equaliser effect plays, the composition's own sound is
        // silent for the buffer read next.
        if (m_audioNeedsTimeControl) {
            bool disabled = false;
            const MediaTime t =
                rate != 1.0 ? MediaTime::makeWithSeconds(lastSampleTime.seconds() * rate, timeScale) : lastSampleTime;
            for (const FilterEntryRef &entry : filters) {
                if (!EffectTraits::has(entry->filterObject.get(), EffectTraits::Soundtrack))
                    continue;
                MediaTime s, e;
                if (ChainFrameStep::itemRange(*entry, m_source.compositionStartTime, timeScale, &s, &e) && s <= t && t <= e)
                    disabled = true;
            }
            m_playback.audioTapSwitches().assetAudioTrackDisabled = disabled;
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
        lastSampleTime = pts;
    }
}

void VideoExporter::finishAudioInput()
{
    if (m_assetWriterAudioMarkedAsFinished.exchange(true))
        return;
    if (const auto input = m_assetWriterInputAudio)
        input->markAsFinished();
}
