#include "platform/media/PlayerAudioRenderer.h"

#include "platform/media/TrackAudioSource.h"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

// Idle pace of the thread when the ring is full, the player paused or nothing plays.
constexpr auto kIdle = std::chrono::milliseconds(3);
// Idle pace of the feeder when every feed is full (or nothing plays).
constexpr auto kFeederIdle = std::chrono::milliseconds(2);
// Chunks the feeder adds per track before it looks for another item.
constexpr int kFeedRounds = 8;
// How long, in output time, the render waits for the first chunks of a new stream once the
// output has nothing queued, and what counts as nothing. Output time (frames the output
// read, heard or not) rather than wall time: a device plays it at its pace, a manual clock only
// when it is advanced, so a slow decoder never turns into lost sound there.
constexpr double kStartWaitSeconds = 0.1;
constexpr int64_t kFreshQueuedFrames = 256;
// The render follows the clock; only when it is off by more than this does it jump (an
// underrun, a seek, a rate change), so that rounding never makes it skip.
constexpr double kResyncSeconds = 0.02;

using RB = RubberBand::RubberBandStretcher;
// Real-time mode (the rate may change at any moment), the R2 engine (its cost stays flat
// up to the extreme ratios of 32× playback, where R3 is several times dearer), mixed
// transient handling, channels processed together so the stereo image holds, and the
// high-quality pitch path (the pitch stays at 1.0, but the resampler is the better one).
constexpr RB::Options kStretchOptions = RB::OptionProcessRealTime | RB::OptionEngineFaster
    | RB::OptionTransientsMixed | RB::OptionChannelsTogether | RB::OptionPitchHighQuality;

// A track's decoded audio for its feed.
class TrackFeedSource : public PlayerAudioFeedSource
{
public:
    TrackFeedSource(AssetTrackRef track, double sampleRate) : m_source(std::move(track), sampleRate, 2) {}
    double sampleRate() const override { return m_source.sampleRate(); }
    int64_t endPosition() const override { return m_source.endPosition(); }
    bool isGapThrough(int64_t position, int64_t frames) const override
    {
        return m_source.isGapThrough(position, frames);
    }
    void setPosition(int64_t position) override { m_source.setPosition(position); }
    void read(int64_t frames, float *const *channels) override { m_source.read(frames, channels); }
    bool failed() const override { return m_source.failed(); }
    QString error() const override { return m_source.error(); }

private:
    TrackAudioSource m_source;
};

void applyVolume(const AudioMixInputParameters *parameters, double rate, int64_t firstSample, int64_t frames,
                 float *left, float *right)
{
    if (!parameters)
        return;
    const int32_t scale = int32_t(std::lround(rate));
    int64_t i = 0;
    while (i < frames) {
        float startVolume = 1, endVolume = 1;
        TimeRange range;
        if (!parameters->getVolumeRampForTime(MediaTime::make(firstSample + i, scale), &startVolume, &endVolume,
                                              &range)) {
            ++i; // before the first setting: unity
            continue;
        }
        int64_t spanEnd = frames;
        if (range.end().isNumeric())
            spanEnd = std::clamp<int64_t>(std::llround(range.end().seconds() * rate) - firstSample, i + 1, frames);
        const double rampStart = range.start.isNumeric() ? range.start.seconds() : 0.0;
        const double rampLength = range.duration.isNumeric() ? range.duration.seconds() : 0.0;
        for (int64_t j = i; j < spanEnd; ++j) {
            float v = startVolume;
            if (startVolume != endVolume && rampLength > 0) {
                const double f = std::clamp((double(firstSample + j) / rate - rampStart) / rampLength, 0.0, 1.0);
                v = float(startVolume + (endVolume - startVolume) * f);
            }
            left[j] *= v;
            right[j] *= v;
        }
        i = spanEnd;
    }
}

} // namespace

PlayerAudioRenderer::PlayerAudioRenderer(AudioOutput *output)
    : m_output(output), m_sampleRate(output ? output->sampleRate() : 48000.0)
{
    if (!(m_sampleRate >= 8000.0 && std::isfinite(m_sampleRate)))
        m_sampleRate = 48000.0;
    const size_t n = size_t(kSliceFrames);
    for (std::vector<float> *buffer : {&m_mixLeft, &m_mixRight, &m_trackLeft, &m_trackRight, &m_scratchLeft,
                                       &m_scratchRight, &m_outLeft, &m_outRight})
        buffer->assign(n, 0.0f);
    m_interleaved.assign(n * 2, 0.0f);
    m_stretcher = std::make_unique<RB>(size_t(std::lround(m_sampleRate)), 2, kStretchOptions, 1.0, 1.0);
    m_stretcher->setMaxProcessSize(n);
}

