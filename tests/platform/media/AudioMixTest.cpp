/*
 * Exercises volume lookup on audio mix parameters, copying of mixes, and the life of a processing
 * tap that several renders may share. The tap callbacks write what happens to them into a TapLog,
 * reached through the storage that init creates, and the tests then compare that log with what
 * they expect. In a render, process pulls a ramp of frame numbers from RampSource, halves it in
 * place and hands it back, so a sample's value tells which frame it came from. A TapLog has to
 * outlive its tap, because finalize still writes to it.
 */
#include "platform/foundation/Dispatch.h"
#include "platform/media/AudioMix.h"
#include "platform/media/AudioProcessingTap.h"
#include "platform/media/AudioProcessingTapRender.h"
#include "platform/media/AudioProcessingTapSource.h"
#include "platform/media/MutableAudioMix.h"
#include "platform/media/MutableAudioMixInputParameters.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// A timescale of 600 holds the times used here exactly, for example 3.9 s as 2340/600, so the
// tests can compare times for equality.
MediaTime s(double seconds)
{
    return MediaTime::makeWithSeconds(seconds, 600);
}

// The second argument is a duration, not an end: r(4, 2) covers 4 s up to 6 s.
TimeRange r(double start, double duration)
{
    return TimeRange::make(s(start), s(duration));
}

// ---------------------------------------------------------------------------------------
// A test tap: records its callbacks, passes its source through and halves it.

struct TapLog
{
    // Guards events, sourceRanges and finalizeQueue, which callbacks may write from render threads
    // or a release queue.
    std::mutex lock;
    std::vector<std::string> events;
    std::vector<TimeRange> sourceRanges;
    QString finalizeQueue;
    // Number of process callbacks running at this moment. Finding it nonzero on entry sets
    // overlapped, which is not cleared again, so one collision in a whole run is enough to show.
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    // Set as the last write to the log in finalize, so a test that sees it true can read
    // finalizeQueue and then let the log go.
    std::atomic<bool> finalized{false};
    int64_t preparedMaxFrames = 0;
    double preparedRate = 0;
    // Pull the source in this many pieces per slice (an audio unit's input callback may
    // ask for other frame counts than the slice).
    int pullsPerSlice = 1;

    // Takes the lock itself, so it must not be called while the caller holds it: std::mutex is not
    // recursive.
    void add(const std::string &event)
    {
        std::lock_guard guard(lock);
        events.push_back(event);
    }
};

// One per tap: allocated in tapInit, deleted in tapFinalize, and fetched through getStorage by the
// callbacks in between.
struct TapStorage
{
    TapLog *log = nullptr;
    int processed = 0;
};

void tapInit(AudioProcessingTap *, void *clientInfo, void **storageOut)
{
    auto *log = static_cast<TapLog *>(clientInfo);
    log->add("init");
    *storageOut = new TapStorage{log, 0};
}

void tapFinalize(AudioProcessingTap *tap)
{
    auto *storage = static_cast<TapStorage *>(AudioProcessingTap::getStorage(tap));
    storage->log->add("finalize");
    {
        // add() has already released the lock, so it can be taken again here for the queue label.
        std::lock_guard guard(storage->log->lock);
        storage->log->finalizeQueue = DispatchQueue::currentLabel();
    }
    // This comes after the label is stored and before the delete. A waiting test may destroy the
    // log as soon as it sees the flag, and from here on only the storage is touched.
    storage->log->finalized = true;
    delete storage;
}

void tapPrepare(AudioProcessingTap *tap, int64_t maxFrames, const AudioStreamBasicDescription *format)
{
    auto *storage = static_cast<TapStorage *>(AudioProcessingTap::getStorage(tap));
    storage->log->add("prepare");
    storage->log->preparedMaxFrames = maxFrames;
    storage->log->preparedRate = format->mSampleRate;
}

void tapUnprepare(AudioProcessingTap *tap)
{
    static_cast<TapStorage *>(AudioProcessingTap::getStorage(tap))->log->add("unprepare");
}

