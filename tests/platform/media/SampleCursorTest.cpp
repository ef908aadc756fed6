/*
 * Checks a table of samples and the cursor that walks it, in decode order and in presentation
 * order. Table indices follow decode order, and presentation positions are mapped onto them. A
 * small hand-built table with reordered pictures fixes the exact results of lookups and steps; the
 * last test gets its cursors from asset tracks and repeats the checks on a file whose frame
 * durations vary.
 */
#include <gtest/gtest.h>

#include "support/MediaFixtures.h"

#include "platform/media/Asset.h"
#include "platform/media/AssetTrack.h"
#include "platform/media/SampleCursor.h"
#include "platform/media/SampleTable.h"

// Named after the file: unity builds compile it together with its neighbours.
namespace samplecursortest {

namespace {

// With the default timescale a value is a frame number at 30 per second, so T(3) is 0.1 s.
MediaTime T(int64_t v, int32_t s = 30) { return MediaTime::make(v, s); }

// Decode order of a stream with reordering: I0 P3 B1 B2 P6 B4 B5 (presentation times in
// frames), durations unknown except the first.
std::shared_ptr<const SampleTable> reorderedTable()
{
    // The array index is the decode position and the value is the frame shown: frame 1 sits at
    // decode index 2.
    const int64_t pts[] = {0, 3, 1, 2, 6, 4, 5};
    std::vector<SampleTable::Sample> samples;
    for (size_t i = 0; i < std::size(pts); ++i) {
        SampleTable::Sample s;
        s.presentationTimeStamp = T(pts[i]);
        // Starting one frame below zero keeps every decode time at or before its presentation
        // time: frame 1, at index 2, is decoded at 1 and shown at 1.
        s.decodeTimeStamp = T(int64_t(i) - 1);
        s.duration = i == 0 ? T(1) : MediaTime::invalid();
        s.size = 100;
        s.sync = i == 0;
        samples.push_back(s);
    }
    return SampleTable::fromSamples(samples);
}

TEST(SampleTable, PresentationOrderAndLookup)
{
    const auto table = reorderedTable();
    ASSERT_EQ(table->count(), 7u);
    for (size_t p = 0; p < table->count(); ++p)
        EXPECT_EQ(table->sample(table->decodeIndexAtPresentationPosition(p)).presentationTimeStamp, T(int64_t(p)));
    // Missing durations are the distance to the next shown sample; the last copies its neighbour.
    for (size_t i = 0; i < table->count(); ++i)
        EXPECT_EQ(table->sample(i).duration, T(1)) << i;
    EXPECT_EQ(table->minimumFrameDuration(), T(1));
    EXPECT_EQ(table->totalBytes(), 700);

    struct Case { MediaTime t; size_t position; };
    // A time maps to the last sample starting at or before it, held to both ends: 3/60 s is frame
    // 1.5 and gives position 1, while T(100) gives 6.
    const Case cases[] = {
        {MediaTime::negativeInfinity(), 0}, {T(-5), 0}, {T(0), 0}, {MediaTime::make(3, 60), 1},
        {T(6), 6}, {T(100), 6}, {MediaTime::positiveInfinity(), 6},
    };
    for (const auto &c : cases)
        EXPECT_EQ(table->presentationPositionForTime(c.t), c.position) << c.t.seconds();
}

TEST(SampleCursor, StepsStopAtTheEndsAndReportTheDistance)
{
    const auto table = reorderedTable();
    SampleCursor cursor(nullptr, table, 0);
    struct Step { int64_t by; int64_t moved; int64_t ptsAfter; };
    // The rows share one cursor, so each starts where the previous one stopped: from frame 2 a
    // step of 100 moves only 4, to frame 6. The 64-bit extremes must be clamped too, without
    // overflowing when added to a position or negated.
    const Step steps[] = {
        {1, 1, 1}, {2, 2, 3}, {-1, -1, 2}, {100, 4, 6}, {1, 0, 6}, {-100, -6, 0}, {-1, 0, 0}, {0, 0, 0},
        {std::numeric_limits<int64_t>::max(), 6, 6}, {std::numeric_limits<int64_t>::min(), -6, 0},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.by);
        EXPECT_EQ(cursor.stepInPresentationOrderByCount(s.by), s.moved);
        EXPECT_EQ(cursor.presentationTimeStamp(), T(s.ptsAfter));
    }
    // Decode order walks the stored order.
    EXPECT_EQ(cursor.stepInDecodeOrderByCount(1), 1);
    EXPECT_EQ(cursor.presentationTimeStamp(), T(3));
    EXPECT_EQ(cursor.decodeTimeStamp(), T(0));
    EXPECT_FALSE(cursor.currentSampleIsSync());
    EXPECT_EQ(cursor.currentSampleDuration(), T(1));

