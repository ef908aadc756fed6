// The render side's promises: no allocation in a render call, whatever happens between
// renders (parameter changes, resets, a pitch moving through 0 cents), and parameters set
// from another thread while a chain renders.
//
// Allocations are counted by the sanitizer runtime's malloc hooks on the thread that
// renders, only between the start and the end of each render call; without
// AddressSanitizer the counting test is skipped (the test configuration always has it).

#include "AudioUnitTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
#define OMBREL_AUDIOUNIT_TEST_HOOKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OMBREL_AUDIOUNIT_TEST_HOOKS 1
#endif
#endif

#ifdef OMBREL_AUDIOUNIT_TEST_HOOKS
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void *, size_t),
                                                         void (*freeHook)(const volatile void *));
#endif

using namespace audiotest;

namespace {

thread_local bool t_counting = false;
std::atomic<long> g_allocations{0};

#ifdef OMBREL_AUDIOUNIT_TEST_HOOKS
void countAllocation(const volatile void *, size_t)
{
    if (t_counting)
        g_allocations.fetch_add(1, std::memory_order_relaxed);
}
void countFree(const volatile void *p)
{
    if (p && t_counting)
        g_allocations.fetch_add(1, std::memory_order_relaxed);
}
bool hooksInstalled()
{
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(countAllocation, countFree) != 0;
    return installed;
}
#else
bool hooksInstalled()
{
    return false;
}
#endif

// Renders `slices` slices of 1024 frames, counting allocations and frees inside each
// render call only; `between(i)` runs before slice i, uncounted.
template<typename Between>
long allocationsWhileRendering(Unit &unit, int slices, Between between)
{
    g_allocations = 0;
    std::vector<float> left(1024), right(1024);
    for (int i = 0; i < slices; ++i) {
        between(i);
        AudioBufferList list;
        list.mNumberBuffers = 2;
        list.mBuffers[0] = {1, 4096, left.data()};
        list.mBuffers[1] = {1, 4096, right.data()};
        AudioUnitRenderActionFlags flags = 0;
        AudioTimeStamp stamp;
        stamp.mSampleTime = 1024.0 * i;
        stamp.mFlags = kAudioTimeStampSampleTimeValid;
        t_counting = true;
        const OSStatus status = AudioUnitRender(unit.get(), &flags, &stamp, 0, 1024, &list);
        t_counting = false;
        EXPECT_EQ(status, kAudioUnitNoErr);
    }
    return g_allocations.load();
}

} // namespace

#undef OMBREL_AUDIOUNIT_TEST_HOOKS

TEST(AudioUnitRealTime, RenderCallsNeitherAllocateNorFree)
{
    if (!hooksInstalled())
        GTEST_SKIP() << "allocation counting needs AddressSanitizer's hooks";
    const struct
    {
        OSType subType;
        AudioUnitParameterID id;
        float from, to;
    } cases[] = {
        {kAudioUnitSubType_LowShelfFilter, kAULowShelfParam_Gain, 6, 0},
        {kAudioUnitSubType_BandPassFilter, kBandpassParam_CenterFrequency, 1000, 3000},
        {kAudioUnitSubType_NewTimePitch, kNewTimePitchParam_Pitch, 2400, -2400},
        {kAudioUnitSubType_MatrixReverb, kReverbParam_DryWetMix, 40, 0},
        {kAudioUnitSubType_NBandEQ, kAUNBandEQParam_Gain + 5, -12, 6},
    };
    for (const auto &c : cases) {
        const size_t frames = 80 * 1024;
        Source source{{sine(440, frames), sine(550, frames)}};
        Unit unit(c.subType);
        unit.set(c.id, c.from);
        ASSERT_EQ(unit.setUp(source.input()), kAudioUnitNoErr);
        const long allocations = allocationsWhileRendering(unit, 80, [&](int i) {
            // A sweep of the parameter between slices, back to its first value, a reset.
            if (i > 10 && i < 40)
                unit.set(c.id, c.from + (c.to - c.from) * float(i - 10) / 30.0f);
            if (i == 50)
                unit.set(c.id, c.from);
            if (i == 60)
                AudioUnitReset(unit.get(), kAudioUnitScope_Global, 0);
        });
        EXPECT_EQ(allocations, 0) << codeName(c.subType);
    }
}

TEST(AudioUnitRealTime, ParametersSetFromAnotherThreadWhileAChainRenders)
{
    // The effect tap's chain: source -> low shelf -> time-pitch -> reverb -> band pass,
    // rendered on one thread while this one moves every parameter and resets.
    const size_t frames = 200 * 512;
    Source source{{sine(440, frames), sine(330, frames)}};
    Unit shelf(kAudioUnitSubType_LowShelfFilter);
    Unit pitch(kAudioUnitSubType_NewTimePitch);
    Unit reverb(kAudioUnitSubType_MatrixReverb);
    Unit band(kAudioUnitSubType_BandPassFilter);
    ASSERT_EQ(shelf.setUp(source.input(), 2, 512), kAudioUnitNoErr);
    ASSERT_EQ(pitch.setUp({pullFromUnit, shelf.get()}, 2, 512), kAudioUnitNoErr);
    ASSERT_EQ(reverb.setUp({pullFromUnit, pitch.get()}, 2, 512), kAudioUnitNoErr);
    ASSERT_EQ(band.setUp({pullFromUnit, reverb.get()}, 2, 512), kAudioUnitNoErr);

    std::atomic<bool> done{false};
    Planar out;
    std::thread renderer([&] {
        EXPECT_EQ(band.render(frames, 512, out), kAudioUnitNoErr);
        done = true;
    });
    for (int i = 0; !done; ++i) {
        const float x = float(i % 97) / 96.0f;
        shelf.set(kAULowShelfParam_Gain, -40 + 80 * x);
        shelf.set(kAULowShelfParam_CutoffFrequency, 10 + 190 * x);
        pitch.set(kNewTimePitchParam_Pitch, -2400 + 4800 * x);
        reverb.set(kReverbParam_DryWetMix, 100 * x);
        reverb.set(kReverbParam_SmallLargeMix, 100 - 100 * x);
        band.set(kBandpassParam_CenterFrequency, 20 + 20000 * x);
        band.set(kBandpassParam_Bandwidth, 100 + 11900 * x);
        if (i % 50 == 0)
            for (const Unit *u : {&shelf, &pitch, &reverb, &band})
                AudioUnitReset(u->get(), kAudioUnitScope_Global, 0);
        std::this_thread::yield();
    }
    renderer.join();
    ASSERT_EQ(out[0].size(), frames);
    for (const std::vector<float> &channel : out)
        for (float s : channel)
            ASSERT_TRUE(std::isfinite(s));
}
