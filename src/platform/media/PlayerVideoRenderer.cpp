#include "platform/media/PlayerVideoRenderer.h"

#include "platform/media/CompositionRenderer.h"
#include "platform/media/FrameConformer.h"
#include "platform/media/TrackDecoderCache.h"
#include "platform/media/VideoRenderPipeline.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

namespace {
// Two frame times this close are the same instant (seconds made from different timescales).
constexpr double kTimeSlack = 1e-9;
// The clock of tests moves without telling anyone: the thread looks at it this often.
constexpr auto kPoll = std::chrono::milliseconds(4);
// A clock that has not moved for this long stands still (paused by a test, a stalled device).
constexpr auto kStandingStill = std::chrono::milliseconds(40);
// Playing forwards, the render composes this far ahead of the frames the cache wants: a
// source that now and then takes longer than a frame (a 4K picture, a busy machine) is
// decoded ahead in the time the others leave, and after a jump catches up ahead of the clock.
constexpr double kReadAheadSeconds = 0.5;
} // namespace

struct PlayerVideoRenderer::Entry
{
    int index = 0;
    PixelBufferRef picture;
    unsigned long long serial = 0;
    std::map<const void *, PixelBufferRef> converted;
};

PlayerVideoRenderer::PlayerVideoRenderer(AssetRef asset, VideoCompositionRef videoComposition,
                                         VideoCompositingRef compositor, std::shared_ptr<PlayerTimeline> timeline,
                                         std::function<void()> onFrame, std::function<void(const QString &)> onFailure,
                                         PixelBufferPoolSetRef pools, std::shared_ptr<TrackDecoderCache> decoders)
    : m_asset(std::move(asset)), m_videoComposition(std::move(videoComposition)), m_compositor(std::move(compositor)),
      m_timeline(std::move(timeline)), m_onFrame(std::move(onFrame)), m_onFailure(std::move(onFailure)),
      m_pools(pools ? std::move(pools) : PixelBufferPoolSet::create()),
      m_decoders(decoders ? std::move(decoders) : std::make_shared<TrackDecoderCache>())
{
    // Listed on a thread of its own: a composition of ten thousand clips took tens of
    // milliseconds, in the turn of the main thread that made the item ready. Whoever needs
    // the list first waits for the rest of it.
    m_times = std::async(std::launch::async, [asset = m_asset, videoComposition = m_videoComposition] {
                  return asset && videoComposition
                      ? CompositionRenderer::frameTimes(*asset, *videoComposition,
                                                        CompositionRenderer::renderRange(*asset, TimeRange::invalid()))
                      : FrameTimeList();
              }).share();
}

PlayerVideoRenderer::~PlayerVideoRenderer()
{
    stop();
}

int PlayerVideoRenderer::indexAt(double seconds) const
{
    if (!std::isfinite(seconds))
        return -1;
    return int(frameTimes().lastAtOrBeforeSeconds(seconds + kTimeSlack));
}

void PlayerVideoRenderer::restart()
{
    std::lock_guard<std::mutex> guard(m_lock);
    flushLocked();
    if (!m_thread.joinable() && !m_stopping)
        m_thread = std::thread([this] { run(); });
}

void PlayerVideoRenderer::setDisabledTracks(const std::set<int32_t> &trackIDs)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (trackIDs == m_disabledTracks)
        return;
    m_disabledTracks = trackIDs;
    // Frames composed with the old set are not shown; the thread starts over at the clock.
    if (m_thread.joinable())
        flushLocked();
}

void PlayerVideoRenderer::flushLocked()
{
    ++m_generation;
    m_cache.clear();
    m_failed = false;
    // Not waited for: a seek comes from the main thread, and the render in use may be deep
    // in a decode towards the frame of the seek before. The render thread lets it go.
    if (m_active)
        m_active->abandon();
    if (m_compositor)
        m_compositor->cancelAllPendingVideoCompositionRequests();
    m_wakeRequested = true;
    m_wake.notify_all();
}

void PlayerVideoRenderer::wake()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_wakeRequested = true;
    m_wake.notify_all();
}

