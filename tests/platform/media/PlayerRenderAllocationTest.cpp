// The player's audio render allocates nothing and never frees: every allocation and free
// made on the render thread is counted while a two-track item with taps and volume ramps
// plays, changes rate, seeks and loses a track.
//
// The render thread is recognised by the taps: the render calls them on its own thread,
// and the first call marks that thread. Counting is switched on only once both taps have
// run, and off before the player is torn down, so set-up and teardown (which may allocate,
// off the render thread or not) are not counted. Every other thread of this binary passes
// straight through the counting.
//
// Under AddressSanitizer the sanitizer's allocation hooks count (they see malloc as well as
// operator new); without it the global operator new and delete of this binary count.

#include "PlayerTestSupport.h"

#include "platform/media/AudioProcessingTap.h"
#include "platform/media/MutableAudioMix.h"
#include "platform/media/MutableAudioMixInputParameters.h"
#include "platform/media/MutableCompositionTrack.h"

#include "support/MediaFixtures.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QUrl>

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define OMBREL_COUNT_WITH_SANITIZER_HOOKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OMBREL_COUNT_WITH_SANITIZER_HOOKS 1
#endif
#endif

#ifdef OMBREL_COUNT_WITH_SANITIZER_HOOKS
// The sanitizer runtime's hook installer (GCC ships no header declaring it).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void *, size_t),
                                                         void (*freeHook)(const volatile void *));
#endif

namespace {

thread_local bool t_renderThread = false;
std::atomic<bool> g_counting{false};
std::atomic<long> g_allocations{0};
std::atomic<long> g_frees{0};

inline void noteAllocation()
{
    if (t_renderThread && g_counting.load(std::memory_order_relaxed))
        g_allocations.fetch_add(1, std::memory_order_relaxed);
}

inline void noteFree(const volatile void *p)
{
    if (p && t_renderThread && g_counting.load(std::memory_order_relaxed))
        g_frees.fetch_add(1, std::memory_order_relaxed);
}

#ifdef OMBREL_COUNT_WITH_SANITIZER_HOOKS
void mallocHook(const volatile void *, size_t)
{
    noteAllocation();
}

void freeHook(const volatile void *p)
{
    noteFree(p);
}

void installCounting()
{
    static const bool installed = [] {
        __sanitizer_install_malloc_and_free_hooks(mallocHook, freeHook);
        return true;
    }();
    (void)installed;
}
#else
void installCounting() {}
#endif

} // namespace

