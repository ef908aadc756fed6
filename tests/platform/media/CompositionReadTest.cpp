/*
 * Edited compositions are built from a generated tone and a marker movie, read back through an
 * asset reader, and compared with sample counts, timestamps and pixels worked out by hand. Audio
 * tests pass a copied composition to readMix, which drains the reader into one float vector that
 * peak and zeroCrossings then measure. Video tests take a composition from makeMarkerComposition,
 * may adjust it, and pull frames through makeVideoReader. The tap and the custom compositor record
 * their callbacks from whatever thread runs them, so their records are read under a lock. The
 * compositor's records are static and shared between tests, so a test that uses it calls reset
 * first.
 */
#include "ReaderFixtures.h"

#include "support/TestEnvironment.h"

#include "platform/media/AssetReader.h"
#include "platform/media/AssetReaderAudioMixOutput.h"
#include "platform/media/AssetReaderOutputSettings.h"
#include "platform/media/AssetReaderVideoCompositionOutput.h"
#include "platform/media/MutableAudioMix.h"
#include "platform/media/MutableAudioMixInputParameters.h"
#include "platform/media/MutableComposition.h"
#include "platform/media/MutableVideoComposition.h"
#include "platform/media/MutableVideoCompositionInstruction.h"
#include "platform/media/MutableVideoCompositionLayerInstruction.h"
#include "platform/media/PixelBufferAttributes.h"

#include <gtest/gtest.h>

#include <QUrl>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