PlayerAudioRenderer::~PlayerAudioRenderer()
{
    stop();
}

void PlayerAudioRenderer::start()
{
    if (m_thread.joinable() || !m_output)
        return;
    m_running.store(true);
    m_generation = ~0ull;
    m_mixInUse = 0;
    m_itemInUse = 0;
    m_positioned = false;
    m_feedsPlaced = false;
    m_feeder = std::thread([this] { runFeeder(); });
    m_thread = std::thread([this] { run(); });
}

void PlayerAudioRenderer::stop()
{
    m_running.store(false);
    if (m_thread.joinable())
        m_thread.join();
    if (m_feeder.joinable())
        m_feeder.join();
    m_snapshot.collect();
}

void PlayerAudioRenderer::publish(std::shared_ptr<const State> state)
{
    std::shared_ptr<ItemAudio> item = state && state->mix ? state->mix->item : nullptr;
    m_snapshot.publish(std::move(state));
    std::shared_ptr<ItemAudio> previous;
    {
        std::lock_guard<std::mutex> guard(m_feedLock);
        if (m_feedItem != item) {
            previous = std::move(m_feedItem);
            m_feedItem = std::move(item);
        }
    }
    // `previous` goes here (or with the last state holding it), not under the lock.
}

QString PlayerAudioRenderer::ItemAudio::error() const
{
    const int index = failedTrack.load(std::memory_order_acquire);
    if (index < 0 || size_t(index) >= tracks.size() || !tracks[size_t(index)].feed)
        return {};
    return tracks[size_t(index)].feed->error();
}