// Pulls the slice from the source in pullsPerSlice pieces, then halves all of it in place.
// flagsOut is passed to each pull in turn, so it ends up with what the last one wrote.
void tapProcess(AudioProcessingTap *tap, int64_t frames, AudioProcessingTapFlags, AudioBufferList *buffers,
                int64_t *framesOut, AudioProcessingTapFlags *flagsOut)
{
    auto *storage = static_cast<TapStorage *>(AudioProcessingTap::getStorage(tap));
    TapLog *log = storage->log;
    // fetch_add returns the count before the increment, so anything but 0 means another callback
    // is still inside. The matching fetch_sub is at the end, and there must be no return between
    // them.
    if (log->inside.fetch_add(1) != 0)
        log->overlapped = true;
    std::this_thread::yield(); // widens the window in which a second caller would show
    // Only a tap's first process call is logged, which keeps the event list short enough to
    // compare whole, however many slices run. The counter is a plain int and relies on callbacks
    // not overlapping.
    if (storage->processed++ == 0)
        log->add("process");

    // Pull in pieces, each into the part of the buffers it covers.
    int64_t done = 0;
    for (int piece = 0; piece < log->pullsPerSlice; ++piece) {
        // The last piece takes the remainder: 512 frames in three pieces gives 170, 170 and 172.
        const int64_t count = piece + 1 == log->pullsPerSlice ? frames - done : frames / log->pullsPerSlice;
        // A copy of the list, so that moving its pointers and sizes for one piece leaves the
        // caller's list as it was. The samples themselves are still written into the caller's
        // memory.
        AudioBufferList part = *buffers;
        for (uint32_t b = 0; b < part.mNumberBuffers; ++b) {
            part.mBuffers[b].mData = static_cast<float *>(buffers->mBuffers[b].mData) + done;
            part.mBuffers[b].mDataByteSize = uint32_t(count * sizeof(float));
        }
        TimeRange range;
        int64_t got = 0;
        if (AudioProcessingTap::getSourceAudio(tap, count, &part, flagsOut, &range, &got) == kAudioProcessingTapNoErr) {
            std::lock_guard guard(log->lock);
            log->sourceRanges.push_back(range);
        }
        // Advances by the frames delivered, not those asked for, so the next piece is written
        // directly after the last good frame.
        done += got;
    }
    for (uint32_t b = 0; b < buffers->mNumberBuffers; ++b) {
        auto *samples = static_cast<float *>(buffers->mBuffers[b].mData);
        for (int64_t i = 0; i < frames; ++i)
            samples[i] *= 0.5f;
    }
    *framesOut = done;
    log->inside.fetch_sub(1);
}

AudioProcessingTapCallbacks callbacksFor(TapLog *log)
{
    AudioProcessingTapCallbacks callbacks;
    callbacks.version = kAudioProcessingTapCallbacksVersion_0;
    callbacks.clientInfo = log;
    callbacks.init = tapInit;
    callbacks.finalize = tapFinalize;
    callbacks.prepare = tapPrepare;
    callbacks.unprepare = tapUnprepare;
    callbacks.process = tapProcess;
    return callbacks;
}

AudioProcessingTapRef makeTap(TapLog *log)
{
    AudioProcessingTapRef tap;
    // EXPECT rather than ASSERT, since a fatal gtest assertion can only be used in a function that
    // returns void.
    EXPECT_EQ(AudioProcessingTap::create(callbacksFor(log), kAudioProcessingTapCreationFlag_PreEffects, &tap),
              kAudioProcessingTapNoErr);
    return tap;
}

// A fake render's source: a ramp of sample numbers (the value is the frame index), placed
// in composition time from `start` at `rate`, continuing from call to call.
class RampSource : public AudioProcessingTapSource
{
public:
    RampSource(double rate, const MediaTime &start) : m_rate(rate), m_start(start) {}

