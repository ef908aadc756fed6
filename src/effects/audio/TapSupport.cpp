/*
 * Works on tap buffers as 32-bit float samples and keeps a locked set of context pointers. The
 * buffer routines stop at kMaximumBuffers, whatever count the list gives, and pass over buffers
 * without data.
 */
#include "effects/audio/TapSupport.h"

#include <algorithm>
#include <cmath>
#include <cstring>

double TapSupport::applyGainToBufferList(AudioBufferList *list, double gain)
{
    // NaN is caught first because std::clamp would let it through and turn every sample into NaN.
    const double g = std::isnan(gain) ? 0.0 : std::clamp(gain, 0.0, 1.0);
    if (!list)
        return g;
    for (uint32_t i = 0; i < list->mNumberBuffers && i < AudioBufferList::kMaximumBuffers; ++i) {
        AudioBuffer &buffer = list->mBuffers[i];
        if (!buffer.mData)
            continue;
        auto *samples = static_cast<float *>(buffer.mData);
        const size_t count = buffer.mDataByteSize / sizeof(float);
        for (size_t s = 0; s < count; ++s)
            samples[s] = float(double(samples[s]) * g);
    }
    return g;
}

void TapSupport::silenceBufferList(AudioBufferList *list)
{
    if (!list)
        return;
    for (uint32_t i = 0; i < list->mNumberBuffers && i < AudioBufferList::kMaximumBuffers; ++i) {
        AudioBuffer &buffer = list->mBuffers[i];
        if (buffer.mData && buffer.mDataByteSize >= 4)
            std::memset(buffer.mData, 0, buffer.mDataByteSize / 4 * 4);
    }
}

void TapSupport::silenceFrames(AudioBufferList *list, bool nonInterleaved, int64_t from, int64_t to)
{
    // A negative end must leave here, as the cast to unsigned below would make it huge.
    if (!list || from >= to || to <= 0)
        return;
    for (uint32_t i = 0; i < list->mNumberBuffers && i < AudioBufferList::kMaximumBuffers; ++i) {
        AudioBuffer &buffer = list->mBuffers[i];
        const uint64_t channels = nonInterleaved ? 1 : std::max<uint32_t>(buffer.mNumberChannels, 1);
        const uint64_t size = buffer.mDataByteSize / sizeof(float);
        // Frames become sample indices: in interleaved stereo, frames 10 to 20 are samples 20 to
        // 40.
        const uint64_t a = std::min<uint64_t>(uint64_t(std::max<int64_t>(from, 0)) * channels, size);
        const uint64_t b = std::min<uint64_t>(uint64_t(to) * channels, size);
        if (buffer.mData && b > a)
            std::fill(static_cast<float *>(buffer.mData) + a, static_cast<float *>(buffer.mData) + b, 0.0f);
    }
}

int64_t TapSupport::frameAtTime(double time, double sliceStart, double rate, int64_t frames)
{
    // Each position is rounded by itself: at 100.6 and 50.4 samples the result is 101 - 50 = 51,
    // where rounding the difference would give 50.
    const double frame = std::round(time * rate) - std::round(sliceStart * rate);
    if (std::isnan(frame))
        return 0;
    // Infinite values end at 0 or the frame count, and a negative count is taken as 0 to keep the
    // bounds in order.
    return int64_t(std::clamp(frame, 0.0, double(std::max<int64_t>(frames, 0))));
}

AudioProcessingTapRef TapSupport::createPreEffectsTap(const AudioProcessingTapCallbacks &callbacks)
{
    AudioProcessingTapRef tap;
    if (AudioProcessingTap::create(callbacks, kAudioProcessingTapCreationFlag_PreEffects, &tap)
            != kAudioProcessingTapNoErr
        || !tap)
        return {};
    return tap;
}

void TapSupport::ContextRegistry::add(const void *context)
{
    std::lock_guard lock(m_lock);
    m_contexts.insert(context);
}

void TapSupport::ContextRegistry::remove(const void *context)
{
    std::lock_guard lock(m_lock);
    m_contexts.erase(context);
}

void *TapSupport::ContextRegistry::find(const AudioProcessingTapRef &tap) const
{
    void *storage = AudioProcessingTap::getStorage(tap.get());
    if (!storage)
        return nullptr;
    // The lock covers only the lookup, so the caller must keep the tap alive while using the
    // result.
    std::lock_guard lock(m_lock);
    return m_contexts.count(storage) ? storage : nullptr;
}
