/*
 * Builds audio taps that scale a track's samples by a gain or zero them while a flag is set. For a
 * new tap, init allocates a Context on the heap, records its address in a locked set and hands it
 * to the platform as the tap's storage. The render callback reads the gain and the flag from that
 * storage, and other code reaches the same Context through context(). At the end of the tap's
 * life, finalize unregisters the Context and frees it.
 */
#include "playback/PlayerAudioTap.h"

#include "playback/PlaybackEngine.h"

#include <cmath>
#include <cstring>
#include <mutex>
#include <unordered_set>

namespace {

// Contexts made here, so that context() never reads the storage of someone else's tap.
std::mutex &contextsLock()
{
    static std::mutex lock;
    return lock;
}

// Holds bare addresses, so a lookup compares pointers without reading what they point at. Take
// contextsLock() around every use.
std::unordered_set<const void *> &contexts()
{
    static std::unordered_set<const void *> set;
    return set;
}

struct CreationInfo
{
    const PlaybackEngine *playback = nullptr;
    std::weak_ptr<void> owner;
};

} // namespace

double PlayerAudioTap::clampedGain(double volume)
{
    // NaN needs its own test: std::clamp's comparisons are false for it, so it would come back
    // unchanged and spoil the samples it multiplies. Otherwise 1.7 gives 1.0 and -0.2 gives 0.0.
    if (std::isnan(volume))
        return 0.0;
    return std::clamp(volume, 0.0, 1.0);
}

AudioProcessingTapRef PlayerAudioTap::create(const PlaybackEngine *playback, const std::shared_ptr<void> &owner)
{
    // Lives on this stack frame, so init copies the flag's address and the weak owner out of it
    // and keeps no pointer to it.
    CreationInfo info{playback, owner};
    AudioProcessingTapCallbacks callbacks;
    callbacks.version = kAudioProcessingTapCallbacksVersion_0;
    callbacks.clientInfo = &info;
    callbacks.init = &PlayerAudioTap::init;
    callbacks.finalize = &PlayerAudioTap::finalize;
    callbacks.process = &PlayerAudioTap::process;
    AudioProcessingTapRef tap;
    if (AudioProcessingTap::create(callbacks, kAudioProcessingTapCreationFlag_PreEffects, &tap)
        != kAudioProcessingTapNoErr)
        return {};
    return tap;
}

PlayerAudioTap::Context *PlayerAudioTap::context(const AudioProcessingTapRef &tap)
{
    void *storage = AudioProcessingTap::getStorage(tap.get());
    if (!storage)
        return nullptr;
    std::lock_guard lock(contextsLock());
    return contexts().count(storage) ? static_cast<Context *>(storage) : nullptr;
}

void PlayerAudioTap::init(AudioProcessingTap *, void *clientInfo, void **tapStorageOut)
{
    const auto *info = static_cast<const CreationInfo *>(clientInfo);
    auto *context = new Context;
    if (info && info->playback) {
        context->assetAudioTrackDisabled = &info->playback->assetAudioTrackDisabled;
        context->owner = info->owner;
    }
    {
        std::lock_guard lock(contextsLock());
        contexts().insert(context);
    }
    *tapStorageOut = context;
}

void PlayerAudioTap::finalize(AudioProcessingTap *tap)
{
    auto *context = static_cast<Context *>(AudioProcessingTap::getStorage(tap));
    {
        // Unregistering comes before the delete, so context() cannot hand out an address whose
        // memory is already freed. A pointer obtained earlier is valid only until this point.
        std::lock_guard lock(contextsLock());
        contexts().erase(context);
    }
    delete context;
}

void PlayerAudioTap::process(AudioProcessingTap *tap, int64_t numberFrames, AudioProcessingTapFlags,
                             AudioBufferList *bufferListInOut, int64_t *numberFramesOut,
                             AudioProcessingTapFlags *flagsOut)
{
    auto *context = static_cast<Context *>(AudioProcessingTap::getStorage(tap));
    // The source audio has to be pulled first, because the loop below edits those samples in
    // place.
    const OSStatus status = AudioProcessingTap::getSourceAudio(tap, numberFrames, bufferListInOut, flagsOut,
                                                               nullptr, numberFramesOut);
    if (status != kAudioProcessingTapNoErr || !context || !bufferListInOut)
        return;

    bool disabled = false;
    if (context->assetAudioTrackDisabled) {
        // The owner token outlives the flag's reads only while the playback is alive.
        if (const std::shared_ptr<void> alive = context->owner.lock())
            disabled = context->assetAudioTrackDisabled->load(std::memory_order_relaxed);
    }
    // Read once per callback, so the buffers of one pass share the same gain even if the volume
    // changes meanwhile.
    const double gain = clampedGain(context->gain.load(std::memory_order_relaxed));
    for (uint32_t i = 0; i < bufferListInOut->mNumberBuffers && i < AudioBufferList::kMaximumBuffers; ++i) {
        AudioBuffer &buffer = bufferListInOut->mBuffers[i];
        if (!buffer.mData)
            continue;
        if (disabled) {
            std::memset(buffer.mData, 0, buffer.mDataByteSize);
            continue;
        }
        if (gain >= 1.0)
            continue;
        auto *samples = static_cast<float *>(buffer.mData);
        // Samples are treated as 32-bit floats: 4096 bytes are 1024 samples, and a gain of 0.5
        // turns 0.8 into 0.4.
        const size_t count = buffer.mDataByteSize / sizeof(float);
        const float g = float(gain);
        for (size_t s = 0; s < count; ++s)
            samples[s] *= g;
    }
}
