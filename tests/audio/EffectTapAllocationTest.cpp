// The effect tap's process allocates and frees nothing: with all four units in the chain,
// a live update and a reset pending, every allocation made on this thread while slices run
// is counted. Under AddressSanitizer its malloc hooks count; otherwise the global operator
// new and delete of this binary do.

#include <gtest/gtest.h>

#include "effects/audio/EffectAudioTap.h"
#include "platform/audio/AudioUnitTestSupport.h"
#include "platform/media/AudioProcessingTapRender.h"
#include "platform/media/AudioProcessingTapSource.h"

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define OMBREL_EFFECT_TAP_SANITIZER_HOOKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OMBREL_EFFECT_TAP_SANITIZER_HOOKS 1
#endif
#endif

#ifdef OMBREL_EFFECT_TAP_SANITIZER_HOOKS
// C linkage lets this declaration bind to the sanitizer runtime's own symbol, so the signature has
// to match the runtime's exactly.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void *, size_t),
                                                         void (*freeHook)(const volatile void *));
#endif

namespace effecttapallocation {

// Set per thread, so what other threads allocate while a slice runs is not counted.
thread_local bool t_counting = false;
std::atomic<long> g_allocations{0};

// Allocations and frees both end here and add one each, so a count of zero rules out both. Relaxed
// order is enough because the counting thread also reads the total.
inline void note()
{
    if (t_counting)
        g_allocations.fetch_add(1, std::memory_order_relaxed);
}

#ifdef OMBREL_EFFECT_TAP_SANITIZER_HOOKS
// Runs inside the allocator, so it must not allocate. The flag and the atomic need no memory of
// their own.
void mallocHook(const volatile void *, size_t)
{
    note();
}
// Freeing null releases nothing and is left out of the count.
void freeHook(const volatile void *p)
{
    if (p)
        note();
}
void install()
{
    // The static's initialiser runs once per process. Installing the pair again, in a repeated run
    // for example, would count an allocation twice.
    static const bool installed = [] {
        __sanitizer_install_malloc_and_free_hooks(mallocHook, freeHook);
        return true;
    }();
    (void)installed;
}
#else
void install() {}
#endif

} // namespace effecttapallocation

#ifndef OMBREL_EFFECT_TAP_SANITIZER_HOOKS
// The default array forms forward to this operator, so new[] is counted too. A direct malloc is
// not counted in this build.
void *operator new(std::size_t size)
{
    effecttapallocation::note();
    // malloc(0) may return null, which would be taken for exhausted memory, so a zero size asks
    // for one byte.
    if (void *p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void *p) noexcept
{
    if (p)
        effecttapallocation::note();
    std::free(p);
}
// Forwards to the unsized form, so a sized delete is counted once and reaches the same free.
void operator delete(void *p, std::size_t) noexcept
{
    ::operator delete(p);
}
#endif

namespace {

class SineSource : public AudioProcessingTapSource
{
public:
    // Frames delivered so far. It carries the phase and the time range from one slice to the next,
    // so the tone has no jumps.
    int64_t position = 0;
    OSStatus sourceAudio(int64_t numberFrames, AudioBufferList *list, AudioProcessingTapFlags *flagsOut,
                         TimeRange *timeRangeOut, int64_t *numberFramesOut) override
    {
        for (uint32_t c = 0; c < list->mNumberBuffers; ++c) {
            auto *out = static_cast<float *>(list->mBuffers[c].mData);
            for (int64_t i = 0; i < numberFrames; ++i)
                out[i] = 0.3f * float(std::sin(0.1309 * double(position + i))); // about 1 kHz
        }
        if (flagsOut)
            *flagsOut = 0;
        if (timeRangeOut)
            *timeRangeOut = TimeRange::make(MediaTime::make(position, 48000), MediaTime::make(numberFrames, 48000));
        if (numberFramesOut)
            *numberFramesOut = numberFrames;
        position += numberFrames;
        return kAudioProcessingTapNoErr;
    }
};

TEST(EffectAudioTap, ProcessAllocatesNothing)
{
    effecttapallocation::install();
    AudioProcessingTapRef tap = EffectAudioTap::create();
    EffectAudioTap::Context *context = EffectAudioTap::context(tap);
    context->trackStartTime = 0;
    // The run takes 51 slices of 1024 frames, about 1.09 s, so it stays inside the range. The last
    // slice starts at about 1.07 s, just after the one-second fade-in.
    context->trackEndTime = 100;
    context->volume = 0.7;
    context->fadeInDuration = 1;
    context->trackDurationRatio = 2;
    context->musicDuration = 10;
    context->repeatCount = 1;
    context->trackTimeScale = 48000;
    EffectAudioTap::UnitValues values;
    values.lowShelfGain = 6;
    values.pitch = 300;
    values.reverbWetDryMix = 30;
    values.bandPassCenterFrequency = 1000;
    values.bandPassBandwidth = 1200;
    EffectAudioTap::setUnitValues(context, values);

    SineSource source;
    constexpr uint32_t kFrames = 1024;
    auto render = AudioProcessingTapRender::begin(tap, kFrames, AudioStreamBasicDescription::floatNonInterleaved(48000, 2),
                                                  &source);
    ASSERT_TRUE(render);
    std::vector<float> left(kFrames), right(kFrames);
    AudioBufferList list;
    list.mNumberBuffers = 2;
    list.mBuffers[0] = {1, kFrames * 4, left.data()};
    list.mBuffers[1] = {1, kFrames * 4, right.data()};
    int64_t frames = 0;
    AudioProcessingTapFlags flags = 0;
    // One slice first: the units' first render may settle lazily made state outside the count.
    render->process(kFrames, 0, &list, &frames, &flags);

    effecttapallocation::g_allocations = 0;
    for (int slice = 0; slice < 50; ++slice) {
        // The update is made with counting off, so it may allocate. What is measured is the slice
        // after it, which meets the pending pitch change.
        if (slice == 10) {
            values.pitch = -500;
            EffectAudioTap::setUnitValues(context, values, EffectAudioTap::TimePitch);
        }
        if (slice == 20)
            EffectAudioTap::resetAudioUnits(context);
        effecttapallocation::t_counting = true;
        render->process(kFrames, 0, &list, &frames, &flags);
        effecttapallocation::t_counting = false;
    }
    // Frees are counted as well, so a block released during a slice fails here even if nothing was
    // allocated.
    EXPECT_EQ(effecttapallocation::g_allocations.load(), 0);
    // Guards against an empty success, since a tap that did nothing would allocate nothing either.
    // The buffer holds the last slice, and the source's own RMS is about 0.3 / √2 = 0.21.
    EXPECT_GT(audiotest::rms(left, 0, kFrames), 0.01);
}

} // namespace
