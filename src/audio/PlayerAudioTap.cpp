#include "audio/PlayerAudioTap.h"

#include <algorithm>
#include <cstring>

#include "effects/audio/TapSupport.h"

namespace playeraudiotap {

// Contexts made here, so that context() never reads the storage of someone else's tap.
TapSupport::ContextRegistry &contexts()
{
    static TapSupport::ContextRegistry registry;
    return registry;
}

// A stored range, scaled by the time factor, holds t with both ends counted.
bool holds(const TimeRange &range, double f, double t, double &s, double &d)
{
    s = range.start.seconds() * f;
    d = range.duration.seconds() * f;
    return s <= t && t <= s + d;
}

bool anyHolds(const std::vector<TimeRange> &ranges, double f, double t)
{
    double s = 0, d = 0;
    for (const TimeRange &range : ranges) {
        if (holds(range, f, t, s, d))
            return true;
    }
    return false;
}

// A ramp's gain clamped to 0..1; NaN (a zero-length range) counts as 0.
double clampedRamp(double g)
{
    return std::isnan(g) ? 0.0 : std::clamp(g, 0.0, 1.0);
}

} // namespace playeraudiotap

AudioProcessingTapRef PlayerAudioTap::create(std::shared_ptr<PlayerTapFeed> feed)
{
    AudioProcessingTapCallbacks callbacks;
    callbacks.version = kAudioProcessingTapCallbacksVersion_0;
    callbacks.clientInfo = &feed;
    callbacks.init = &PlayerAudioTap::init;
    callbacks.finalize = &PlayerAudioTap::finalize;
    callbacks.prepare = &PlayerAudioTap::prepare;
    callbacks.unprepare = &PlayerAudioTap::unprepare;
    callbacks.process = &PlayerAudioTap::process;
    return TapSupport::createPreEffectsTap(callbacks);
}

PlayerAudioTap::Context *PlayerAudioTap::context(const AudioProcessingTapRef &tap)
{
    return static_cast<Context *>(playeraudiotap::contexts().find(tap));
}

namespace playeraudiotap {

// Writes one field of a tap's context; false when `tap` was not made here.
bool setContextField(const AudioProcessingTapRef &tap, std::atomic<double> PlayerAudioTap::Context::*field, double value)
{
    PlayerAudioTap::Context *context = PlayerAudioTap::context(tap);
    if (!context)
        return false;
    (context->*field).store(value, std::memory_order_relaxed);
    return true;
}

} // namespace playeraudiotap

bool PlayerAudioTap::setPlayerTapGain(const AudioProcessingTapRef &tap, double gain)
{
    return playeraudiotap::setContextField(tap, &Context::gain, gain);
}

bool PlayerAudioTap::setPlayerTapTrackSampleRate(const AudioProcessingTapRef &tap, double rate)
{
    return playeraudiotap::setContextField(tap, &Context::trackSampleRate, rate);
}

void PlayerAudioTap::init(AudioProcessingTap *, void *clientInfo, void **tapStorageOut)
{
    auto *context = new Context;
    if (const auto *feed = static_cast<const std::shared_ptr<PlayerTapFeed> *>(clientInfo))
        context->feed = *feed;
    if (context->feed)
        context->feed->registerTap(&context->snapshot);
    playeraudiotap::contexts().add(context);
    *tapStorageOut = context;
}

void PlayerAudioTap::finalize(AudioProcessingTap *tap)
{
    auto *context = static_cast<Context *>(AudioProcessingTap::getStorage(tap));
    playeraudiotap::contexts().remove(context);
    if (context && context->feed)
        context->feed->unregisterTap(&context->snapshot);
    delete context;
}

void PlayerAudioTap::prepare(AudioProcessingTap *tap, int64_t, const AudioStreamBasicDescription *format)
{
    auto *context = static_cast<Context *>(AudioProcessingTap::getStorage(tap));
    if (!context || !format)
        return;
    context->processingSampleRate.store(format->mSampleRate, std::memory_order_relaxed);
    context->usableFormat.store(format->mFormatID == kAudioFormatLinearPCM
                                    && (format->mFormatFlags & AudioStreamBasicDescription::kAudioFormatFlagIsFloat),
                                std::memory_order_relaxed);
    context->nonInterleaved.store(format->mFormatFlags & AudioStreamBasicDescription::kAudioFormatFlagIsNonInterleaved,
                                  std::memory_order_relaxed);
}

void PlayerAudioTap::unprepare(AudioProcessingTap *tap)
{
    // The snapshot stays published; only the hold on it goes.
    if (auto *context = static_cast<Context *>(AudioProcessingTap::getStorage(tap)))
        context->snapshot.release();
}

float PlayerAudioTap::bufferListRMS(const AudioBufferList *list, int64_t numberFrames, bool nonInterleaved,
                                    uint32_t index)
{
    if (!list || index >= list->mNumberBuffers || index >= AudioBufferList::kMaximumBuffers || numberFrames <= 0)
        return 0.0f;
    const AudioBuffer &buffer = list->mBuffers[index];
    const uint64_t channels = nonInterleaved ? 1 : buffer.mNumberChannels;
    // Never past the buffer, whatever the frame count claims.
    const uint64_t count = std::min<uint64_t>(uint64_t(numberFrames) * channels, buffer.mDataByteSize / 4);
    if (!buffer.mData || count == 0)
        return 0.0f;
    const auto *samples = static_cast<const float *>(buffer.mData);
    float sum = 0.0f;
    for (uint64_t s = 0; s < count; ++s)
        sum += samples[s] * samples[s];
    return std::sqrt(sum / float(count));
}