    // Fills each channel with the same frame numbers and then moves m_position on, so successive
    // calls join without a gap. The time range is taken before the move: at 48000 Hz from 2 s, a
    // call after 170 frames starts at 2 s + 170/48000. The position is not locked, so one source
    // must not be pulled from two threads at once.
    OSStatus sourceAudio(int64_t frames, AudioBufferList *buffers, AudioProcessingTapFlags *flagsOut,
                         TimeRange *timeRangeOut, int64_t *framesOut) override
    {
        for (uint32_t b = 0; b < buffers->mNumberBuffers; ++b) {
            auto *samples = static_cast<float *>(buffers->mBuffers[b].mData);
            for (int64_t i = 0; i < frames; ++i)
                samples[i] = float(m_position + i);
        }
        if (flagsOut)
            *flagsOut = m_position == 0 ? kAudioProcessingTapFlag_StartOfStream : 0;
        if (timeRangeOut)
            *timeRangeOut = TimeRange::make(
                MediaTime::add(m_start, MediaTime::make(m_position, int32_t(m_rate))), MediaTime::make(frames, int32_t(m_rate)));
        if (framesOut)
            *framesOut = frames;
        m_position += frames;
        return kAudioProcessingTapNoErr;
    }

private:
    double m_rate;
    MediaTime m_start;
    int64_t m_position = 0;
};

// Two non-interleaved channels of `frames` floats.
struct StereoSlice
{
    explicit StereoSlice(int64_t frames) : left(size_t(frames)), right(size_t(frames))
    {
        list.mNumberBuffers = 2;
        list.mBuffers[0] = AudioBuffer{1, uint32_t(frames * sizeof(float)), left.data()};
        list.mBuffers[1] = AudioBuffer{1, uint32_t(frames * sizeof(float)), right.data()};
    }
    std::vector<float> left, right;
    AudioBufferList list;
};

const AudioStreamBasicDescription kStereo48k = AudioStreamBasicDescription::floatNonInterleaved(48000, 2);

} // namespace

// Checks which volume setting governs a given time and over what range. A setting's range runs up
// to the start of the next one, and the last one runs to positive infinity.
TEST(AudioMix, VolumeRampForTime)
{
    MutableAudioMixInputParametersRef parameters = MutableAudioMixInputParameters::audioMixInputParameters();
    float start = -1, end = -1;
    TimeRange range;
    EXPECT_FALSE(parameters->getVolumeRampForTime(s(1), &start, &end, &range)); // nothing set: 1.0 implied

    parameters->setVolume(0.8f, s(1));
    parameters->setVolumeRamp(1.0f, 0.0f, r(4, 2));
    parameters->setVolume(0.25f, s(1)); // same time: replaces the first step
    parameters->setVolume(0.5f, s(8));

    struct Expect
    {
        double at;
        bool found;
        float start, end;
        TimeRange range;
    };
    const MediaTime inf = MediaTime::positiveInfinity();
    // The rows sit on and beside the boundaries: 3.9 still belongs to the step at 1 s, while 4
    // already belongs to the ramp. Before the first setting, at 0.5, nothing is found.
    const Expect table[] = {
        {0.5, false, 0, 0, {}},
        {1, true, 0.25f, 0.25f, r(1, 3)},
        {3.9, true, 0.25f, 0.25f, r(1, 3)},
        {4, true, 1.0f, 0.0f, r(4, 2)},
        {5.5, true, 1.0f, 0.0f, r(4, 2)},
        {6, true, 0.0f, 0.0f, r(6, 2)}, // the ramp's end volume holds until the next setting
        {8, true, 0.5f, 0.5f, TimeRange::make(s(8), inf)},
        {1000, true, 0.5f, 0.5f, TimeRange::make(s(8), inf)},
    };
    for (const Expect &e : table) {
        // Reset for each row, so values left from the row before cannot pass for a result.
        start = end = -1;
        range = TimeRange::invalid();
        ASSERT_EQ(parameters->getVolumeRampForTime(s(e.at), &start, &end, &range), e.found) << e.at;
        if (!e.found)
            continue;
        EXPECT_EQ(start, e.start) << e.at;
        EXPECT_EQ(end, e.end) << e.at;
        EXPECT_EQ(range, e.range) << e.at;
    }
    EXPECT_FALSE(parameters->getVolumeRampForTime(MediaTime::invalid(), nullptr, nullptr, nullptr));

    // A ramp interrupted by a later step ends where the step begins, at the level reached.
    parameters->setVolume(0.1f, s(5));
    // The ramp falls from 1.0 to 0.0 over 4 s to 6 s. Cut at 5 s it is halfway, so the range
    // shrinks to r(4, 1) and the end volume is 0.5. That level is computed rather than stored,
    // hence the float comparison with tolerance.
    ASSERT_TRUE(parameters->getVolumeRampForTime(s(4.5), &start, &end, &range));
    EXPECT_EQ(range, r(4, 1));
    EXPECT_FLOAT_EQ(end, 0.5f);
}

