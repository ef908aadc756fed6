#include "platform/media/VideoRenderPipeline.h"

#include "platform/media/CompositionRenderer.h"
#include "platform/media/DecodedFrameConverter.h"
#include "platform/media/FrameConformer.h"
#include "platform/media/PixelBufferAttributes.h"
#include "platform/media/TrackFrameSource.h"
#include "platform/media/VideoFormatDescription.h"

#include "platform/image/PixelBuffer.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>

namespace videorenderpipeline {

struct Slot
{
    MediaTime time;
    MediaTime duration;
    bool done = false;
    AsynchronousVideoCompositionRequest::Result result;
};

} // namespace videorenderpipeline

struct VideoRenderPipeline::Shared
{
    mutable std::mutex lock;
    std::condition_variable changed;
    std::deque<std::shared_ptr<videorenderpipeline::Slot>> pending;
    bool producerDone = false;
    bool stop = false;       // cancel, or a failure seen by the consumer
    QString producerError;   // raised by the worker; reported after the frames before it
    QString error;           // what the render reports
    MediaTime skipTo = MediaTime::invalid(); // frames before it are not wanted
    // With an item clock: what the latest frames cost.
    RenderPace pace;
};

VideoRenderPipeline::VideoRenderPipeline(AssetRef asset, VideoCompositionRef videoComposition,
                                         VideoCompositingRef compositor, const TimeRange &range, Settings settings)
    : m_asset(std::move(asset)), m_videoComposition(std::move(videoComposition)), m_compositor(std::move(compositor)),
      m_range(range), m_settings(std::move(settings)), m_shared(std::make_shared<Shared>())
{
    if (m_asset && m_videoComposition)
        m_times = CompositionRenderer::frameTimes(*m_asset, *m_videoComposition, m_range);
}

VideoRenderPipeline::~VideoRenderPipeline()
{
    cancel();
}

bool VideoRenderPipeline::start(QString *error)
{
    auto refuse = [&](const QString &message) {
        std::lock_guard lock(m_shared->lock);
        m_shared->error = message;
        m_shared->producerDone = true;
        if (error)
            *error = message;
        return false;
    };
    if (!m_asset || !m_videoComposition || !m_compositor)
        return refuse(QStringLiteral("Nothing to compose."));
    if (m_worker.joinable())
        return false;
    const Size renderSize = m_videoComposition->renderSize();
    m_renderScale = m_compositor->acceptsRenderScale() ? renderScaleFor(renderSize, m_settings.largestShownSize) : 1.0;
    m_context = VideoCompositionRenderContext::create(
        Size{renderSize.width * m_renderScale, renderSize.height * m_renderScale}, m_videoComposition,
        m_compositor->requiredPixelBufferAttributesForRenderContext(), m_settings.pixelBufferPools, m_renderScale);
    if (!m_context)
        return refuse(QStringLiteral("The video composition's render size or output format cannot be used."));
    const MediaTime step = m_videoComposition->frameDuration();
    if (m_videoComposition->sourceTrackIDForFrameTiming() == kPersistentTrackID_Invalid
        && !(step.isNumeric() && step > MediaTime::zero()))
        return refuse(QStringLiteral("The video composition has no frame duration."));
    if (m_settings.itemClock && m_settings.readAheadSeconds > 0) {
        // Sized by the frame rate and by what a picture of the render's size takes.
        const double frame = step.isNumeric() && step > MediaTime::zero() ? step.seconds() : 1.0 / 30.0;
        const PixelBuffer::FormatDescription *format = PixelBuffer::formatDescription(m_context->pixelFormatType());
        double bytesPerPixel = 4.0;
        if (format)
            bytesPerPixel = format->bytesPerPixel[0]
                + (format->planeCount > 1 ? format->bytesPerPixel[1] / (format->chromaShift ? 4.0 : 1.0) : 0.0);
        const double pictureBytes = std::max(1.0, m_context->size().width * m_context->size().height * bytesPerPixel);
        const double frames = std::min(std::ceil(m_settings.readAheadSeconds / frame - 1e-6),
                                       std::floor(kReadAheadBytes / pictureBytes));
        m_playingReadAhead = std::max(kReadAhead, size_t(std::max(0.0, frames)));
    }
    m_compositor->renderContextChanged(m_context);
    m_worker = std::thread([this] { produce(); });
    return true;
}

