#include "platform/media/PlayerAudioRenderer.h"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

// Idle pace of the thread when the ring is full, the player paused or nothing plays.
constexpr auto kIdle = std::chrono::milliseconds(3);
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
    m_thread = std::thread([this] { run(); });
}

void PlayerAudioRenderer::stop()
{
    m_running.store(false);
    if (m_thread.joinable())
        m_thread.join();
    m_snapshot.collect();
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
                                                  track.source.get());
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

void PlayerAudioRenderer::mixFrames(const MixRender &mix, int64_t position, int64_t frames, float *left, float *right)
{
    std::fill(left, left + frames, 0.0f);
    std::fill(right, right + frames, 0.0f);
    ItemAudio &item = *mix.item;
    for (size_t i = 0; i < item.tracks.size(); ++i) {
        ItemAudio::Track &track = item.tracks[i];
        if (!track.source)
            continue;
        if (!track.itemTrack || !track.itemTrack->isEnabled()) {
            // Silent, and its tap not called; it picks up at the right place when enabled.
            track.needsPosition = true;
            continue;
        }
        const bool startOfStream = track.needsPosition || track.source->position() != position;
        if (startOfStream) {
            track.source->setPosition(position);
            track.needsPosition = false;
        }
        float *channels[2] = {m_trackLeft.data(), m_trackRight.data()};
        AudioProcessingTapRender *tap = i < mix.taps.size() ? mix.taps[i].get() : nullptr;
        if (tap) {
            std::fill(m_trackLeft.begin(), m_trackLeft.begin() + frames, 0.0f);
            std::fill(m_trackRight.begin(), m_trackRight.begin() + frames, 0.0f);
            AudioBufferList list;
            list.mNumberBuffers = 2;
            for (int c = 0; c < 2; ++c) {
                list.mBuffers[c].mNumberChannels = 1;
                list.mBuffers[c].mDataByteSize = uint32_t(frames * int64_t(sizeof(float)));
                list.mBuffers[c].mData = channels[c];
            }
            int64_t framesOut = 0;
            AudioProcessingTapFlags flagsOut = 0;
            tap->process(frames, startOfStream ? kAudioProcessingTapFlag_StartOfStream : 0, &list, &framesOut,
                         &flagsOut);
            // A tap that pulled less still moves its track on, so every track stays in step.
            int64_t behind = position + frames - track.source->position();
            while (behind > 0) {
                const int64_t n = std::min(behind, kSliceFrames);
                float *scratch[2] = {m_scratchLeft.data(), m_scratchRight.data()};
                track.source->read(n, scratch);
                behind -= n;
            }
        } else {
            track.source->read(frames, channels);
        }
        const AudioMixInputParameters *parameters = i < mix.parameters.size() ? mix.parameters[i].get() : nullptr;
        applyVolume(parameters, m_sampleRate, position, frames, m_trackLeft.data(), m_trackRight.data());
        for (int64_t j = 0; j < frames; ++j) {
            left[j] += m_trackLeft[size_t(j)];
            right[j] += m_trackRight[size_t(j)];
        }
        if (track.source->failed() && !item.failed.load(std::memory_order_acquire)) {
            item.error = track.source->error();
            item.failed.store(true, std::memory_order_release);
        }
    }
}

bool PlayerAudioRenderer::renderSlice(const State &state)
{
    AudioRingBuffer &ring = m_output->ring();
    if (state.generation != m_generation) {
        m_generation = state.generation;
        ring.flush();
        m_positioned = false;
    }
    const MixRender *mix = state.mix.get();
    if (mix != m_mixInUse) {
        m_mixInUse = mix;
        // Another item (or mix) from here on: its tracks are positioned afresh.
        if (!mix || !mix->item)
            m_positioned = false;
    }
    if (!mix || !mix->item || mix->item->failed.load(std::memory_order_acquire))
        return false;
    // Paused or backwards: silence, which the ring plays by itself.
    if (!(state.rate > 0.0)) {
        m_positioned = false;
        return false;
    }
    if (double(ring.queuedFrames()) >= kLeadSeconds * m_sampleRate)
        return false;
    const ItemAudio &item = *mix->item;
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
        }
        const int64_t frames = std::min(kSliceFrames, endFrame - m_itemPosition);
        if (frames <= 0)
            return false;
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
    }
    const int64_t want = kSliceFrames;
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