TEST(AudioMix, CopiesShareOneTapAndKeepTheirValues)
{
    TapLog log;
    {
        MutableAudioMixInputParametersRef parameters = MutableAudioMixInputParameters::audioMixInputParameters();
        parameters->setTrackID(3);
        parameters->setVolume(0.5f, s(0));
        parameters->setAudioTapProcessor(makeTap(&log));
        MutableAudioMixRef mix = MutableAudioMix::audioMix();
        mix->setInputParameters({parameters});

        // Both copies are taken before the edits below, so a copy that shared its parameters with
        // the mix would show the new track ID and volume.
        const AudioMixRef snapshot = mix->copy();
        const MutableAudioMixRef editable = mix->mutableCopy();
        parameters->setVolume(0.2f, s(0)); // the mutable mix shares its parameters
        parameters->setTrackID(4);

        ASSERT_EQ(snapshot->inputParameters().size(), 1u);
        const AudioMixInputParametersRef &copied = snapshot->inputParameters().front();
        EXPECT_EQ(copied->trackID(), 3);
        EXPECT_EQ(copied->audioTapProcessor(), parameters->audioTapProcessor());
        EXPECT_EQ(editable->inputParameters().front()->audioTapProcessor(), parameters->audioTapProcessor());
        EXPECT_EQ(mix->inputParameters().front()->trackID(), 4);
        float volume = 0;
        copied->getVolumeRampForTime(s(0), &volume, nullptr, nullptr);
        EXPECT_EQ(volume, 0.5f);
        EXPECT_EQ(copied->audioTimePitchAlgorithm(), AudioTimePitchAlgorithmSpectral);

        // Drops the original holders, leaving the tap to the two copies, which go at the end of
        // this block. The log is declared outside the block so that it is still there when
        // finalize writes to it.
        parameters.reset();
        mix.reset();
        EXPECT_FALSE(log.finalized) << "copies still hold the tap";
    }
    // The last holder went on the main thread: finalize ran there, once.
    EXPECT_TRUE(log.finalized);
    EXPECT_EQ(std::count(log.events.begin(), log.events.end(), "finalize"), 1);
    // A single init shows that copying the mix passed the same tap on instead of making another.
    EXPECT_EQ(std::count(log.events.begin(), log.events.end(), "init"), 1);
}