void VideoRenderPipeline::produce()
{
    const std::shared_ptr<Shared> shared = m_shared;
    OSType sourceFormat = m_compositor->sourcePixelFormatFor(*m_videoComposition, m_settings.pixelFormat);
    if (!DecodedFrameConverter::supportsFormat(sourceFormat))
        sourceFormat = kCVPixelFormatType_32BGRA;
    // Compositors that cannot take HDR get the frames mapped to SDR by the one mapping.
    std::unique_ptr<FrameConformer> toSDR;
    if (!m_compositor->supportsHDRSourceFrames())
        toSDR = std::make_unique<FrameConformer>(0, 0, 0, ColorSpace::named(ColorSpace::Name::ITUR_709),
                                                 m_settings.pixelBufferPools);
    auto interrupt = [shared] {
        std::lock_guard lock(shared->lock);
        return shared->stop;
    };
    std::map<int32_t, std::unique_ptr<TrackFrameSource>> sources;
    QString problem;
    const MediaTime rangeEnd = m_range.end();
    size_t composed = m_times.size(); // the frame sent last; none yet
    // Held while the item plays forwards and the frames composed ahead of the consumer are
    // fewer than half of those it may keep: pictures made in the background then wait (see
    // ForegroundWork). Let go once they are all there, or when the item stops playing
    // forwards, so that the background work runs in what playback leaves.
    ForegroundWork::Claim claim;
    for (size_t i = 0; i < m_times.size() && problem.isEmpty(); ++i) {
        const size_t readAhead = readAheadNow();
        {
            std::unique_lock lock(shared->lock);
            claimWhileShort(claim, readAhead, shared->pending.size());
            shared->changed.wait(lock, [&] { return shared->stop || shared->pending.size() < readAhead; });
            if (shared->stop)
                break;
            if (shared->skipTo.isNumeric())
                i = std::max(i, m_times.firstAtOrAfter(shared->skipTo));
        }
        if (i >= m_times.size())
            break;
        // The next sync sample of the one picture shown at `at`, from the source already
        // reading it (a source not opened yet starts from a sync sample anyway; pictures of
        // several sources have sync samples of their own).
        const auto syncAtOrAfter = [&](const MediaTime &at) {
            const VideoCompositionInstructionRef governing = CompositionRenderer::instructionAtTime(*m_videoComposition, at);
            if (!governing)
                return MediaTime::invalid();
            TrackFrameSource *only = nullptr;
            for (int32_t trackID : governing->requiredSourceTrackIDs()) {
                if (m_settings.disabledTrackIDs.count(trackID))
                    continue;
                const auto source = sources.find(trackID);
                if (source == sources.end() || only)
                    return MediaTime::invalid();
                only = source->second.get(); // null: not a video track
            }
            return only ? only->syncTimeAtOrAfter(at) : MediaTime::invalid();
        };
        const size_t from = composed == m_times.size() ? m_times.size() : composed + 1;
        const RenderPace::Choice choice = keepPace(i, from, syncAtOrAfter);
        i = choice.frame;
        const bool atSync = choice.atSync;
        // The first frame, and one after frames passed over, is reached by catching up.
        const bool jumped = from == m_times.size() || i != from;
        composed = i;
        double catchingUp = 0.0; // real seconds
        bool sought = from == m_times.size();
        const Settings::ItemClock startedAt = m_settings.itemClock ? m_settings.itemClock() : Settings::ItemClock{};
        const auto startedReally = std::chrono::steady_clock::now();
        const MediaTime t = m_times[i];
        const VideoCompositionInstructionRef instruction = CompositionRenderer::instructionAtTime(*m_videoComposition, t);
        if (!instruction) {
            problem = QStringLiteral("No instruction of the video composition covers %1 s.").arg(t.seconds(), 0, 'f', 3);
            break;
        }
        std::vector<std::pair<int32_t, TrackFrameSource *>> shown;
        for (int32_t trackID : instruction->requiredSourceTrackIDs()) {
            if (m_settings.disabledTrackIDs.count(trackID))
                continue;
            auto &source = sources[trackID];
            if (!source) {
                const AssetTrackRef track = m_asset->trackWithTrackID(trackID);
                if (!track || track->mediaType() != MediaTypeVideo)
                    continue;
                source = std::make_unique<TrackFrameSource>(track, sourceFormat, interrupt, m_settings.decoders,
                                                            m_settings.pixelBufferPools, m_renderScale);
            }
            shown.emplace_back(trackID, source.get());
        }
        // A track with nothing more to show closes its decoder now rather than at the render's
        // end: kept open, it holds its codec's frame pool and threads (some 50 MB for a 1080p
        // H.264 stream) through the rest of the render, next to the decoders of the clips
        // that follow it. Where another track goes on with the same source from here (a clip
        // whose head played on the transition track), that track takes the decoder over as it
        // stands, before it asks for its frame.
        for (auto &[trackID, source] : sources) {
            if (!source || !source->showsNothingFrom(t))
                continue;
            for (auto &[otherID, other] : sources)
                if (other && other != source && !other->showsNothingFrom(t) && source->handDecoderTo(*other, t))
                    break;
            source->close();
        }
        std::map<int32_t, PixelBufferRef> frames;
        for (const auto &[trackID, source] : shown) {
            PixelBufferRef frame = source->frameAtTime(t);
            if (jumped) {
                catchingUp += source->lastCatchUpSeconds();
                sought = sought || source->lastFrameSought();
            }
            if (source->failed()) {
                problem = source->error();
                break;
            }
            if (frame && toSDR) {
                const ColorSpaceRef space = ColorSpace::fromAttachments(*frame);
                if (space && space->isHDR())
                    frame = toSDR->conform(frame);
            }
            if (frame)
                frames[trackID] = frame;
        }
        if (!problem.isEmpty())
            break;
        // Catching up is counted as the frame's whole time is: on the item's clock, never as
        // more than the time it took at the item's rate. A clock that did not move while the
        // pictures were read (one moved by the render's own work) saw none of it; counted in
        // real time, it would be taken off a cost that never held it and make the render
        // think itself faster than it is.
        double catchingUpItem = catchingUp * startedAt.rate;
        if (catchingUpItem > 0 && std::isfinite(startedAt.seconds)) {
            const double readFor = m_settings.itemClock().seconds - startedAt.seconds;
            if (std::isfinite(readFor))
                catchingUpItem = std::clamp(readFor, 0.0, catchingUpItem);
        }
        const size_t passed = from < i ? i - from : 0;
        auto slot = std::make_shared<videorenderpipeline::Slot>();
        slot->time = t;
        slot->duration = i + 1 < m_times.size() ? m_times[i + 1] - t : rangeEnd - t;
        {
            std::lock_guard lock(shared->lock);
            shared->pending.push_back(slot);
        }
        const std::weak_ptr<Shared> weak = shared;
        auto itemClock = std::isfinite(startedAt.seconds) ? m_settings.itemClock : nullptr;
        auto request = AsynchronousVideoCompositionRequest::create(
            m_context, t, instruction, std::move(frames),
            [weak, slot, itemClock, startedAt, startedReally, catchingUpItem, passed, sought,
             atSync](const AsynchronousVideoCompositionRequest::Result &result) {
                const std::shared_ptr<Shared> s = weak.lock();
                if (!s)
                    return;
                const double doneAt = itemClock ? itemClock().seconds : NAN;
                const double really = std::chrono::duration<double>(std::chrono::steady_clock::now() - startedReally).count();
                std::lock_guard lock(s->lock);
                // Taken only while the item plays forwards throughout (a pause or a seek
                // meanwhile says nothing of the render's pace).
                if (std::isfinite(doneAt) && doneAt >= startedAt.seconds) {
                    const double took = std::min(doneAt - startedAt.seconds, really * startedAt.rate);
                    s->pace.frameComposed({took, catchingUpItem, passed, sought}, atSync);
                }
                slot->result = result;
                slot->done = true;
                s->changed.notify_all();
            });
        if (request)
            m_compositor->startVideoCompositionRequest(request);
    }
    std::lock_guard lock(shared->lock);
    shared->producerError = problem;
    shared->producerDone = true;
    shared->changed.notify_all();
}