uint64_t PlayerAudioRenderer::nextSerial()
{
    static std::atomic<uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

std::shared_ptr<PlayerAudioRenderer::ItemAudio>
PlayerAudioRenderer::makeItemAudio(const std::vector<PlayerItemTrackRef> &tracks, double durationSeconds,
                                   double sampleRate)
{
    auto audio = std::make_shared<ItemAudio>();
    audio->durationSeconds = durationSeconds;
    const int64_t end = std::llround(std::max(0.0, durationSeconds) * sampleRate);
    for (const PlayerItemTrackRef &track : tracks) {
        if (!track || !track->assetTrack() || track->assetTrack()->mediaType() != MediaTypeAudio)
            continue;
        ItemAudio::Track entry;
        entry.itemTrack = track;
        entry.feed = std::make_unique<PlayerAudioFeed>(std::make_unique<TrackFeedSource>(track->assetTrack(), sampleRate),
                                                       end);
        audio->tracks.push_back(std::move(entry));
    }
    return audio;
}

std::shared_ptr<const PlayerAudioRenderer::MixRender>
PlayerAudioRenderer::makeMixRender(const std::shared_ptr<ItemAudio> &item, const AudioMixRef &mix, double sampleRate)
{
    auto render = std::make_shared<MixRender>();
    render->item = item;
    render->mix = mix;
    if (!item)
        return render;
    const AudioStreamBasicDescription format = AudioStreamBasicDescription::floatNonInterleaved(sampleRate, 2);
    for (ItemAudio::Track &track : item->tracks) {
        AudioMixInputParametersRef parameters;
        if (mix)
            for (const AudioMixInputParametersRef &p : mix->inputParameters())
                if (p && track.itemTrack && track.itemTrack->assetTrack()
                    && p->trackID() == track.itemTrack->assetTrack()->trackID())
                    parameters = p;
        std::unique_ptr<AudioProcessingTapRender> tap;
        if (parameters && parameters->audioTapProcessor())
            tap = AudioProcessingTapRender::begin(parameters->audioTapProcessor(), kSliceFrames, format,
                                                  track.feed.get());
        render->parameters.push_back(std::move(parameters));
        render->taps.push_back(std::move(tap));
    }
    return render;
}

void PlayerAudioRenderer::resetStretcher(double rate)
{
    m_stretcher->reset();
    m_stretchRate = rate;
    m_stretcher->setTimeRatio(1.0 / rate);
    // Silence ahead of the first input and the delay dropped from the output line the
    // stretched sound up with the input, so the clock needs no correction for it.
    int64_t pad = int64_t(m_stretcher->getPreferredStartPad());
    std::fill(m_mixLeft.begin(), m_mixLeft.end(), 0.0f);
    std::fill(m_mixRight.begin(), m_mixRight.end(), 0.0f);
    while (pad > 0) {
        const int64_t n = std::min(pad, kSliceFrames);
        const float *in[2] = {m_mixLeft.data(), m_mixRight.data()};
        m_stretcher->process(in, size_t(n), false);
        pad -= n;
    }
    m_discard = int64_t(m_stretcher->getStartDelay());
}

void PlayerAudioRenderer::positionTracks(const MixRender &mix, int64_t position)
{
    for (ItemAudio::Track &track : mix.item->tracks)
        if (track.feed && track.itemTrack && track.itemTrack->isEnabled() && !track.feed->covers(position))
            track.feed->request(position);
}

void PlayerAudioRenderer::markStreamStart()
{
    m_streamFresh = true;
    m_streamStartOutputFrames = m_output->ring().readPosition();
}

bool PlayerAudioRenderer::waitForFeeds(const MixRender &mix, int64_t position, int64_t frames)
{
    bool lacking = false;
    for (ItemAudio::Track &track : mix.item->tracks)
        if (track.feed && track.itemTrack && track.itemTrack->isEnabled()
            && track.feed->available(position, frames) < frames)
            lacking = true;
    if (!lacking)
        return false;
    // Enough queued: waiting costs nothing.
    const int64_t queued = m_output->ring().queuedFrames();
    if (double(queued) >= kStarveGuardSeconds * m_sampleRate)
        return true;
    // At the start of a stream (a seek, play) the first chunks may take a moment: the render
    // waits while the output has not played out what the flush left, and briefly after the
    // start, for every chunk of that moment, not only the first: a slice or two written
    // hold less than the guard, and the output may not have played any of them yet. The
    // first sound is kept; the clock goes through the silence either way.
    // The read position moves on through underruns too: it is the output's own time.
    const int64_t now = m_output->ring().readPosition();
    if (now < m_streamStartOutputFrames) // the ring was reset
        m_streamStartOutputFrames = now;
    const int64_t elapsed = now - m_streamStartOutputFrames;
    if (double(elapsed) < kStartWaitSeconds * m_sampleRate || (m_streamFresh && queued > kFreshQueuedFrames))
        return true;
    return false; // the late track plays silence instead
}

void PlayerAudioRenderer::mixFrames(const MixRender &mix, int64_t position, int64_t frames, float *left, float *right)
{
    std::fill(left, left + frames, 0.0f);
    std::fill(right, right + frames, 0.0f);
    ItemAudio &item = *mix.item;
    for (size_t i = 0; i < item.tracks.size(); ++i) {
        ItemAudio::Track &track = item.tracks[i];
        if (!track.feed)
            continue;
        if (!track.itemTrack || !track.itemTrack->isEnabled()) {
            // Silent, and its tap not called; it picks up at the right place when enabled.
            track.next = -1;
            continue;
        }
        PlayerAudioFeed &feed = *track.feed;
        const bool startOfStream = track.next != position;
        if (startOfStream && !feed.covers(position))
            feed.request(position);
        track.next = position + frames;
        std::fill(m_trackLeft.begin(), m_trackLeft.begin() + frames, 0.0f);
        std::fill(m_trackRight.begin(), m_trackRight.begin() + frames, 0.0f);
        AudioProcessingTapRender *tap = i < mix.taps.size() ? mix.taps[i].get() : nullptr;
        if (tap) {
            float *channels[2] = {m_trackLeft.data(), m_trackRight.data()};
            AudioBufferList list;
            list.mNumberBuffers = 2;
            for (int c = 0; c < 2; ++c) {
                list.mBuffers[c].mNumberChannels = 1;
                list.mBuffers[c].mDataByteSize = uint32_t(frames * int64_t(sizeof(float)));
                list.mBuffers[c].mData = channels[c];
            }
            feed.beginSlice(position);
            int64_t framesOut = 0;
            AudioProcessingTapFlags flagsOut = 0;
            // Another render (a reader, an export) running this tap now: the track is silent
            // for this slice rather than the render waiting for it.
            if (tap->tryProcess(frames, startOfStream ? kAudioProcessingTapFlag_StartOfStream : 0, &list, &framesOut,
                                &flagsOut)
                == kAudioProcessingTapError_Busy)
                m_busyTapSlices.fetch_add(1, std::memory_order_relaxed);
        } else {
            const int64_t got = feed.read(position, frames, m_trackLeft.data(), m_trackRight.data());
            if (got < frames)
                feed.countStarved(frames - got);
        }
        const AudioMixInputParameters *parameters = i < mix.parameters.size() ? mix.parameters[i].get() : nullptr;
        applyVolume(parameters, m_sampleRate, position, frames, m_trackLeft.data(), m_trackRight.data());
        for (int64_t j = 0; j < frames; ++j) {
            left[j] += m_trackLeft[size_t(j)];
            right[j] += m_trackRight[size_t(j)];
        }
        int expected = -1;
        if (feed.failedBy(position + frames - 1))
            item.failedTrack.compare_exchange_strong(expected, int(i), std::memory_order_acq_rel);
    }
}

bool PlayerAudioRenderer::renderSlice(const State &state)
{
    AudioRingBuffer &ring = m_output->ring();
    if (state.generation != m_generation) {
        m_generation = state.generation;
        // What the output's clock has passed is heard even if not yet taken from the ring.
        ring.flush(m_output->playedFrames());
        m_positioned = false;
        m_feedsPlaced = false;
    }
    const MixRender *mix = state.mix.get();
    const uint64_t mixSerial = mix ? mix->serial : 0;
    if (mixSerial != m_mixInUse) {
        const uint64_t itemSerial = mix && mix->item ? mix->item->serial : 0;
        const bool sameItem = mix && m_mixInUse && itemSerial == m_itemInUse;
        m_mixInUse = mixSerial;
        m_itemInUse = itemSerial;
        // Another item from here on: its tracks are positioned afresh.
        if (!sameItem) {
            m_positioned = false;
            m_feedsPlaced = false;
        }
    }
    if (!mix || !mix->item || mix->item->failed())
        return false;
    const ItemAudio &item = *mix->item;
    if (!(state.rate > 0.0)) {
        // Paused or backwards: silence, which the ring plays by itself; the feeds fill up at
        // the anchor so that playing starts with the sound at hand.
        if (!m_feedsPlaced) {
            positionTracks(*mix, std::llround(std::clamp(state.anchorItem, 0.0, item.durationSeconds) * m_sampleRate));
            m_feedsPlaced = true;
        }
        m_positioned = false;
        return false;
    }
    if (double(ring.queuedFrames()) >= kLeadSeconds * m_sampleRate)
        return false;
    const int64_t endFrame = int64_t(std::llround(item.durationSeconds * m_sampleRate));
    const int64_t p = ring.writePosition();
    const double itemSeconds = state.anchorItem + state.rate * (double(p) - state.anchorFrame) / m_sampleRate;
    if (itemSeconds >= item.durationSeconds)
        return false;
    const double target = std::max(0.0, itemSeconds) * m_sampleRate;
    const bool stretching = std::abs(state.rate - 1.0) > 1e-9;
    const double slack = kResyncSeconds * m_sampleRate * std::max(1.0, state.rate);

    if (!stretching) {
        if (!m_positioned || std::abs(target - double(m_itemPosition)) > slack) {
            m_itemPosition = int64_t(std::llround(target));
            m_positioned = true;
            positionTracks(*mix, m_itemPosition);
            m_feedsPlaced = true;
            markStreamStart();
        }
        const int64_t frames = std::min(kSliceFrames, endFrame - m_itemPosition);
        if (frames <= 0)
            return false;
        if (waitForFeeds(*mix, m_itemPosition, frames))
            return false;
        m_streamFresh = false;
        mixFrames(*mix, m_itemPosition, frames, m_outLeft.data(), m_outRight.data());
        m_itemPosition += frames;
        for (int64_t j = 0; j < frames; ++j) {
            m_interleaved[size_t(2 * j)] = m_outLeft[size_t(j)];
            m_interleaved[size_t(2 * j + 1)] = m_outRight[size_t(j)];
        }
        ring.write(m_interleaved.data(), frames);
        m_renderedItem.store(double(m_itemPosition) / m_sampleRate);
        return true;
    }

    // Stretched: m_outItem follows the item time of the next output frame.
    if (!m_positioned || m_stretchRate != state.rate || std::abs(target - m_outItem) > slack) {
        resetStretcher(state.rate);
        m_itemPosition = int64_t(std::llround(target));
        m_outItem = target;
        m_positioned = true;
        positionTracks(*mix, m_itemPosition);
        m_feedsPlaced = true;
        markStreamStart();
    }
    const int64_t want = kSliceFrames;
    // About the item frames one output slice takes (the feeds hold far more than this).
    const int64_t need = std::min<int64_t>(std::llround(double(want) * state.rate) + kSliceFrames,
                                           PlayerAudioFeed::kChunks * PlayerAudioFeed::kChunkFrames / 2);
    if (waitForFeeds(*mix, m_itemPosition, std::min(need, endFrame - m_itemPosition)))
        return false;
    m_streamFresh = false;
    while (int64_t(std::max(0, m_stretcher->available())) < want + m_discard) {
        int64_t n = int64_t(m_stretcher->getSamplesRequired());
        n = std::clamp<int64_t>(n, 1, kSliceFrames);
        n = std::min(n, endFrame - m_itemPosition);
        if (n <= 0) {
            // The end of the item: let the stretcher give out what it holds.
            std::fill(m_mixLeft.begin(), m_mixLeft.end(), 0.0f);
            std::fill(m_mixRight.begin(), m_mixRight.end(), 0.0f);
            const float *in[2] = {m_mixLeft.data(), m_mixRight.data()};
            m_stretcher->process(in, size_t(kSliceFrames), false);
            break;
        }
        // The stretcher may take more than `need` (its start takes a window's worth): each
        // chunk is waited for as the first was, and the render goes on from here next time.
        if (waitForFeeds(*mix, m_itemPosition, n))
            return false;
        mixFrames(*mix, m_itemPosition, n, m_mixLeft.data(), m_mixRight.data());
        m_itemPosition += n;
        const float *in[2] = {m_mixLeft.data(), m_mixRight.data()};
        m_stretcher->process(in, size_t(n), false);
        if (!m_running.load(std::memory_order_relaxed))
            return false;
    }
    while (m_discard > 0 && m_stretcher->available() > 0) {
        float *out[2] = {m_outLeft.data(), m_outRight.data()};
        const int64_t n = std::min<int64_t>({m_discard, int64_t(m_stretcher->available()), kSliceFrames});
        m_stretcher->retrieve(out, size_t(n));
        m_discard -= n;
    }
    const int64_t got = std::min<int64_t>(want, std::max(0, m_stretcher->available()));
    if (got <= 0)
        return false;
    float *out[2] = {m_outLeft.data(), m_outRight.data()};
    m_stretcher->retrieve(out, size_t(got));
    for (int64_t j = 0; j < got; ++j) {
        m_interleaved[size_t(2 * j)] = m_outLeft[size_t(j)];
        m_interleaved[size_t(2 * j + 1)] = m_outRight[size_t(j)];
    }
    ring.write(m_interleaved.data(), got);
    m_outItem += double(got) * state.rate;
    m_renderedItem.store(m_outItem / m_sampleRate);
    return true;
}

void PlayerAudioRenderer::run()
{
    while (m_running.load(std::memory_order_relaxed)) {
        const State *state = m_snapshot.acquire();
        const bool wrote = state && renderSlice(*state);
        if (!wrote)
            std::this_thread::sleep_for(kIdle);
    }
    m_snapshot.release();
}

void PlayerAudioRenderer::runFeeder()
{
    while (m_running.load(std::memory_order_relaxed)) {
        std::shared_ptr<ItemAudio> item;
        {
            std::lock_guard<std::mutex> guard(m_feedLock);
            item = m_feedItem;
        }
        bool worked = false;
        // Round by round, one chunk per track, so that every track keeps ahead.
        for (int round = 0; item && !item->failed() && round < kFeedRounds; ++round) {
            bool any = false;
            for (ItemAudio::Track &track : item->tracks)
                if (track.feed && track.itemTrack && track.itemTrack->isEnabled())
                    any = track.feed->feed() || any;
            worked = worked || any;
            if (!any || !m_running.load(std::memory_order_relaxed))
                break;
        }
        item.reset();
        if (!worked)
            std::this_thread::sleep_for(kFeederIdle);
    }
}