TEST(AudioProcessingTap, LifecycleThroughAFakeRender)
{
    TapLog log;
    log.pullsPerSlice = 3;
    AudioProcessingTapRef tap = makeTap(&log);
    ASSERT_TRUE(tap);
    EXPECT_EQ(log.events, (std::vector<std::string>{"init"}));

    // Declared outside the block because the render is given its address and must be gone before
    // it.
    RampSource source(48000, s(2));
    {
        // Beginning the render prepares the tap, and the end of this block closes the render and
        // unprepares it, so the full event list is checked only after the block.
        auto render = AudioProcessingTapRender::begin(tap, 512, kStereo48k, &source);
        ASSERT_TRUE(render);
        EXPECT_EQ(log.preparedMaxFrames, 512);
        EXPECT_EQ(log.preparedRate, 48000);
        for (int slice = 0; slice < 4; ++slice) {
            StereoSlice buffers(512);
            int64_t framesOut = -1;
            AudioProcessingTapFlags flagsOut = 0;
            ASSERT_EQ(render->process(512, 0, &buffers.list, &framesOut, &flagsOut), kAudioProcessingTapNoErr);
            EXPECT_EQ(framesOut, 512);
            // The tap's work reaches the caller: the source ramp, halved, in both channels.
            EXPECT_EQ(buffers.left[0], 0.5f * float(slice * 512));
            EXPECT_EQ(buffers.right[511], 0.5f * float(slice * 512 + 511));
        }
        // A slice longer than the tap was prepared for runs as two callbacks.
        StereoSlice tooLong(1024);
        int64_t framesOut = -1;
        ASSERT_EQ(render->process(1024, 0, &tooLong.list, &framesOut, nullptr), kAudioProcessingTapNoErr);
        EXPECT_EQ(framesOut, 1024);
        // Four slices of 512 came before, so the last frame is 2048 + 1023 = 3071 and its halved
        // value 1535.5. It is right only if the second callback carried on where the first one
        // stopped.
        EXPECT_EQ(tooLong.left[1023], 0.5f * float(4 * 512 + 1023));
        AudioBufferList ragged = tooLong.list;
        // Ten bytes are two and a half floats. The call has to fail without pulling, or the count
        // of 18 ranges below would not hold.
        ragged.mBuffers[1].mDataByteSize = 10; // not whole frames
        EXPECT_NE(render->process(1024, 0, &ragged, nullptr, nullptr), kAudioProcessingTapNoErr);
    }
    EXPECT_EQ(log.events, (std::vector<std::string>{"init", "prepare", "process", "unprepare"}));

    // Six slices pulled in three pieces each, of other sizes than the slice, contiguous
    // from the render's start.
    ASSERT_EQ(log.sourceRanges.size(), 18u);
    MediaTime expected = s(2);
    // Each range must start exactly where the one before ended. After 18 pulls the end is 6 * 512
    // = 3072 frames past 2 s.
    for (const TimeRange &range : log.sourceRanges) {
        EXPECT_EQ(range.start, expected);
        expected = range.end();
    }
    EXPECT_EQ(expected, MediaTime::add(s(2), MediaTime::make(6 * 512, 48000)));

    // Outside a process callback there is no source: an error and silence.
    StereoSlice stray(16);
    // Filled with ones first, because the slice starts at zero and silence could not otherwise be
    // told from an untouched buffer.
    stray.left.assign(16, 1.0f);
    EXPECT_NE(AudioProcessingTap::getSourceAudio(tap.get(), 16, &stray.list, nullptr, nullptr, nullptr),
              kAudioProcessingTapNoErr);
    EXPECT_EQ(stray.left[3], 0.0f);

    tap.reset();
    EXPECT_EQ(log.events.back(), "finalize");
}