RenderPace::Choice VideoRenderPipeline::keepPace(
    size_t i, size_t from, const std::function<MediaTime(const MediaTime &)> &syncAtOrAfter) const
{
    if (!m_settings.itemClock)
        return {i, false};
    RenderPace pace;
    {
        std::lock_guard lock(m_shared->lock);
        pace = m_shared->pace;
    }
    return pace.next(m_times, from, i, m_settings.itemClock().seconds, [&](size_t searchFrom) {
        const MediaTime sync = syncAtOrAfter(m_times[searchFrom]);
        // The frame the sync sample shows in (its time rounded on the way there and back).
        return sync.isNumeric() ? m_times.firstAtOrAfter(MediaTime::makeWithSeconds(sync.seconds() - 1e-6, 1000000))
                                : m_times.size();
    });
}

void VideoRenderPipeline::claimWhileShort(ForegroundWork::Claim &claim, size_t readAhead, size_t ahead) const
{
    const bool playing = m_settings.itemClock && m_playingReadAhead > kReadAhead && readAhead == m_playingReadAhead;
    if (!playing || ahead >= readAhead)
        claim.reset();
    else if (!claim.isHeld() && 2 * ahead < readAhead)
        claim = ForegroundWork::claim();
}

size_t VideoRenderPipeline::readAheadNow() const
{
    if (m_playingReadAhead <= kReadAhead || !m_settings.itemClock)
        return kReadAhead;
    // Paused or scrubbing, frames ahead may never be shown: only a few are made.
    return std::isfinite(m_settings.itemClock().seconds) ? m_playingReadAhead : kReadAhead;
}