void PlayerVideoRenderer::setEnabled(bool enabled)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_enabled = enabled;
    m_wakeRequested = true;
    m_wake.notify_all();
}

void PlayerVideoRenderer::stop()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_stopping = true;
        ++m_generation;
        if (m_active)
            m_active->cancel();
        m_wake.notify_all();
    }
    if (m_thread.joinable())
        m_thread.join();
    m_pipeline.reset();
    if (m_compositor)
        m_compositor->cancelAllPendingVideoCompositionRequests();
    std::lock_guard<std::mutex> guard(m_lock);
    m_cache.clear();
}

Size PlayerVideoRenderer::largestShownSizeLocked() const
{
    Size largest;
    for (const auto &[key, format] : m_formats) {
        if (format.width <= 0 || format.height <= 0)
            return {};
        largest.width = std::max(largest.width, double(format.width));
        largest.height = std::max(largest.height, double(format.height));
    }
    return largest;
}

double PlayerVideoRenderer::renderScaleLocked() const
{
    if (!m_compositor || !m_compositor->acceptsRenderScale() || !m_videoComposition)
        return 1.0;
    return VideoRenderPipeline::renderScaleFor(m_videoComposition->renderSize(), largestShownSizeLocked());
}

void PlayerVideoRenderer::outputsChangedLocked()
{
    // An output taken away and put back (a window making its output anew) changes nothing.
    if (!m_formats.empty() && m_thread.joinable() && renderScaleLocked() != m_composedScale)
        flushLocked();
}

void PlayerVideoRenderer::setOutputFormat(const void *outputKey, const OutputFormat &format)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_formats[outputKey] = format;
    for (auto &[index, entry] : m_cache)
        entry->converted.erase(outputKey);
    outputsChangedLocked();
}

void PlayerVideoRenderer::removeOutputFormat(const void *outputKey)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_formats.erase(outputKey);
    for (auto &[index, entry] : m_cache)
        entry->converted.erase(outputKey);
    outputsChangedLocked();
}

bool PlayerVideoRenderer::frameAt(double seconds, const void *outputKey, const OutputFormat &format, Frame *frame)
{
    const int index = indexAt(seconds);
    if (index < 0)
        return false;
    std::shared_ptr<Entry> entry;
    PixelBufferRef converted;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        const auto it = m_cache.find(index);
        if (it == m_cache.end())
            return false;
        entry = it->second;
        if (outputKey) {
            const auto c = entry->converted.find(outputKey);
            if (c != entry->converted.end())
                converted = c->second;
        }
    }
    if (outputKey && !converted) {
        // A frame composed before the output asked: converted here, once.
        FrameConformer conformer(format.pixelFormat, format.width, format.height, format.colorSpace, m_pools);
        converted = conformer.conform(entry->picture);
        if (!converted)
            return false;
        std::lock_guard<std::mutex> guard(m_lock);
        entry->converted[outputKey] = converted;
    }
    if (frame) {
        frame->time = frameTimes()[size_t(index)];
        frame->seconds = frame->time.seconds();
        frame->picture = outputKey ? converted : entry->picture;
        frame->serial = entry->serial;
    }
    return true;
}

void PlayerVideoRenderer::trim(int shown, double rate)
{
    // Caller holds m_lock. Backwards, the cache stays within a group behind the shown frame.
    // Forwards, only the frames the clock has passed go: a render that falls behind aims as
    // far ahead of the clock as a frame takes it (see VideoRenderPipeline::Settings::itemClock),
    // which may be beyond kAhead frames, and the frame it composed there is the next one to
    // show. Dropped, it would leave nothing to show but frames made later still, each dropped
    // in turn. The cache holds at most one frame beyond kAhead: the thread asks for a frame
    // only while one within kAhead is missing.
    const int low = rate < 0 ? shown - kReverseGroup : shown;
    const int high = rate < 0 ? shown : std::numeric_limits<int>::max();
    for (auto it = m_cache.begin(); it != m_cache.end();) {
        if (it->first < low || it->first > high)
            it = m_cache.erase(it);
        else
            ++it;
    }
}