    SampleCursorRef other = cursor.copy();
    other->stepInDecodeOrderByCount(2);
    // The cursor is at decode index 1 and the copy at 3; -1 means the cursor comes earlier.
    EXPECT_EQ(cursor.comparePositionInDecodeOrder(*other), -1);
    EXPECT_EQ(cursor.presentationTimeStamp(), T(3)); // the copy moved alone

    // With no sample to stand on, a step reports 0 and the time is invalid.
    SampleCursor empty(nullptr, SampleTable::fromSamples({}), 0);
    EXPECT_EQ(empty.stepInPresentationOrderByCount(3), 0);
    EXPECT_FALSE(empty.presentationTimeStamp().isValid());
}

TEST(SampleCursor, OnAVariableRateFile)
{
    AssetRef asset = Asset::assetWithURL(QUrl::fromLocalFile(MediaFixtures::vfr()));
    ASSERT_TRUE(asset);
    const auto video = asset->tracksWithMediaType(MediaTypeVideo);
    ASSERT_EQ(video.size(), 1u);
    const AssetTrackRef track = video.front();
    ASSERT_TRUE(track->canProvideSampleCursors());

    SampleCursorRef cursor = track->makeSampleCursorAtFirstSampleInDecodeOrder();
    ASSERT_TRUE(cursor);
    EXPECT_EQ(cursor->presentationTimeStamp(), MediaTime::zero());
    EXPECT_EQ(cursor->currentSampleDuration(), MediaTime::make(1, 30));
    EXPECT_TRUE(cursor->currentSampleIsSync());
    EXPECT_EQ(cursor->stepInPresentationOrderByCount(10), 10);
    EXPECT_EQ(cursor->presentationTimeStamp(), MediaTime::make(1, 3));
    EXPECT_EQ(cursor->currentSampleDuration(), MediaTime::make(1, 10));
    // From position 10 there are 19 samples left; at 1/10 s each they lead from 10/30 to 67/30,
    // the last start expected below.
    EXPECT_EQ(cursor->stepInPresentationOrderByCount(100), 19);

    struct Case { MediaTime at; MediaTime shows; };
    // The frame starting at 1/3 s lasts until 13/30 s, so 4/10 s still falls inside it.
    const Case cases[] = {
        {MediaTime::make(-1, 1), MediaTime::zero()},               // before the first: the first
        {MediaTime::make(1, 60), MediaTime::zero()},               // inside the first frame
        {MediaTime::make(1, 30), MediaTime::make(1, 30)},          // on a sample
        {MediaTime::make(4, 10), MediaTime::make(1, 3)},           // inside a long frame
        {MediaTime::make(100, 1), MediaTime::make(67, 30)},          // after the end: the last
        {MediaTime::positiveInfinity(), MediaTime::make(67, 30)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.at.seconds());
        SampleCursorRef at = track->makeSampleCursorWithPresentationTimeStamp(c.at);
        ASSERT_TRUE(at);
        EXPECT_EQ(at->presentationTimeStamp(), c.shows);
    }
    // An invalid time has no place in the order and gives no cursor, whereas positive infinity is
    // held to the last sample.
    EXPECT_FALSE(track->makeSampleCursorWithPresentationTimeStamp(MediaTime::invalid()));
    // Last decoded need not mean last shown: in the reordered table above, frame 5 is decoded last
    // but frame 6 is shown last.
    EXPECT_EQ(track->makeSampleCursorAtLastSampleInDecodeOrder()->presentationTimeStamp(), MediaTime::make(67, 30));

    // Audio tracks give cursors too; failed assets give none.
    AssetRef movie = Asset::assetWithURL(QUrl::fromLocalFile(MediaFixtures::h264Aac1080p30()));
    ASSERT_TRUE(movie);
    const auto audio = movie->tracksWithMediaType(MediaTypeAudio);
    ASSERT_EQ(audio.size(), 1u);
    EXPECT_TRUE(audio.front()->canProvideSampleCursors());
}

} // namespace

} // namespace samplecursortest
