// Two generated clips joined by a one-second dissolve, read through the 8-bit compositor
// and played by a player: the same frames before, within and after the transition.
#include "render/GLVideoCompositor.h"

#include "platform/media/Asset.h"
#include "platform/media/AssetReader.h"
#include "platform/media/AssetReaderVideoCompositionOutput.h"
#include "platform/media/ManualPlayerClock.h"
#include "platform/media/MutableComposition.h"
#include "platform/media/MutableCompositionTrack.h"
#include "platform/media/MutableVideoComposition.h"
#include "platform/media/MutableVideoCompositionInstruction.h"
#include "platform/media/MutableVideoCompositionLayerInstruction.h"
#include "platform/media/PixelBufferAttributes.h"
#include "platform/media/Player.h"
#include "platform/media/PlayerItem.h"
#include "platform/media/PlayerItemVideoOutput.h"
#include "platform/media/WallClockAudioOutput.h"
#include "support/MediaFixtures.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QUrl>

#include <array>

// Named after the file: unity builds compile it together with its neighbours.
namespace compositorplaybacktest {

namespace {

// A timescale of 600 holds each tenth of a second as a whole number of units: 1.2 s is 720/600, so
// the times used here land exactly on the 10 fps frames.
MediaTime seconds(double s)
{
    return MediaTime::makeWithSeconds(s, 600);
}

// The second argument is a length, not an end: range(1, 1) covers 1–2 s and range(0, 3) covers 0–3
// s.
TimeRange range(double start, double duration)
{
    return TimeRange::make(seconds(start), seconds(duration));
}

// 32 × 16, 10 fps, 2 s of one colour, near-lossless.
AssetRef clip(const char *colour)
{
    // The colour alone names the file, and a file already there is reused as it is. After a change
    // to the ffmpeg arguments the old clips must be deleted or the name changed, or the new
    // settings have no effect.
    const QString path = QDir(MediaFixtures::directory()).filePath(QStringLiteral("compositor-%1.mp4").arg(colour));
    if (!QFile::exists(path)
        && !MediaFixtures::runFfmpeg({"-f", "lavfi", "-i", QStringLiteral("color=c=%1:size=32x16:rate=10:duration=2").arg(colour),
                                      "-c:v", "libx264", "-pix_fmt", "yuv444p", "-qp", "0", path}))
        return nullptr;
    return Asset::assetWithURL(QUrl::fromLocalFile(path));
}

// Takes the first video track in the asset's order, or null if it has none. The asset itself must
// not be null.
AssetTrackRef videoTrackOf(const AssetRef &asset)
{
    for (const AssetTrackRef &track : asset->tracks())
        if (track->mediaType() == MediaTypeVideo)
            return track;
    return nullptr;
}

// Red for 0–2 s, then blue; the blue clip's first second lies on the transition track over
// 1–2 s, as the composition build lays a transition out.
struct Dissolve
{
    // Stays null when a clip could not be generated; the test checks this before it uses anything
    // else.
    AssetRef asset;
    MutableVideoCompositionRef videoComposition;
    // Created with the struct and shared by pointer, so the reader's and the player's compositors
    // both get the one table published in makeDissolve.
    TransitionTableSlotRef slot = std::make_shared<TransitionTableSlot>();
};

Dissolve makeDissolve()
{
    Dissolve d;
    const AssetRef red = clip("red"), blue = clip("blue");
    if (!red || !blue)
        return d;
    auto composition = MutableComposition::composition();
    const MutableCompositionTrackRef main = composition->addMutableTrackWithMediaType(MediaTypeVideo);
    const MutableCompositionTrackRef transition = composition->addMutableTrackWithMediaType(MediaTypeVideo);
    // Blue is split over two tracks yet runs on without a jump: its first second plays at 1–2 s on
    // the transition track, its second one at 2–3 s here. Composition time 1.5 shows blue's 0.5,
    // and 2.5 its 1.5.
    main->insertTimeRange(range(0, 2), videoTrackOf(red), seconds(0));
    main->insertTimeRange(range(1, 1), videoTrackOf(blue), seconds(2));
    transition->insertTimeRange(range(0, 1), videoTrackOf(blue), seconds(1));
    d.asset = composition->copy();

    auto mainLayer = MutableVideoCompositionLayerInstruction::videoCompositionLayerInstructionWithAssetTrack(main->trackID());
    auto transitionLayer =
        MutableVideoCompositionLayerInstruction::videoCompositionLayerInstructionWithAssetTrack(transition->trackID());
    auto instruction = MutableVideoCompositionInstruction::videoCompositionInstruction();
    // One instruction spans all 3 s and names both layers, so it says nothing of when the dissolve
    // runs; that comes only from the table entry's time range below.
    instruction->setTimeRange(range(0, 3));
    instruction->setLayerInstructions({mainLayer, transitionLayer});
    d.videoComposition = MutableVideoComposition::videoComposition();
    d.videoComposition->setRenderSize(Size{32, 16});
    // Matches the clips' 10 fps, so each composed frame falls on a tenth of a second, which the
    // test uses as its key.
    d.videoComposition->setFrameDuration(MediaTime::make(1, 10));
    d.videoComposition->setInstructions({instruction});
    // The compositor is chosen by name, so its class has to be registered before this composition
    // is put to use.
    d.videoComposition->setCustomVideoCompositorClass(QStringLiteral("GLVideoCompositor8Bit"));

    auto tables = std::make_shared<TransitionTables>();
    TransitionTableEntry entry;
    entry.timeRange = range(1, 1);
    entry.type = 0;
    entry.frameTransition = TransitionTableEntry::BetweenClips;
    tables->entries.push_back(entry);
    // Published only once the entry is filled in; the table is not changed afterwards.
    d.slot->publish(tables);
    return d;
}

// ASSERT_TRUE needs a function returning void, and on failure it leaves this helper only. A null
// compositor fails the check as well, since the cast then gives null.
void handOver(const VideoCompositingRef &compositor, const Dissolve &d)
{
    auto *tables = dynamic_cast<GLVideoCompositorTables *>(compositor.get());
    ASSERT_TRUE(tables);
    tables->setTransitionTableSlot(d.slot);
}

std::array<int, 3> centreOf(const PixelBufferRef &picture)
{
    picture->lockBaseAddress(kCVPixelBufferLock_ReadOnly);
    // Row 8, column 16 of the 32 × 16 picture at 4 bytes a pixel. Rows are stepped by bytesPerRow,
    // which may exceed 32 * 4.
    const auto *p = static_cast<const uint8_t *>(picture->baseAddress()) + size_t(8) * picture->bytesPerRow() + 16 * 4;
    // Bytes lie in BGRA order, so they are turned round to RGB, and copied out before the unlock
    // ends access to the memory.
    const std::array<int, 3> rgb{p[2], p[1], p[0]};
    picture->unlockBaseAddress(kCVPixelBufferLock_ReadOnly);
    return rgb;
}

void expectColour(const std::array<int, 3> &got, const std::array<int, 3> &want, const std::string &what)
{
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(got[c], want[c], 4) << what << " channel " << c;
}

// Before, a fifth in, halfway and after: the share of the incoming clip in each frame.
struct Expected {
    double time;
    // Grows evenly over the dissolve's 1–2 s: at 1.2 it is (1.2 − 1) / 1 = 0.2.
    double incoming;
};
const Expected kExpected[] = {{0.5, 0}, {1.2, 0.2}, {1.5, 0.5}, {2.5, 1}};

} // namespace

TEST(CompositorPlayback, ReaderAndPlayerShowTheDissolveBetweenTwoClips)
{
    GLVideoCompositor::registerCompositorClasses();
    const Dissolve d = makeDissolve();
    ASSERT_TRUE(d.asset);

    // The reader: every frame of the composition.
    const AssetReaderRef reader = AssetReader::assetReaderWithAsset(d.asset);
    ASSERT_TRUE(reader);
    std::vector<AssetTrackRef> tracks;
    for (const AssetTrackRef &track : d.asset->tracks())
        if (track->mediaType() == MediaTypeVideo)
            tracks.push_back(track);
    auto output = AssetReaderVideoCompositionOutput::assetReaderVideoCompositionOutputWithVideoTracks(
        tracks, {{QString::fromLatin1(kCVPixelBufferPixelFormatTypeKey), qulonglong(kCVPixelFormatType_32BGRA)}});
    ASSERT_TRUE(output);
    // The order matters: the video composition names the compositor, so it is set before the
    // compositor is asked for, and the tables are handed over before reading starts to compose
    // frames.
    output->setVideoComposition(d.videoComposition->copy());
    handOver(output->customVideoCompositor(), d);
    reader->addOutput(output);
    ASSERT_TRUE(reader->startReading());
    // Rounding to a whole tenth gives exact keys where doubles might differ slightly: 1.2 s
    // becomes 12.
    std::map<int, std::array<int, 3>> read; // by tenth of a second
    while (SampleBufferRef sample = output->copyNextSampleBuffer())
        read[int(std::lround(sample->presentationTimeStamp().seconds() * 10))] = centreOf(sample->imageBuffer());
    // A null sample ends the loop, whether at the end or on an error; the status tells the two
    // apart.
    EXPECT_EQ(reader->status(), AssetReader::Status::Completed);
    // The clips' own colours as decoded (the generated files carry no colour tags, so red and
    // blue come back only nearly pure), then the dissolve between them.
    const std::array<int, 3> red = read[5], blue = read[25];
    // These bounds also catch swapped red and blue channels, and a missing frame, which operator[]
    // would have added as zeros.
    EXPECT_GT(red[0], 200);
    EXPECT_LT(red[2], 40);
    EXPECT_GT(blue[2], 200);
    EXPECT_LT(blue[0], 40);
    for (const Expected &e : kExpected) {
        const int tenth = int(std::lround(e.time * 10));
        // Checked before the lookup below, which would otherwise add a black entry for a missing
        // frame.
        ASSERT_TRUE(read.count(tenth)) << e.time;
        std::array<int, 3> mix;
        // With pure colours, a share of 0.2 would give {204, 0, 51}.
        for (int c = 0; c < 3; ++c)
            mix[size_t(c)] = int(std::lround(red[size_t(c)] * (1 - e.incoming) + blue[size_t(c)] * e.incoming));
        expectColour(read[tenth], mix, "read at " + std::to_string(e.time));
    }

    // The player: the same frames where it is sought to.
    const ManualPlayerClockRef clock = ManualPlayerClock::create(0.0);
    // Nothing here starts playback or advances the clock, so the seeks alone decide which frame is
    // shown.
    Player player(std::make_unique<WallClockAudioOutput>(clock));
    const PlayerItemRef item = PlayerItem::playerItemWithAsset(d.asset);
    item->setVideoComposition(d.videoComposition->copy());
    // The item is asked for its own compositor, so the tables are handed over again, before the
    // item goes to the player.
    handOver(item->customVideoCompositor(), d);
    const PlayerItemVideoOutputRef videoOutput = PlayerItemVideoOutput::outputWithPixelBufferAttributes(
        {{QString::fromLatin1(kCVPixelBufferPixelFormatTypeKey), uint(kCVPixelFormatType_32BGRA)}});
    item->addOutput(videoOutput);
    player.replaceCurrentItemWithPlayerItem(item);
    // Waits for any status but unknown, so a failed item ends the wait at once and is reported by
    // the next check.
    ASSERT_TRUE(testenv::waitUntil([&] { return item->status() != PlayerItem::StatusUnknown; }, 20000));
    ASSERT_EQ(item->status(), PlayerItem::StatusReadyToPlay);
    for (const Expected &e : kExpected) {
        player.seekToTime(seconds(e.time));
        PixelBufferRef picture;
        // Polls because the frame for a new time may not be ready right after the seek; the last
        // picture fetched is kept for the comparison.
        ASSERT_TRUE(testenv::waitUntil([&] {
            picture = videoOutput->copyPixelBufferForItemTime(player.currentTime(), nullptr);
            return bool(picture);
        }, 10000)) << e.time;
        // Compared with the reader's frame rather than the computed mix, so both paths must agree
        // to within 4 levels a channel.
        expectColour(centreOf(picture), read[int(std::lround(e.time * 10))], "shown at " + std::to_string(e.time));
    }
}

} // namespace compositorplaybacktest