void PlayerVideoRenderer::insert(int index, const PixelBufferRef &picture, unsigned long long generation)
{
    if (!picture)
        return;
    std::map<const void *, OutputFormat> formats;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (generation != m_generation)
            return;
        formats = m_formats;
    }
    auto entry = std::make_shared<Entry>();
    entry->index = index;
    entry->picture = picture;
    for (const auto &[key, format] : formats) {
        FrameConformer conformer(format.pixelFormat, format.width, format.height, format.colorSpace, m_pools);
        if (PixelBufferRef converted = conformer.conform(picture))
            entry->converted[key] = std::move(converted);
    }
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (generation != m_generation)
            return;
        entry->serial = ++m_serial;
        m_cache[index] = std::move(entry);
    }
    if (m_onFrame)
        m_onFrame();
}

std::unique_ptr<VideoRenderPipeline> PlayerVideoRenderer::makePipeline(int first, int last, QString *error)
{
    const MediaTime start = frameTimes()[size_t(first)];
    MediaTime end = size_t(last) + 1 < frameTimes().size() ? frameTimes()[size_t(last) + 1] : MediaTime::invalid();
    if (!end.isNumeric()) {
        const MediaTime duration = m_asset->duration();
        end = duration.isNumeric() && duration > start ? duration : MediaTime::add(start, MediaTime::make(1, 1000));
    }
    VideoRenderPipeline::Settings settings;
    settings.decoders = m_decoders;
    settings.pixelBufferPools = m_pools;
    // Forwards, frames that would come too late for the clock are passed over.
    settings.readAheadSeconds = kReadAheadSeconds;
    settings.itemClock = [timeline = m_timeline] {
        const PlayerTimeline::Anchor anchor = timeline->anchor();
        if (!(anchor.rate > 0))
            return VideoRenderPipeline::Settings::ItemClock{};
        return VideoRenderPipeline::Settings::ItemClock{PlayerTimeline::itemSeconds(anchor, timeline->clockSeconds()),
                                                        anchor.rate};
    };
    {
        std::lock_guard<std::mutex> guard(m_lock);
        settings.disabledTrackIDs = m_disabledTracks;
        settings.largestShownSize = largestShownSizeLocked();
        // Composed in the outputs' format, when they share one: a lone frame may then be
        // decoded straight into it and pass the compositor and the outputs' conversion
        // untouched.
        for (const auto &[key, format] : m_formats) {
            const bool first = key == m_formats.begin()->first;
            settings.pixelFormat = first || settings.pixelFormat == format.pixelFormat ? format.pixelFormat : 0;
            if (!settings.pixelFormat)
                break;
        }
        m_composedScale = renderScaleLocked();
    }
    auto pipeline = std::make_unique<VideoRenderPipeline>(m_asset, m_videoComposition, m_compositor,
                                                          TimeRange::fromTimeToTime(start, end), settings);
    if (!pipeline->start(error))
        return {};
    return pipeline;
}

bool PlayerVideoRenderer::composeForward(int first, unsigned long long generation)
{
    bool fresh = false;
    if (!m_pipeline || m_pipelineGeneration != generation || m_pipelineNext > first || m_pipelineNext > m_pipelineLast) {
        m_pipeline.reset();
        QString error;
        const int last = int(frameTimes().size()) - 1;
        m_pipeline = makePipeline(first, last, &error);
        if (!m_pipeline) {
            if (m_onFailure)
                m_onFailure(error);
            return false;
        }
        m_pipelineNext = first;
        m_pipelineLast = last;
        m_pipelineGeneration = generation;
        fresh = true;
    } else if (first > m_pipelineNext) {
        // Behind the clock: the frames it has passed are not composed. The pipeline goes on
        // from where its decoders stand (they read forward, or seek when that is far),
        // rather than starting over from a sync sample, which falls further behind the
        // longer it takes.
        m_pipeline->skipTo(frameTimes()[size_t(first)]);
        m_pipelineNext = first;
    }
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (generation != m_generation)
            return true;
        m_active = m_pipeline.get();
    }
    const SampleBufferRef sample = m_pipeline->next();
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_active = nullptr;
        if (generation != m_generation)
            return true;
    }
    if (!sample) {
        const bool failed = m_pipeline->failed();
        const QString error = m_pipeline->error();
        m_pipeline.reset();
        if (failed || fresh) {
            // A render that cannot give even its first frame has nothing to play from here.
            if (m_onFailure)
                m_onFailure(failed ? error
                                   : QStringLiteral("No frame could be composed at %1 s.")
                                         .arg(frameTimes()[size_t(first)].seconds(), 0, 'f', 3));
            return false;
        }
        // The end of the frames: nothing more to compose until the clock moves back.
        m_pipelineNext = m_pipelineLast + 1;
        return true;
    }
    // The frame the pipeline gave (frames it was told to skip are not among them).
    const int index = std::max(m_pipelineNext, indexAt(sample->presentationTimeStamp().seconds()));
    m_pipelineNext = index + 1;
    insert(index, sample->imageBuffer(), generation);
    return true;
}