TEST(AudioProcessingTap, RendersSharingATapCountPrepareAndNeverOverlap)
{
    TapLog log;
    AudioProcessingTapRef tap = makeTap(&log);
    // One source per render, since the two renders run on separate threads and a source's position
    // is not locked.
    RampSource playerSource(48000, s(0));
    RampSource exportSource(44100, s(0));

    auto player = AudioProcessingTapRender::begin(tap, 256, kStereo48k, &playerSource);
    auto exporter = AudioProcessingTapRender::begin(
        tap, 1024, AudioStreamBasicDescription::floatNonInterleaved(44100, 2), &exportSource);
    ASSERT_TRUE(player && exporter);
    // The first render's format stays in force for the second.
    EXPECT_EQ(exporter->processingFormat().mSampleRate, 48000);
    EXPECT_EQ(exporter->maximumFrames(), 256);

    // 64 frames fit within the 256 the tap was prepared for. The two threads together make 1000
    // render calls, which gives overlapping callbacks many chances to show.
    auto run = [](AudioProcessingTapRender *render) {
        for (int i = 0; i < 500; ++i) {
            StereoSlice buffers(64);
            render->process(64, 0, &buffers.list, nullptr, nullptr);
        }
    };
    std::thread a(run, player.get());
    std::thread b(run, exporter.get());
    a.join();
    b.join();
    EXPECT_FALSE(log.overlapped);

    // The export ends while the player goes on: nothing is unprepared under the player.
    exporter.reset();
    EXPECT_EQ(std::count(log.events.begin(), log.events.end(), "unprepare"), 0);
    // A new mix keeping the tap opens its render before the old one closes.
    auto carriedOver = AudioProcessingTapRender::begin(tap, 256, kStereo48k, &playerSource);
    // carriedOver is already open, so closing player leaves one render on the tap. The tap
    // therefore stays prepared, and prepare is still counted once after three renders.
    player.reset();
    EXPECT_EQ(std::count(log.events.begin(), log.events.end(), "prepare"), 1);
    carriedOver.reset();
    EXPECT_EQ(std::count(log.events.begin(), log.events.end(), "unprepare"), 1);

    // A later render prepares it again.
    auto later = AudioProcessingTapRender::begin(tap, 128, kStereo48k, &playerSource);
    // With every earlier render closed, the new one prepares the tap afresh and its own limit of
    // 128 frames applies instead of the earlier 256.
    EXPECT_EQ(std::count(log.events.begin(), log.events.end(), "prepare"), 2);
    EXPECT_EQ(later->maximumFrames(), 128);
    later.reset();

    // The last holder lets go on a render thread: finalize runs elsewhere.
    auto last = AudioProcessingTapRender::begin(tap, 128, kStereo48k, &playerSource);
    // From here the render holds the only reference to the tap, so resetting it on the other
    // thread is what releases the tap.
    tap.reset();
    std::thread renderThread([&] { last.reset(); });
    renderThread.join();
    // Joining the thread is not enough, because finalize runs on another queue and may come later.
    ASSERT_TRUE(testenv::waitUntil([&] { return log.finalized.load(); }));
    std::lock_guard guard(log.lock);
    EXPECT_EQ(log.finalizeQueue, QStringLiteral("audio tap release queue"));
}

TEST(AudioProcessingTap, CreateRefusesBadCallbacks)
{
    TapLog log;
    // Each case starts from valid callbacks and flags and spoils one thing, so a refusal can be
    // put down to that alone. The placement cases show that exactly one of the two flags is
    // required.
    struct Bad
    {
        const char *name;
        std::function<void(AudioProcessingTapCallbacks &, AudioProcessingTapCreationFlags &)> spoil;
    };
    const Bad cases[] = {
        {"version", [](auto &c, auto &) { c.version = 1; }},
        {"no process", [](auto &c, auto &) { c.process = nullptr; }},
        {"no placement", [](auto &, auto &f) { f = 0; }},
        {"both placements",
         [](auto &, auto &f) { f = kAudioProcessingTapCreationFlag_PreEffects | kAudioProcessingTapCreationFlag_PostEffects; }},
    };
    for (const Bad &bad : cases) {
        AudioProcessingTapCallbacks callbacks = callbacksFor(&log);
        AudioProcessingTapCreationFlags flags = kAudioProcessingTapCreationFlag_PreEffects;
        bad.spoil(callbacks, flags);
        AudioProcessingTapRef tap;
        EXPECT_NE(AudioProcessingTap::create(callbacks, flags, &tap), kAudioProcessingTapNoErr) << bad.name;
        EXPECT_FALSE(tap) << bad.name;
    }
    EXPECT_TRUE(log.events.empty()) << "init runs only for a tap that is made";
}