#ifndef OMBREL_COUNT_WITH_SANITIZER_HOOKS
// Plain pass-through to malloc and free, counted only on a marked render thread.
void *operator new(std::size_t size)
{
    noteAllocation();
    if (void *p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void *operator new[](std::size_t size)
{
    return ::operator new(size);
}
void *operator new(std::size_t size, const std::nothrow_t &) noexcept
{
    noteAllocation();
    return std::malloc(size ? size : 1);
}
void *operator new[](std::size_t size, const std::nothrow_t &) noexcept
{
    return ::operator new(size, std::nothrow);
}
void *operator new(std::size_t size, std::align_val_t align)
{
    noteAllocation();
    const std::size_t a = std::max(std::size_t(align), sizeof(void *));
    if (void *p = std::aligned_alloc(a, (std::max<std::size_t>(size, 1) + a - 1) / a * a))
        return p;
    throw std::bad_alloc();
}
void *operator new[](std::size_t size, std::align_val_t align)
{
    return ::operator new(size, align);
}
void operator delete(void *p) noexcept
{
    noteFree(p);
    std::free(p);
}
void operator delete[](void *p) noexcept
{
    ::operator delete(p);
}
void operator delete(void *p, std::size_t) noexcept
{
    ::operator delete(p);
}
void operator delete[](void *p, std::size_t) noexcept
{
    ::operator delete(p);
}
void operator delete(void *p, std::align_val_t) noexcept
{
    ::operator delete(p);
}
void operator delete[](void *p, std::align_val_t) noexcept
{
    ::operator delete(p);
}
void operator delete(void *p, std::size_t, std::align_val_t) noexcept
{
    ::operator delete(p);
}
void operator delete[](void *p, std::size_t, std::align_val_t) noexcept
{
    ::operator delete(p);
}
#endif

using namespace PlayerTestSupport;

namespace {

// Marks the thread it runs on as the render thread, counts its slices, passes the sound
// through at half level. Allocates nothing itself.
struct MarkingTap
{
    std::atomic<int> prepares{0};
    std::atomic<long> slices{0};
};

AudioProcessingTapRef makeMarkingTap(MarkingTap *state)
{
    AudioProcessingTapCallbacks callbacks;
    callbacks.clientInfo = state;
    callbacks.init = [](AudioProcessingTap *, void *clientInfo, void **storage) { *storage = clientInfo; };
    callbacks.prepare = [](AudioProcessingTap *tap, int64_t, const AudioStreamBasicDescription *) {
        ++static_cast<MarkingTap *>(AudioProcessingTap::getStorage(tap))->prepares;
    };
    callbacks.process = [](AudioProcessingTap *tap, int64_t numberFrames, AudioProcessingTapFlags,
                           AudioBufferList *buffers, int64_t *framesOut, AudioProcessingTapFlags *flagsOut) {
        t_renderThread = true;
        AudioProcessingTap::getSourceAudio(tap, numberFrames, buffers, flagsOut, nullptr, framesOut);
        for (uint32_t b = 0; b < buffers->mNumberBuffers; ++b) {
            auto *samples = static_cast<float *>(buffers->mBuffers[b].mData);
            for (int64_t i = 0; i < *framesOut; ++i)
                samples[i] *= 0.5f;
        }
        static_cast<MarkingTap *>(AudioProcessingTap::getStorage(tap))->slices.fetch_add(1, std::memory_order_relaxed);
    };
    AudioProcessingTapRef tap;
    AudioProcessingTap::create(callbacks, kAudioProcessingTapCreationFlag_PreEffects, &tap);
    return tap;
}

// The indexed composition with its audio a second time on a second track.
MutableCompositionRef twoAudioTracks()
{
    MutableCompositionRef composition = indexedComposition();
    const AssetRef file = Asset::assetWithURL(QUrl::fromLocalFile(MediaFixtures::indexedFrames()));
    if (!composition || !file || file->tracksWithMediaType(MediaTypeAudio).empty())
        return {};
    const MutableCompositionTrackRef second = composition->addMutableTrackWithMediaType(MediaTypeAudio);
    if (!second->insertTimeRange(TimeRange::make(MediaTime::zero(), MediaTime::make(2, 1)),
                                 file->tracksWithMediaType(MediaTypeAudio).front(), MediaTime::zero()))
        return {};
    return composition;
}

} // namespace

// The counting itself: a marked thread's allocations and frees count, malloc's included,
// another thread's do not.
TEST(PlayerRealTime, AllocationCountingSeesOnlyTheMarkedThread)
{
    installCounting();
    g_allocations = 0;
    g_frees = 0;
    g_counting = true;
    // Through a volatile pointer, so that no allocation is optimised away.
    static std::vector<int> *volatile held = nullptr;
    std::thread marked([] {
        t_renderThread = true;
        held = new std::vector<int>(16);
        delete held;
        t_renderThread = false;
    });
    marked.join();
    std::thread other([] {
        held = new std::vector<int>(16);
        delete held;
    });
    other.join();
    g_counting = false;
    EXPECT_GE(g_allocations.load(), 2); // the vector and its elements
    EXPECT_GE(g_frees.load(), 2);
}

TEST(PlayerRealTime, AudioRenderAllocatesNothing)
{
    installCounting();
    MarkingTap taps[2]; // outlive the player, whose render thread calls into them
    Rig rig;
    rig.composition = twoAudioTracks();
    ASSERT_TRUE(rig.composition);
    ASSERT_TRUE(rig.start());
    const auto audioTracks = rig.item->asset()->tracksWithMediaType(MediaTypeAudio);
    ASSERT_EQ(audioTracks.size(), 2u);

    std::vector<AudioMixInputParametersRef> parameters;
    for (size_t i = 0; i < 2; ++i) {
        auto p = MutableAudioMixInputParameters::audioMixInputParametersWithTrack(audioTracks[i]);
        p->setAudioTapProcessor(makeMarkingTap(&taps[i]));
        if (i == 0)
            p->setVolumeRamp(1.0f, 0.25f, TimeRange::make(MediaTime::make(1, 10), MediaTime::make(1, 1)));
        else
            p->setVolume(0.5f, MediaTime::make(1, 2));
        parameters.push_back(p);
    }
    auto mix = MutableAudioMix::audioMix();
    mix->setInputParameters(parameters);
    rig.item->setAudioMix(mix->copy());
    ASSERT_TRUE(testenv::waitUntil([&] { return taps[0].prepares == 1 && taps[1].prepares == 1; }));

    rig.player->play();
    rig.advance(0.2, 0.02);
    ASSERT_GT(taps[0].slices.load(), 0);
    ASSERT_GT(taps[1].slices.load(), 0);

    g_allocations = 0;
    g_frees = 0;
    const long slicesBefore = taps[0].slices.load();
    g_counting = true;
    rig.advance(0.4, 0.02);
    // Time-stretched: the stretcher runs on the render thread too.
    rig.player->setRate(2.0);
    rig.advance(0.2, 0.02);
    rig.player->setRate(1.0);
    // A seek flushes the render and repositions both feeds.
    bool landed = false;
    rig.player->seekToTime(MediaTime::make(3, 10), MediaTime::zero(), MediaTime::zero(),
                           [&](bool finished) { landed = finished; });
    ASSERT_TRUE(testenv::waitUntil([&] { return landed; }));
    rig.advance(0.3, 0.02);
    // A track switched off while playing: silent, its tap no longer called.
    for (const PlayerItemTrackRef &track : rig.item->tracks())
        if (track->assetTrack() && track->assetTrack()->trackID() == audioTracks[1]->trackID())
            track->setEnabled(false);
    rig.advance(0.2, 0.02);
    g_counting = false;
    rig.player->pause();

    EXPECT_GT(taps[0].slices.load() - slicesBefore, 30) << "the render ran while counting";
    EXPECT_EQ(g_allocations.load(), 0) << "allocations on the audio render thread";
    EXPECT_EQ(g_frees.load(), 0) << "frees on the audio render thread";
}