// Named after the file: unity builds compile it together with its neighbours.
namespace compositionreadtest {

namespace {

MediaTime seconds(double s)
{
    // A timescale of 48000 puts these times on whole sample frames: 0.25 s becomes 12000/48000, so
    // a position in seconds turns into an exact index into the samples read.
    return MediaTime::makeWithSeconds(s, 48000);
}

TimeRange range(double start, double duration)
{
    return TimeRange::make(seconds(start), seconds(duration));
}

AssetRef openAsset(const QString &path)
{
    // An empty path gives a null asset, which the tests catch with an assertion before they use
    // it.
    return path.isEmpty() ? nullptr : Asset::assetWithURL(QUrl::fromLocalFile(path));
}

std::vector<AssetTrackRef> tracksOf(const AssetRef &asset, const MediaType &type)
{
    return asset->tracksWithMediaType(type);
}

struct AudioRead
{
    // Stays empty, with the status Unknown, when the reader does not take the output, so a
    // caller's check for Completed fails instead of passing on no data.
    std::vector<float> left; // channel 0 of the whole read
    AssetReader::Status status = AssetReader::Status::Unknown;
};

// The mix of every audio track of `asset` at 48 kHz stereo.
AudioRead readMix(const AssetRef &asset, const AudioMixRef &mix = nullptr)
{
    AudioRead result;
    AssetReaderRef reader = AssetReader::assetReaderWithAsset(asset);
    auto output = AssetReaderAudioMixOutput::assetReaderAudioMixOutputWithAudioTracks(
        tracksOf(asset, MediaTypeAudio), {{SampleRateKey, 48000.0},
                                          {NumberOfChannelsKey, 2}});
    if (!output || !reader->canAddOutput(output))
        return result;
    // The mix is set before reading starts. The default null mix gives the plain read that other
    // reads are compared with.
    output->setAudioMix(mix);
    reader->addOutput(output);
    if (reader->startReading()) {
        while (SampleBufferRef s = output->copyNextSampleBuffer()) {
            // Each buffer must start where the one before it ended: with 24000 frames collected,
            // the next stamp has to be 24000/48000. A hole or an overlap between buffers shows up
            // here even if the total length comes out right.
            EXPECT_EQ(s->presentationTimeStamp(), MediaTime::make(int64_t(result.left.size()), 48000));
            const float *data = s->audioChannelData(0);
            result.left.insert(result.left.end(), data, data + s->numSamples());
        }
    }
    // Read only after the loop, because a null buffer ends the loop on failure or cancellation as
    // well as at the normal end; the status tells them apart.
    result.status = reader->status();
    return result;
}

// The largest absolute sample in [from, to), with `to` cut to the length of the vector. A span
// wholly past the end gives 0, the same as silence, so the composition cases assert the length
// before they look for silence.
double peak(const std::vector<float> &v, size_t from, size_t to)
{
    double p = 0;
    for (size_t i = from; i < std::min(to, v.size()); ++i)
        p = std::max(p, double(std::abs(v[i])));
    return p;
}

// Counts sign changes between neighbours, with zero taken as positive: -0.1, 0, 0.1 counts once,
// not twice. Starting at from + 1 keeps v[i - 1] inside the span.
int zeroCrossings(const std::vector<float> &v, size_t from, size_t to)
{
    int n = 0;
    for (size_t i = from + 1; i < std::min(to, v.size()); ++i)
        if ((v[i - 1] < 0) != (v[i] < 0))
            ++n;
    return n;
}

} // namespace

// Sample counts equal duration × rate, gaps are digital silence, scaled spans keep pitch.
TEST(CompositionReadTest, AudioOfEditedCompositionsReadsBackExactly)
{
    const AssetRef tone = openAsset(ReaderFixtures::tone(2));
    ASSERT_TRUE(tone);
    // 0.5 s at 48000 frames a second.
    const size_t toneFrames = 24000;

    const struct Case {
        const char *name;
        std::function<MutableCompositionRef()> build;
        size_t frames;
        std::vector<std::pair<size_t, size_t>> silent; // spans of exact zeros
        std::vector<std::pair<size_t, size_t>> sound;  // spans with signal
    } cases[] = {
        {"plain",
         [&] {
             auto c = MutableComposition::composition();
             c->insertTimeRange(range(0, 0.5), tone, seconds(0));
             return c;
         },
         toneFrames, {}, {{0, toneFrames}}},
        {"gap past the end",
         [&] {
             auto c = MutableComposition::composition();
             c->insertTimeRange(range(0, 0.5), tone, seconds(0));
             // Inserting at 0.75 s when the content ends at 0.5 s leaves a gap of 0.25 s, frames
             // 24000 to 36000, and a total of 1.25 s or 60000 frames.
             c->insertTimeRange(range(0, 0.5), tone, seconds(0.75));
             return c;
         },
         60000, {{24000, 36000}}, {{0, 24000}, {36000, 60000}}},
        {"empty range inserted",
         [&] {
             auto c = MutableComposition::composition();
             c->insertTimeRange(range(0, 0.5), tone, seconds(0));
             // Splits the clip at 0.25 s and moves its second half later by the same length, so
             // 24000 frames grow to 36000 with silence in the middle.
             c->insertEmptyTimeRange(range(0.25, 0.25));
             return c;
         },
         36000, {{12000, 24000}}, {{0, 12000}, {24000, 36000}}},
        {"removed range",
         [&] {
             auto c = MutableComposition::composition();
             c->insertTimeRange(range(0, 0.5), tone, seconds(0));
             c->insertTimeRange(range(0, 0.5), tone, seconds(0.5));
             // Cuts the last half of the first clip and the first half of the second. What remains
             // meets at frame 12000 with no gap, so 48000 frames become 24000.
             c->removeTimeRange(range(0.25, 0.5));
             return c;
         },
         24000, {}, {{0, 24000}}},
        {"range past the source",
         [&] {
             auto c = MutableComposition::composition();
             // Asks for 0.75 s starting 0.25 s into the source. The composition keeps the full
             // length asked for, but sound is expected only in its first 12000 frames, and the
             // rest must be silent.
             c->insertTimeRange(range(0.25, 0.75), tone, seconds(0));
             return c;
         },
         36000, {{12000, 36000}}, {{0, 12000}}},
        {"nested",
         [&] {
             auto inner = MutableComposition::composition();
             inner->insertTimeRange(range(0, 0.5), tone, seconds(0));
             inner->insertTimeRange(range(0, 0.5), tone, seconds(0.75));
             auto c = MutableComposition::composition();
             // The range starts inside the inner composition's first clip and ends inside its
             // second. Inner times move back by 0.25 s, so the inner gap at 0.5 to 0.75 s lands on
             // frames 12000 to 24000.
             c->insertTimeRange(range(0.25, 0.75), inner->copy(), seconds(0));
             return c;
         },
         36000, {{12000, 24000}}, {{0, 12000}, {24000, 36000}}},
        {"scaled 0.5 s to 0.25 s",
         [&] {
             auto c = MutableComposition::composition();
             c->insertTimeRange(range(0, 0.5), tone, seconds(0));
             c->scaleTimeRange(range(0, 0.5), seconds(0.25));
             return c;
         },
         12000, {}, {{0, 12000}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const MutableCompositionRef composition = c.build();
        const AssetRef asset = composition->copy();
        // Checked before reading, so a wrong edit is told apart from a wrong read.
        ASSERT_EQ(asset->duration(), MediaTime::make(int64_t(c.frames), 48000));
        const AudioRead read = readMix(asset);
        EXPECT_EQ(read.status, AssetReader::Status::Completed);
        ASSERT_EQ(read.left.size(), c.frames);
        // Silence is compared with exactly 0.0 over the whole span, so a single sample leaking
        // across an edit fails the case.
        for (auto [from, to] : c.silent)
            EXPECT_EQ(peak(read.left, from, to), 0.0) << from;
        // Signal is looked for 2400 frames (50 ms) inside each edge, so {0, 12000} is searched
        // from 2400 to 9600. A span in this list must be longer than 4800 frames, or the search is
        // empty and its peak of 0 fails the check.
        for (auto [from, to] : c.sound)
            EXPECT_GT(peak(read.left, from + 2400, to - 2400), 0.02) << from;
    }
}

TEST(CompositionReadTest, TimeStretchKeepsThePitch)
{
    const AssetRef tone = openAsset(ReaderFixtures::tone(1));
    ASSERT_TRUE(tone);
    auto c = MutableComposition::composition();
    c->insertTimeRange(range(0, 0.5), tone, seconds(0));
    c->scaleTimeRange(range(0, 0.5), seconds(1.0));
    const AudioRead read = readMix(c->copy());
    ASSERT_EQ(read.left.size(), 48000u);
    // 1 kHz gives two crossings a millisecond; a varispeed stretch would halve them.
    const int crossings = zeroCrossings(read.left, 4800, 43200);
    // The window of 38400 frames is 0.8 s, so 1600 crossings are expected, give or take 160. Half
    // that number, about 800, falls well outside.
    EXPECT_NEAR(crossings, 2 * 1000 * 0.8, 2 * 1000 * 0.8 * 0.1);
}

namespace {

// Records a tap's callbacks; process pulls the source in two uneven calls and passes it on.
struct TapRecorder
{
    // Held while events and finalized are written, since finalize may run on another thread than
    // the test.
    std::mutex lock;
    std::vector<std::string> events;
    std::vector<TimeRange> ranges;
    // The sum of the block sizes process was called with.
    int64_t pulled = 0;
    bool finalized = false;
    AudioStreamBasicDescription format;

    void add(const std::string &event)
    {
        std::lock_guard guard(lock);
        // Repeats in a row are stored once, so any number of process calls leaves one entry and
        // the list does not depend on the block size. A second prepare after a process would still
        // show.
        if (events.empty() || events.back() != event)
            events.push_back(event);
    }
};

// Makes the recorder the tap's storage, which is where the other callbacks get it from. The tap
// holds only a bare pointer, so the recorder has to outlive it.
void tapInit(AudioProcessingTap *, void *clientInfo, void **storage)
{
    *storage = clientInfo;
    static_cast<TapRecorder *>(clientInfo)->add("init");
}
void tapFinalize(AudioProcessingTap *tap)
{
    auto *r = static_cast<TapRecorder *>(AudioProcessingTap::getStorage(tap));
    // add takes and releases the lock itself. Taking the guard before this call would deadlock, as
    // std::mutex is not recursive.
    r->add("finalize");
    std::lock_guard guard(r->lock);
    r->finalized = true;
}
void tapPrepare(AudioProcessingTap *tap, int64_t, const AudioStreamBasicDescription *format)
{
    auto *r = static_cast<TapRecorder *>(AudioProcessingTap::getStorage(tap));
    r->format = *format;
    r->add("prepare");
}
void tapUnprepare(AudioProcessingTap *tap)
{
    static_cast<TapRecorder *>(AudioProcessingTap::getStorage(tap))->add("unprepare");
}
void tapProcess(AudioProcessingTap *tap, int64_t frames, AudioProcessingTapFlags, AudioBufferList *list,
                int64_t *framesOut, AudioProcessingTapFlags *flagsOut)
{
    auto *r = static_cast<TapRecorder *>(AudioProcessingTap::getStorage(tap));
    r->add("process");
    // Splits the block into unequal parts: 1024 frames are pulled as 341 and then 683.
    const int64_t first = frames / 3;
    int64_t got = 0, total = 0;
    TimeRange rangeOut;
    // First part straight into the buffers, the rest through a list pointing further in.
    AudioBufferList tail = *list;
    // The offset is counted in floats, which equals frames because each buffer holds a single
    // channel.
    for (uint32_t c = 0; c < tail.mNumberBuffers; ++c)
        tail.mBuffers[c].mData = static_cast<float *>(list->mBuffers[c].mData) + first;
    AudioProcessingTap::getSourceAudio(tap, first, list, flagsOut, &rangeOut, &got);
    total += got;
    r->ranges.push_back(rangeOut);
    AudioProcessingTap::getSourceAudio(tap, frames - first, &tail, flagsOut, &rangeOut, &got);
    total += got;
    // Both ranges are kept in the order they were pulled; the test walks them to check that they
    // join up.
    r->ranges.push_back(rangeOut);
    r->pulled += frames;
    *framesOut = frames;
}

AudioProcessingTapRef makeTap(TapRecorder *recorder)
{
    AudioProcessingTapCallbacks callbacks;
    callbacks.clientInfo = recorder;
    callbacks.init = tapInit;
    callbacks.finalize = tapFinalize;
    callbacks.prepare = tapPrepare;
    callbacks.unprepare = tapUnprepare;
    callbacks.process = tapProcess;
    AudioProcessingTapRef tap;
    // The pre-effects flag places the tap ahead of the mix's volume, so the volume acts on what
    // process hands out.
    EXPECT_EQ(AudioProcessingTap::create(callbacks, kAudioProcessingTapCreationFlag_PreEffects, &tap), 0);
    return tap;
}

} // namespace

TEST(CompositionReadTest, TapRunsItsWholeContractAndVolumeFollowsIt)
{
    const AssetRef tone = openAsset(ReaderFixtures::tone(2));
    ASSERT_TRUE(tone);
    auto composition = MutableComposition::composition();
    composition->insertTimeRange(range(0, 0.5), tone, seconds(0));
    composition->insertTimeRange(range(0, 0.5), tone, seconds(0.75)); // a gap at [0.5, 0.75)
    const AssetRef asset = composition->copy();
    // The same composition without a mix is the reference that the tapped read is compared with,
    // sample by sample.
    const AudioRead plain = readMix(asset);

    TapRecorder recorder;
    {
        // The parameters and the mix live only in this block, so leaving it lets go of the tap and
        // allows finalize to run. The recorder is declared outside, since finalize still writes to
        // it.
        auto parameters = MutableAudioMixInputParameters::audioMixInputParametersWithTrack(
            tracksOf(asset, MediaTypeAudio).front());
        parameters->setAudioTapProcessor(makeTap(&recorder));
        parameters->setVolume(0.5f, MediaTime::zero());
        // A step to silence on a crest of the 1 kHz wave (a quarter period past 0.25 s).
        parameters->setVolume(0.0f, MediaTime::make(12012, 48000));
        // Frame 36000 is 0.75 s, where the second clip starts, so the volume is back at full from
        // its first sample.
        parameters->setVolume(1.0f, MediaTime::make(36000, 48000));
        auto mix = MutableAudioMix::audioMix();
        mix->setInputParameters({parameters});
        const AudioRead mixed = readMix(asset, mix->copy());
        EXPECT_EQ(mixed.status, AssetReader::Status::Completed);
        ASSERT_EQ(mixed.left.size(), plain.left.size());
        for (size_t i = 0; i < 12012; ++i)
            ASSERT_NEAR(mixed.left[i], 0.5f * plain.left[i], 1e-6) << i;
        // The step must fall between two samples: 12011 is still loud and 12012 is zero. On a
        // crest a step that comes early or is smoothed is visible; at a zero crossing it would be
        // hidden.
        EXPECT_GT(std::abs(mixed.left[12011]), 0.01);
        // Covers the muted end of the first clip, 12012 to 24000, and the gap after it.
        EXPECT_EQ(peak(mixed.left, 12012, 36000), 0.0);
        for (size_t i = 36000; i < plain.left.size(); ++i)
            ASSERT_NEAR(mixed.left[i], plain.left[i], 1e-6) << i;

        // Declared last in the block, so it is released before the parameters and the mix are
        // destroyed; finalize needs this lock.
        std::lock_guard guard(recorder.lock);
        EXPECT_EQ(recorder.events, (std::vector<std::string>{"init", "prepare", "process", "unprepare"}));
        EXPECT_EQ(recorder.format.mChannelsPerFrame, 2u);
        EXPECT_EQ(recorder.format.mSampleRate, 48000.0);
        // The total includes the gap, so the tap has to be run for all 60000 frames and not just
        // for those with a source.
        EXPECT_EQ(recorder.pulled, int64_t(plain.left.size()));
        // The ranges follow one another; the gap has none.
        int64_t next = 0;
        for (const TimeRange &r : recorder.ranges) {
            // The duration is taken as a frame count even when the start is invalid, which keeps
            // `next` in step across the gap.
            const int64_t frames = r.duration.value;
            if (r.start.isValid()) {
                EXPECT_EQ(r.start, MediaTime::make(next, 48000));
            } else {
                // An invalid start is accepted only for a pull that reaches the gap: 341 frames
                // from 23700 end at 24041 and pass, while the same pull from 20000 fails. The next
                // line rejects one that starts at or after the second clip.
                EXPECT_GE(next, 24000 - frames);
                EXPECT_LT(next, 36000);
            }
            next += frames;
        }
    }
    // The last holder went: finalize runs (off any render thread).
    EXPECT_TRUE(testenv::waitUntil([&] {
        // The flag is polled under the lock because finalize may set it from another thread.
        std::lock_guard guard(recorder.lock);
        return recorder.finalized;
    }));
}

namespace {

// Answers each request with a frame of the render context, filled with the layer's source
// when there is one; records what it was asked. Holds requests back when told to.
class RecordingCompositor : public VideoCompositing
{
public:
    // The state is static because instances are made by the registered factory and not by the
    // test. It is shared by all instances, and this lock guards it.
    static inline std::mutex lock;
    static inline std::condition_variable changed;
    static inline std::vector<double> times;
    // Entry i belongs to the same request as times[i]; both are added under one hold of the lock.
    static inline std::vector<bool> hadFrame;
    static inline bool holdRequests = false;
    // Requests received but not finished. They stay here until a cancel takes them out.
    static inline std::vector<AsynchronousVideoCompositionRequestRef> held;
    static inline int cancels = 0;

    static void reset()
    {
        std::lock_guard guard(lock);
        times.clear();
        hadFrame.clear();
        held.clear();
        holdRequests = false;
        cancels = 0;
    }

    QVariantMap sourcePixelBufferAttributes() const override
    {
        return {{QString::fromLatin1(kCVPixelBufferPixelFormatTypeKey), QVariantList{qulonglong(kCVPixelFormatType_32BGRA)}}};
    }
    QVariantMap requiredPixelBufferAttributesForRenderContext() const override { return sourcePixelBufferAttributes(); }
    void renderContextChanged(const VideoCompositionRenderContextRef &) override {}
    void startVideoCompositionRequest(const AsynchronousVideoCompositionRequestRef &request) override
    {
        std::unique_lock guard(lock);
        times.push_back(request->compositionTime().seconds());
        const auto ids = request->sourceTrackIDs();
        // The empty check comes first because front() on an empty list is undefined. A request
        // without source tracks and one whose track has no frame are both recorded as false.
        hadFrame.push_back(!ids.empty() && request->sourceFrameByTrackID(ids.front()) != nullptr);
        if (holdRequests) {
            // Returning without finishing leaves the request open, which keeps the reader waiting.
            // The notification wakes the thread that will cancel.
            held.push_back(request);
            changed.notify_all();
            return;
        }
        // Released before the request is finished, so that another request started from within
        // that call can take the lock instead of deadlocking.
        guard.unlock();
        // The buffer goes back just as the render context gave it; the test that receives these
        // frames checks their width and times, not their pixels.
        request->finishWithComposedVideoFrame(request->renderContext()->newPixelBuffer());
    }
    void cancelAllPendingVideoCompositionRequests() override
    {
        std::vector<AsynchronousVideoCompositionRequestRef> toCancel;
        {
            std::lock_guard guard(lock);
            ++cancels;
            // Swapping under the lock empties the list in one step, so a request is finished by
            // one cancel call only. The finishing itself happens after the lock is released, for
            // the same reason as when a frame is delivered.
            toCancel.swap(held);
        }
        for (const auto &r : toCancel)
            r->finishCancelledRequest();
    }
};

// A 0.3 s clip of the marker movie at 0, then 0.2 s of nothing.
struct MarkerComposition
{
    // Null when the marker movie could not be opened; the tests assert on it before they use the
    // other members.
    AssetRef asset;
    MutableVideoCompositionRef videoComposition;
    // Kept so that a test can set a transform after everything is built; that test relies on the
    // instruction seeing the change.
    MutableVideoCompositionLayerInstructionRef layer;
};

MarkerComposition makeMarkerComposition(const QString &compositorClass)
{
    MarkerComposition m;
    const AssetRef marker = openAsset(ReaderFixtures::marker());
    if (!marker)
        return m;
    auto composition = MutableComposition::composition();
    composition->insertTimeRange(TimeRange::make(MediaTime::zero(), MediaTime::make(3, 10)), marker, MediaTime::zero());
    // The empty range at the end stretches the composition to 0.5 s, so there is time without any
    // source to compose.
    composition->insertEmptyTimeRange(TimeRange::make(MediaTime::make(3, 10), MediaTime::make(2, 10)));
    m.asset = composition->copy();
    const AssetTrackRef track = tracksOf(m.asset, MediaTypeVideo).front();
    m.layer = MutableVideoCompositionLayerInstruction::videoCompositionLayerInstructionWithAssetTrack(track->trackID());
    auto instruction = MutableVideoCompositionInstruction::videoCompositionInstruction();
    // Covers the gap as well as the clip, so frames are composed there too, with nothing but the
    // background to show.
    instruction->setTimeRange(TimeRange::make(MediaTime::zero(), MediaTime::make(5, 10)));
    instruction->setLayerInstructions({m.layer});
    instruction->setBackgroundColor(Color(1, 0, 0, 1));
    m.videoComposition = MutableVideoComposition::videoComposition();
    m.videoComposition->setRenderSize(Size{32, 16});
    // At a tenth of a second per frame, 0.5 s gives five frames, at 0, 0.1, 0.2, 0.3 and 0.4 s.
    m.videoComposition->setFrameDuration(MediaTime::make(1, 10));
    m.videoComposition->setInstructions({instruction});
    m.videoComposition->setCustomVideoCompositorClass(compositorClass);
    return m;
}

// Returns a reader that already has its output but is not started, so a test can look at the
// output's compositor before calling startReading.
std::pair<AssetReaderRef, AssetReaderVideoCompositionOutputRef> makeVideoReader(const MarkerComposition &m)
{
    AssetReaderRef reader = AssetReader::assetReaderWithAsset(m.asset);
    auto output = AssetReaderVideoCompositionOutput::assetReaderVideoCompositionOutputWithVideoTracks(
        tracksOf(m.asset, MediaTypeVideo),
        {{QString::fromLatin1(kCVPixelBufferPixelFormatTypeKey), qulonglong(kCVPixelFormatType_32BGRA)}});
    output->setVideoComposition(m.videoComposition);
    EXPECT_TRUE(reader->canAddOutput(output));
    reader->addOutput(output);
    return {reader, output};
}

const uint8_t *pixelAt(const PixelBuffer &buffer, int x, int y)
{
    // Steps by bytesPerRow because rows may be padded beyond width × 4. The result points to four
    // bytes in the order blue, green, red, alpha; the coordinates are not checked, and the pointer
    // is good only while the buffer lives.
    return static_cast<const uint8_t *>(buffer.baseAddress()) + size_t(y) * buffer.bytesPerRow() + size_t(x) * 4;
}

} // namespace

TEST(CompositionReadTest, CustomCompositorSeesEveryFrameWithNullFramesInGaps)
{
    ASSERT_TRUE(VideoCompositing::registerCompositorClass(QStringLiteral("RecordingCompositor"),
                                                          [] { return std::make_shared<RecordingCompositor>(); }));
    RecordingCompositor::reset();
    const MarkerComposition m = makeMarkerComposition(QStringLiteral("RecordingCompositor"));
    ASSERT_TRUE(m.asset);
    auto [reader, output] = makeVideoReader(m);
    // The compositor is already there before reading starts, made from the registered class name.
    EXPECT_TRUE(std::dynamic_pointer_cast<RecordingCompositor>(output->customVideoCompositor()));
    ASSERT_TRUE(reader->startReading());
    std::vector<double> delivered;
    while (SampleBufferRef s = output->copyNextSampleBuffer()) {
        delivered.push_back(s->presentationTimeStamp().seconds());
        EXPECT_EQ(s->imageBuffer()->width(), 32);
    }
    EXPECT_EQ(reader->status(), AssetReader::Status::Completed);
    const std::vector<double> expected{0.0, 0.1, 0.2, 0.3, 0.4};
    ASSERT_EQ(delivered.size(), expected.size());
    std::lock_guard guard(RecordingCompositor::lock);
    ASSERT_EQ(RecordingCompositor::times.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(delivered[i], expected[i], 1e-9);
        EXPECT_NEAR(RecordingCompositor::times[i], expected[i], 1e-9);
        // The clip ends at 0.3 s, and the end is exclusive: the frames at 0, 0.1 and 0.2 s have a
        // source, those at 0.3 and 0.4 s do not.
        EXPECT_EQ(RecordingCompositor::hadFrame[i], expected[i] < 0.3) << i;
    }
}

TEST(CompositionReadTest, CancelWhileTheCompositorHoldsRequestsEndsCancelled)
{
    // The result is left unchecked because the name may already be registered by the previous test
    // when both run in one process.
    VideoCompositing::registerCompositorClass(QStringLiteral("RecordingCompositor"),
                                              [] { return std::make_shared<RecordingCompositor>(); });
    RecordingCompositor::reset();
    // Has to come after reset, which clears it, and before reading starts, or the first requests
    // would be answered at once.
    RecordingCompositor::holdRequests = true;
    const MarkerComposition m = makeMarkerComposition(QStringLiteral("RecordingCompositor"));
    ASSERT_TRUE(m.asset);
    auto [reader, output] = makeVideoReader(m);
    ASSERT_TRUE(reader->startReading());
    std::thread canceller([reader = reader] {
        std::unique_lock guard(RecordingCompositor::lock);
        // Waits until the compositor really holds a request, so the cancel always meets pending
        // work. The predicate also covers a request that arrived before the wait began.
        RecordingCompositor::changed.wait(guard, [] { return !RecordingCompositor::held.empty(); });
        // cancelAllPendingVideoCompositionRequests takes this lock, so holding it across
        // cancelReading could deadlock.
        guard.unlock();
        reader->cancelReading();
    });
    EXPECT_FALSE(output->copyNextSampleBuffer()); // blocks until the cancel
    canceller.join();
    EXPECT_EQ(reader->status(), AssetReader::Status::Cancelled);
    std::lock_guard guard(RecordingCompositor::lock);
    EXPECT_GE(RecordingCompositor::cancels, 1);
    // The cancel must have taken out the held requests; any left here would never be finished.
    EXPECT_TRUE(RecordingCompositor::held.empty());
}

TEST(CompositionReadTest, UnknownCompositorClassFailsToStart)
{
    const MarkerComposition m = makeMarkerComposition(QStringLiteral("NoSuchCompositor"));
    ASSERT_TRUE(m.asset);
    auto [reader, output] = makeVideoReader(m);
    // An unregistered name already shows as a null compositor before the start; startReading then
    // returns false and leaves the reader Failed.
    EXPECT_FALSE(output->customVideoCompositor());
    EXPECT_FALSE(reader->startReading());
    EXPECT_EQ(reader->status(), AssetReader::Status::Failed);
}

// The built-in compositor turns a portrait clip (stored landscape, turned by its transform)
// upright and lays it over the background colour.
TEST(CompositionReadTest, BuiltInCompositorTurnsPortraitUprightOverTheBackground)
{
    MarkerComposition m = makeMarkerComposition(QString());
    ASSERT_TRUE(m.asset);
    // Stored 32x16; a quarter turn clockwise makes it 16 wide and 32 high.
    m.layer->setTransform(AffineTransform{0, 1, -1, 0, 16, 0}, MediaTime::zero());
    // The turned picture covers columns 0 to 15 of the 24, which leaves columns 16 to 23 to the
    // background.
    m.videoComposition->setRenderSize(Size{24, 32});
    auto [reader, output] = makeVideoReader(m);
    ASSERT_TRUE(reader->startReading());
    const SampleBufferRef first = output->copyNextSampleBuffer();
    ASSERT_TRUE(first);
    // A reference into the sample buffer, valid because `first` is kept to the end of the test.
    const PixelBuffer &frame = *first->imageBuffer();
    ASSERT_EQ(frame.width(), 24);
    ASSERT_EQ(frame.height(), 32);
    // The transform maps stored (x, y) to (16 - y, x). The probe at (12, 4) therefore shows stored
    // (4, 4), (4, 4) shows (4, 12), and (12, 28) shows (28, 4); x = 20 lies beyond the picture.
    const struct {
        int x, y;
        int b, g, r;
        const char *what;
    } probes[] = {
        {12, 4, 255, 255, 255, "the marker, now at the top right of the picture"},
        {4, 4, 255, 0, 0, "blue picture at the top left"},
        {12, 28, 255, 0, 0, "blue picture at the bottom"},
        {20, 16, 0, 0, 255, "red background right of the picture"},
    };
    for (const auto &p : probes) {
        SCOPED_TRACE(p.what);
        const uint8_t *px = pixelAt(frame, p.x, p.y);
        EXPECT_NEAR(px[0], p.b, 40);
        EXPECT_NEAR(px[1], p.g, 40);
        EXPECT_NEAR(px[2], p.r, 40);
        EXPECT_EQ(px[3], 255);
    }
    // In the gap only the background shows.
    SampleBufferRef last;
    // Keeps the latest frame, since the null that ends the loop would otherwise be all that is
    // left. The final one is at 0.4 s, inside the gap.
    while (SampleBufferRef s = output->copyNextSampleBuffer())
        last = s;
    ASSERT_TRUE(last);
    // (8, 8) lies where the picture was in the first frame, so pure red here shows that the clip
    // is gone and not merely missed by the probe.
    const uint8_t *px = pixelAt(*last->imageBuffer(), 8, 8);
    EXPECT_EQ(px[2], 255);
    EXPECT_EQ(px[0], 0);
}

} // namespace compositionreadtest