bool PlayerVideoRenderer::composeGroup(int first, int last, unsigned long long generation)
{
    m_pipeline.reset();
    m_pipelineNext = -1;
    QString error;
    std::unique_ptr<VideoRenderPipeline> pipeline = makePipeline(first, last, &error);
    if (!pipeline) {
        if (m_onFailure)
            m_onFailure(error);
        return false;
    }
    for (int index = first; index <= last; ++index) {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            if (generation != m_generation || m_stopping)
                return true;
            m_active = pipeline.get();
        }
        const SampleBufferRef sample = pipeline->next();
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_active = nullptr;
            if (generation != m_generation)
                return true;
        }
        if (!sample) {
            if (pipeline->failed()) {
                if (m_onFailure)
                    m_onFailure(pipeline->error());
                return false;
            }
            break;
        }
        insert(index, sample->imageBuffer(), generation);
    }
    return true;
}

void PlayerVideoRenderer::run()
{
    // The frame list is waited for without the lock, which the main thread takes.
    frameTimes();
    std::unique_lock<std::mutex> lock(m_lock);
    while (!m_stopping) {
        if (!m_enabled || m_failed || frameTimes().empty()) {
            m_wake.wait(lock, [&] { return m_stopping || m_wakeRequested; });
            m_wakeRequested = false;
            continue;
        }
        const unsigned long long generation = m_generation;
        lock.unlock();
        const PlayerTimeline::Anchor anchor = m_timeline->anchor();
        const double now = PlayerTimeline::itemSeconds(anchor, m_timeline->clockSeconds());
        const int shown = std::max(0, indexAt(now));
        const int lastIndex = int(frameTimes().size()) - 1;
        lock.lock();
        if (generation != m_generation)
            continue;
        trim(shown, anchor.rate);
        int missing = -1;
        if (now != m_clockSeen) {
            m_clockSeen = now;
            m_clockSeenSince = std::chrono::steady_clock::now();
        }
        if (anchor.rate >= 0) {
            // Frames the forward render has passed over (too late for the clock) never come,
            // unless the clock stands still: then the frame it stands at is composed after
            // all (a render that passed it expected the clock to have moved on by then).
            const bool standing = std::chrono::steady_clock::now() - m_clockSeenSince > kStandingStill;
            const int passed = m_pipelineGeneration == generation && !(standing && !m_cache.count(shown))
                ? m_pipelineNext
                : -1;
            for (int i = shown; i <= std::min(lastIndex, shown + kAhead); ++i)
                if (!m_cache.count(i) && i >= passed) {
                    missing = i;
                    break;
                }
        } else {
            for (int i = shown; i >= std::max(0, shown - kAhead); --i)
                if (!m_cache.count(i)) {
                    missing = i;
                    break;
                }
        }
        if (missing < 0) {
            m_wake.wait_for(lock, kPoll, [&] { return m_stopping || m_wakeRequested; });
            m_wakeRequested = false;
            continue;
        }
        lock.unlock();
        bool ok = true;
        if (anchor.rate >= 0)
            ok = composeForward(missing, generation);
        else
            ok = composeGroup(std::max(0, missing - kReverseGroup + 1), missing, generation);
        lock.lock();
        if (!ok && generation == m_generation)
            m_failed = true;
    }
    lock.unlock();
    m_pipeline.reset();
}