double VideoRenderPipeline::renderScaleFor(const Size &renderSize, const Size &largestShown)
{
    const double w = renderSize.width, h = renderSize.height;
    if (!(w > 0 && h > 0 && largestShown.width > 0 && largestShown.height > 0))
        return 1.0;
    const double fill = std::max(largestShown.width / w, largestShown.height / h);
    if (fill >= 1.0)
        return 1.0;
    for (const double s : {largestShown.width / w, largestShown.height / h})
        if (std::lround(w * s) == std::lround(largestShown.width) && std::lround(h * s) == std::lround(largestShown.height))
            return s;
    return fill;
}

SampleBufferRef VideoRenderPipeline::next()
{
    std::shared_ptr<videorenderpipeline::Slot> slot;
    {
        std::unique_lock lock(m_shared->lock);
        while (!slot) {
            m_shared->changed.wait(lock, [&] {
                return m_shared->stop || (!m_shared->pending.empty() && m_shared->pending.front()->done)
                    || (m_shared->pending.empty() && m_shared->producerDone);
            });
            if (m_shared->stop)
                return {};
            if (m_shared->pending.empty()) {
                if (!m_shared->producerError.isEmpty() && m_shared->error.isEmpty())
                    m_shared->error = m_shared->producerError;
                return {};
            }
            slot = m_shared->pending.front();
            m_shared->pending.pop_front();
            m_shared->changed.notify_all();
            // An answer skipped over is dropped unconverted (a failure in it still counts).
            if (m_shared->skipTo.isNumeric() && slot->time < m_shared->skipTo
                && slot->result.status == AsynchronousVideoCompositionRequest::Status::Composed)
                slot.reset();
        }
    }
    QString failure;
    SampleBufferRef sample;
    switch (slot->result.status) {
    case AsynchronousVideoCompositionRequest::Status::Composed: {
        // A compositor may answer with a source frame as it is, in the sources' format.
        FrameConformer conformer(m_settings.pixelFormat ? m_settings.pixelFormat : m_context->pixelFormatType(),
                                 m_settings.width, m_settings.height, m_settings.colorSpace,
                                 m_settings.pixelBufferPools);
        const PixelBufferRef frame = conformer.conform(slot->result.frame);
        if (frame)
            sample = SampleBuffer::createForImageBuffer(frame, VideoFormatDescription::createForImageBuffer(frame),
                                                        {slot->duration, slot->time, MediaTime::invalid()});
        if (!sample)
            failure = QStringLiteral("A composed frame could not be converted to the output format.");
        break;
    }
    case AsynchronousVideoCompositionRequest::Status::Failed:
        failure = slot->result.error.isEmpty() ? QStringLiteral("The compositor failed.") : slot->result.error;
        break;
    default:
        failure = QStringLiteral("The compositor gave up a frame at %1 s.").arg(slot->time.seconds(), 0, 'f', 3);
        break;
    }
    if (!failure.isEmpty()) {
        {
            std::lock_guard lock(m_shared->lock);
            if (m_shared->error.isEmpty())
                m_shared->error = failure;
            m_shared->stop = true;
            m_shared->changed.notify_all();
        }
        m_compositor->cancelAllPendingVideoCompositionRequests();
        return {};
    }
    return sample;
}

void VideoRenderPipeline::skipTo(const MediaTime &t)
{
    std::lock_guard lock(m_shared->lock);
    if (t.isNumeric() && (!m_shared->skipTo.isNumeric() || t > m_shared->skipTo)) {
        m_shared->skipTo = t;
        m_shared->changed.notify_all();
    }
}

bool VideoRenderPipeline::failed() const
{
    std::lock_guard lock(m_shared->lock);
    return !m_shared->error.isEmpty();
}

QString VideoRenderPipeline::error() const
{
    std::lock_guard lock(m_shared->lock);
    return m_shared->error;
}

bool VideoRenderPipeline::stopWorker()
{
    bool wasRunning = false;
    {
        std::lock_guard lock(m_shared->lock);
        wasRunning = !m_shared->producerDone || !m_shared->pending.empty();
        m_shared->stop = true;
        m_shared->changed.notify_all();
    }
    if (wasRunning && m_compositor)
        m_compositor->cancelAllPendingVideoCompositionRequests();
    return wasRunning;
}

void VideoRenderPipeline::abandon()
{
    stopWorker();
}

void VideoRenderPipeline::cancel()
{
    const bool wasRunning = stopWorker();
    if (m_worker.joinable() && m_worker.get_id() != std::this_thread::get_id())
        m_worker.join();
    // A request the worker sent while the first cancel went out is cancelled too.
    if (wasRunning && m_compositor)
        m_compositor->cancelAllPendingVideoCompositionRequests();
}