void PlayerAudioTap::process(AudioProcessingTap *tap, int64_t numberFrames, AudioProcessingTapFlags,
                             AudioBufferList *list, int64_t *numberFramesOut, AudioProcessingTapFlags *flagsOut)
{
    auto *context = static_cast<Context *>(AudioProcessingTap::getStorage(tap));
    if (!context || !context->usableFormat.load(std::memory_order_relaxed) || !context->feed) {
        // Not float PCM, or no window state to shape it by: the source passes unchanged.
        AudioProcessingTap::getSourceAudio(tap, numberFrames, list, flagsOut, nullptr, numberFramesOut);
        return;
    }
    TimeRange range = TimeRange::invalid();
    const OSStatus status = AudioProcessingTap::getSourceAudio(tap, numberFrames, list, flagsOut, &range, numberFramesOut);
    context->sourceTimeRange = range;
    if (status != kAudioProcessingTapNoErr || !list)
        return;
    PlayerTapFeed &feed = *context->feed;
    const PlayerTapSnapshot *state = context->snapshot.acquire();

    if (!range.start.isNumeric()) {
        TapSupport::silenceBufferList(list);
        return;
    }
    const double t = range.start.seconds();
    const double f = context->timeFactor.load(std::memory_order_relaxed);
    // Where a soundtrack or equaliser effect's copy of the movie's sound plays, the clips'
    // own sound is silent, frame by frame, from the frame where the copy starts to the one
    // where it stops; a slice all inside one such range is not metered either.
    if (state && range.duration.isNumeric() && range.duration.seconds() > 0 && numberFrames > 0) {
        const bool planar = context->nonInterleaved.load(std::memory_order_relaxed);
        const double rate = double(numberFrames) / range.duration.seconds();
        for (const TimeRange &soundtrack : state->soundtrackRanges) {
            const int64_t from = TapSupport::frameAtTime(soundtrack.start.seconds() * f, t, rate, numberFrames);
            const int64_t to = TapSupport::frameAtTime(soundtrack.end().seconds() * f, t, rate, numberFrames);
            if (from == 0 && to == numberFrames) {
                TapSupport::silenceBufferList(list);
                return;
            }
            TapSupport::silenceFrames(list, planar, from, to);
        }
    }
    // One factor for the slice: the global volume times every ramp that holds t.
    const double volume = context->gain.load(std::memory_order_relaxed);
    double factor = std::isnan(volume) ? 0.0 : std::min(volume, 1.0);
    const bool transition = context->isTransitionTrack.load(std::memory_order_relaxed);
    bool rampApplied = false;
    const CompositionTapState *build = state ? state->build.get() : nullptr;
    if (build) {
        using Kind = CompositionTapState::ContextRange::Kind;
        double s = 0, d = 0;
        // A transition's two sides: the incoming clip rises on the transition track while
        // the outgoing one falls on the main track. The first record that holds t only.
        for (const CompositionTapState::ContextRange &record : build->contextTimeRanges) {
            if (record.kind == Kind::Transition && playeraudiotap::holds(record.range, f, t, s, d)) {
                factor *= playeraudiotap::clampedRamp(transition ? (t - s) / d : (s + d - t) / d);
                rampApplied = true;
                break;
            }
        }
        if (!transition) {
            for (const Kind kind : {Kind::FadeIn, Kind::FadeOut}) {
                for (const CompositionTapState::ContextRange &record : build->contextTimeRanges) {
                    if (record.kind == kind && playeraudiotap::holds(record.range, f, t, s, d)) {
                        factor *= playeraudiotap::clampedRamp(kind == Kind::FadeIn ? (t - s) / d : (s + d - t) / d);
                        rampApplied = true;
                        break;
                    }
                }
            }
        }
    }
    const bool muted = state && playeraudiotap::anyHolds(state->muteRanges, f, t);
    // The incoming clip is heard only inside transitions.
    if (muted || (transition && !rampApplied) || factor <= 0.0)
        TapSupport::silenceBufferList(list);
    else if (factor < 1.0)
        TapSupport::applyGainToBufferList(list, factor);

    if (transition || !build || !feed.notifyAudioMetering())
        return;
    const double trackRate = context->trackSampleRate.load(std::memory_order_relaxed);
    for (const CompositionTapState::Clip &clip : build->clips) {
        double s = 0, d = 0;
        if (clip.audioSpecificSampleRate != trackRate || !playeraudiotap::holds(clip.timeRange, f, t, s, d))
            continue;
        const bool planar = context->nonInterleaved.load(std::memory_order_relaxed);
        double left = 0, right = 0;
        if (list->mNumberBuffers == 1) {
            left = right = bufferListRMS(list, numberFrames, planar, 0);
        } else if (list->mNumberBuffers >= 2) {
            left = bufferListRMS(list, numberFrames, planar, 0);
            right = bufferListRMS(list, numberFrames, planar, 1);
        }
        feed.storeLevels(left, right);
        break;
    }
}
