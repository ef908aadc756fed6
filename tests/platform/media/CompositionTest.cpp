/*
 * Checks how a mutable composition track rearranges its segments under insert, remove and scale
 * edits. The edits run on file tracks made from bare facts, and the resulting segment list is
 * rendered as short text and compared with an expected string. A parameterized table covers
 * single-track edits. Separate tests cover refused inserts, inserts from other compositions, the
 * independence of copies, and track identifiers with the facts a track reports. Times are built
 * from seconds by small helpers, so expected strings read as plain numbers of seconds.
 */
#include "platform/media/AssetTrack.h"
#include "platform/media/Composition.h"
#include "platform/media/MutableComposition.h"
#include "platform/media/MutableCompositionTrack.h"

#include <gtest/gtest.h>

#include <functional>

// Named after the file: unity builds compile it together with its neighbours.
namespace compositiontest {

// At 600 units per second, whole seconds are exact: s(5) is 3000 units.
MediaTime s(double seconds)
{
    return MediaTime::makeWithSeconds(seconds, 600);
}

// The second argument is a length, not an end: r(8, 4) covers 8 to 12 seconds.
TimeRange r(double start, double duration)
{
    return TimeRange::make(s(start), s(duration));
}

// A file track described by its facts alone; composition edits never open the file.
AssetTrackRef fileTrack(const MediaType &type, PersistentTrackID id, double seconds, int32_t timeScale)
{
    AssetTrack::Facts facts;
    facts.trackID = id;
    facts.mediaType = type;
    // The media starts at zero, so the source seconds in an expected string are also seconds into
    // the file.
    facts.timeRange = TimeRange::make(MediaTime::zero(), MediaTime::makeWithSeconds(seconds, timeScale));
    facts.naturalTimeScale = timeScale;
    // Only video gets a size and a frame rate; other types keep the defaults of Facts.
    // TrackIdentifiersAndFacts reads these values back through a composition track.
    if (type == MediaTypeVideo) {
        facts.naturalSize = Size{1920, 1080};
        facts.nominalFrameRate = 30;
    }
    return AssetTrack::create(nullptr, QUrl::fromLocalFile(QStringLiteral("/clips/a.mov")), id - 1, facts);
}

// Ten significant digits in 'g' form drop trailing zeros, so five seconds prints as "5" and the
// expected strings can be written by hand. Only the seconds are printed, so two times with
// different time scales but the same value look equal.
QString describe(const MediaTime &t)
{
    return QString::number(t.seconds(), 'g', 10);
}

// "S[src)@[target)" for a source piece, "E@[target)" for a gap.
QString describe(const std::vector<CompositionTrackSegment> &segments)
{
    QStringList parts;
    for (const CompositionTrackSegment &segment : segments) {
        const TimeMapping &m = segment.timeMapping();
        const QString target = QStringLiteral("@[%1,%2)").arg(describe(m.target.start), describe(m.target.end()));
        if (segment.isEmpty())
            parts << QStringLiteral("E") + target;
        else
            parts << QStringLiteral("S[%1,%2)").arg(describe(m.source.start), describe(m.source.end())) + target;
    }
    // Pieces keep the track's order with one space between them, and a track without segments
    // gives an empty string. Expected strings must match this spacing exactly.
    return parts.join(QLatin1Char(' '));
}

struct EditCase
{
    const char *name;
    // The result of each edit call is dropped in the table, so an insert that is refused shows up
    // only as wrong segments.
    std::function<void(MutableCompositionTrack &, const AssetTrackRef &)> edit;
    const char *segments;
};

class CompositionEdits : public ::testing::TestWithParam<EditCase>
{
};

TEST_P(CompositionEdits, SegmentsFollowTheEdit)
{
    // Every case starts from an empty video track and a ten second source, so cases don't depend
    // on each other.
    const AssetTrackRef source = fileTrack(MediaTypeVideo, 1, 10, 600);
    MutableCompositionRef composition = MutableComposition::composition();
    MutableCompositionTrackRef track = composition->addMutableTrackWithMediaType(MediaTypeVideo);
    GetParam().edit(*track, source);
    EXPECT_EQ(describe(track->segments()), QString::fromLatin1(GetParam().segments));
}

INSTANTIATE_TEST_SUITE_P(
    Table, CompositionEdits,
    ::testing::Values(
        EditCase{"Whole", [](auto &t, auto &src) { t.insertTimeRange(r(0, 10), src, s(0)); }, "S[0,10)@[0,10)"},
        EditCase{"GapPastTheEnd",
                 [](auto &t, auto &src) {
                     t.insertTimeRange(r(0, 2), src, s(0));
                     // The track ends at 2 when this piece is placed at 5, so the three seconds
                     // between are filled with a gap.
                     t.insertTimeRange(r(2, 2), src, s(5));
                 },
                 "S[0,2)@[0,2) E@[2,5) S[2,4)@[5,7)"},
        EditCase{"InsertShiftsLaterContent",
                 [](auto &t, auto &src) {
                     t.insertTimeRange(r(0, 4), src, s(0));
                     // Landing at 1 splits the four second piece: its first second stays, and the
                     // remaining source 1 to 4 moves two seconds later, to 3 to 6.
                     t.insertTimeRange(r(6, 2), src, s(1));
                 },
                 "S[0,1)@[0,1) S[6,8)@[1,3) S[1,4)@[3,6)"},
        EditCase{"RangePastTheSourceLeavesAGap", [](auto &t, auto &src) { t.insertTimeRange(r(8, 4), src, s(0)); },
                 "S[8,10)@[0,2) E@[2,4)"},
        EditCase{"InsertEmpty",
                 [](auto &t, auto &src) {
                     t.insertTimeRange(r(0, 4), src, s(0));
                     t.insertEmptyTimeRange(r(1, 2));
                 },
                 "S[0,1)@[0,1) E@[1,3) S[1,4)@[3,6)"},
        EditCase{"InsertEmptyNextToAGapJoinsIt",
                 [](auto &t, auto &src) {
                     t.insertTimeRange(r(0, 1), src, s(2));
                     // The first insert has left a gap from 0 to 2. One second added inside it
                     // makes a single gap of three seconds, not three pieces, and pushes the media
                     // from 2 to 3.
                     t.insertEmptyTimeRange(r(1, 1));
                 },
                 "E@[0,3) S[0,1)@[3,4)"},
        EditCase{"GapAppendedAfterAGapJoinsIt",
                 [](auto &t, auto &src) {
                     // Source 8 to 12 runs two seconds past the media, leaving a gap at 2 to 4 for
                     // the next edit to extend.
                     t.insertTimeRange(r(8, 4), src, s(0));
                     t.insertEmptyTimeRange(r(4, 2));
                 },
                 "S[8,10)@[0,2) E@[2,6)"},
        EditCase{"InsertPastAGapAtTheEndWidensIt",
                 [](auto &t, auto &src) {
                     t.insertEmptyTimeRange(r(0, 1));
                     t.insertTimeRange(r(0, 1), src, s(3));
                     // This lands exactly at the end, so no gap is added. The two media pieces
                     // stay separate segments even though their source ranges are contiguous; only
                     // gaps are expected to join here.
                     t.insertTimeRange(r(1, 1), src, s(4));
                 },
                 "E@[0,3) S[0,1)@[3,4) S[1,2)@[4,5)"},
        EditCase{"RemoveClosesTheGap",
                 [](auto &t, auto &src) {
                     t.insertTimeRange(r(0, 4), src, s(0));
                     t.removeTimeRange(r(1, 2));
                 },
                 "S[0,1)@[0,1) S[3,4)@[1,2)"},
        EditCase{"RemovePastTheEnd",
                 [](auto &t, auto &src) {
                     t.insertTimeRange(r(0, 4), src, s(0));
                     // The range 3 to 8 reaches past the end at 4, so only the last second goes.
                     t.removeTimeRange(r(3, 5));
                 },
                 "S[0,3)@[0,3)"},
        EditCase{"ScaleTenSecondsToFive",
                 [](auto &t, auto &src) {
                     t.insertTimeRange(r(0, 10), src, s(0));
                     // Scaling changes the target alone: ten source seconds now fill five, two
                     // source seconds for each track second.
                     t.scaleTimeRange(r(0, 10), s(5));
                 },
                 "S[0,10)@[0,5)"},
        EditCase{"ScaleInsideMovesWhatFollows",
                 [](auto &t, auto &src) {
                     t.insertTimeRange(r(0, 4), src, s(0));
                     // The piece is cut at 1 and 3, the middle stretches from two seconds to four,
                     // and the tail moves from 3 to 5.
                     t.scaleTimeRange(r(1, 2), s(4));
                 },
                 "S[0,1)@[0,1) S[1,3)@[1,5) S[3,4)@[5,6)"},
        EditCase{"RemoveInsideAScaledSegmentCutsItsSourceInProportion",
                 [](auto &t, auto &src) {
                     t.insertTimeRange(r(0, 10), src, s(0));
                     t.scaleTimeRange(r(0, 10), s(5));
                     // At two source seconds per track second, removing one track second drops two
                     // of source. The remaining source 2 to 10 fills four seconds, so the rate is
                     // kept.
                     t.removeTimeRange(r(0, 1));
                 },
                 "S[2,10)@[0,4)"},
        EditCase{"ScaledGap",
                 [](auto &t, auto &) {
                     t.insertEmptyTimeRange(r(0, 3));
                     t.scaleTimeRange(r(0, 3), s(6));
                 },
                 "E@[0,6)"}),
    [](const ::testing::TestParamInfo<EditCase> &info) { return std::string(info.param.name); });

TEST(Composition, RefusedInsertsReportAnErrorAndChangeNothing)
{
    const AssetTrackRef video = fileTrack(MediaTypeVideo, 1, 10, 600);
    const AssetTrackRef audio = fileTrack(MediaTypeAudio, 2, 10, 44100);
    MutableCompositionRef composition = MutableComposition::composition();
    MutableCompositionTrackRef track = composition->addMutableTrackWithMediaType(MediaTypeVideo);
    // The track needs content first, so that a refused insert which still altered it would be
    // noticed.
    ASSERT_TRUE(track->insertTimeRange(r(0, 2), video, s(0)));
    const QString before = describe(track->segments());

    struct Bad
    {
        const char *name;
        TimeRange range;
        AssetTrackRef source;
        MediaTime at;
    };
    // Each entry spoils one argument of an insert that would otherwise be accepted. A range wholly
    // past the source is refused, whereas one that overlaps its end is accepted and padded with a
    // gap, as in the table above.
    const Bad cases[] = {
        {"empty range", r(1, 0), video, s(0)},
        {"negative range", TimeRange::make(s(3), s(-1)), video, s(0)},
        {"invalid range", TimeRange::invalid(), video, s(0)},
        {"invalid time", r(0, 1), video, MediaTime::invalid()},
        {"negative time", r(0, 1), video, s(-1)},
        {"no source", r(0, 1), nullptr, s(0)},
        {"other media type", r(0, 1), audio, s(0)},
        {"wholly outside the source", r(12, 2), video, s(0)},
    };
    for (const Bad &bad : cases) {
        // A fresh string for each case keeps an earlier message from satisfying the check below.
        QString error;
        EXPECT_FALSE(track->insertTimeRange(bad.range, bad.source, bad.at, &error)) << bad.name;
        EXPECT_FALSE(error.isEmpty()) << bad.name;
        EXPECT_EQ(describe(track->segments()), before) << bad.name;
    }
}

TEST(Composition, NestedInsertCopiesSegmentsWithTheirScaling)
{
    const AssetTrackRef video = fileTrack(MediaTypeVideo, 1, 10, 600);
    MutableCompositionRef inner = MutableComposition::composition();
    MutableCompositionTrackRef innerTrack = inner->addMutableTrackWithMediaType(MediaTypeVideo);
    innerTrack->insertTimeRange(r(0, 10), video, s(0));
    innerTrack->scaleTimeRange(r(0, 10), s(5));

    MutableCompositionRef outer = MutableComposition::composition();
    MutableCompositionTrackRef outerTrack = outer->addMutableTrackWithMediaType(MediaTypeVideo);
    // The range is in the inner track's time. That track plays at double rate, so its seconds 1 to
    // 3 stand for file seconds 2 to 6, still shown in two seconds.
    ASSERT_TRUE(outerTrack->insertTimeRange(r(1, 2), innerTrack, s(0)));
    EXPECT_EQ(describe(outerTrack->segments()), QStringLiteral("S[2,6)@[0,2)"));
    // The pieces point at the file track itself, not at the inner composition.
    EXPECT_EQ(outerTrack->segments().front().sourceTrack(), video);

    // A track may insert from itself.
    ASSERT_TRUE(innerTrack->insertTimeRange(r(0, 5), innerTrack, s(5)));
    // The inserted copy holds the track's content from before the call, so the length doubles from
    // five seconds to ten.
    EXPECT_EQ(describe(innerTrack->segments()), QStringLiteral("S[0,10)@[0,5) S[0,10)@[5,10)"));

    // Composition-wide: every track of the asset lands in a track of its type; tracks that
    // receive nothing move alike.
    const AssetTrackRef audio = fileTrack(MediaTypeAudio, 2, 10, 44100);
    MutableCompositionRef both = MutableComposition::composition();
    both->addMutableTrackWithMediaType(MediaTypeVideo)->insertTimeRange(r(0, 4), video, s(0));
    both->addMutableTrackWithMediaType(MediaTypeAudio)->insertTimeRange(r(0, 4), audio, s(0));
    MutableCompositionTrackRef extra = both->addMutableTrackWithMediaType(MediaTypeVideo);
    extra->insertTimeRange(r(0, 4), video, s(0));

    MutableCompositionRef target = MutableComposition::composition();
    target->addMutableTrackWithMediaType(MediaTypeVideo)->insertTimeRange(r(0, 3), video, s(0));
    // The first video track of the source goes into the existing video track, splitting it at 1.
    // There is no audio track yet, and the second video track needs one of its own, so two tracks
    // are created.
    ASSERT_TRUE(target->insertTimeRange(r(1, 2), both, s(1)));
    ASSERT_EQ(target->tracks().size(), 3u);
    EXPECT_EQ(describe(target->mutableTracks()[0]->segments()), QStringLiteral("S[0,1)@[0,1) S[1,3)@[1,3) S[1,3)@[3,5)"));
    // A newly created track starts with a gap up to the insert time, which keeps it in step with
    // the others.
    EXPECT_EQ(describe(target->mutableTracks()[1]->segments()), QStringLiteral("E@[0,1) S[1,3)@[1,3)"));
    EXPECT_EQ(target->mutableTracks()[1]->mediaType(), MediaTypeAudio);
    EXPECT_EQ(describe(target->mutableTracks()[2]->segments()), QStringLiteral("E@[0,1) S[1,3)@[1,3)"));
    // The longest track sets the duration: three seconds plus the two inserted, while the new
    // tracks end at 3.
    EXPECT_EQ(target->duration(), s(5));
}

TEST(Composition, CopiesAreIndependentValues)
{
    const AssetTrackRef video = fileTrack(MediaTypeVideo, 1, 10, 600);
    MutableCompositionRef original = MutableComposition::composition();
    MutableCompositionTrackRef track = original->addMutableTrackWithMediaType(MediaTypeVideo);
    track->insertTimeRange(r(0, 4), video, s(0));
    track->setPreferredTransform(AffineTransform::makeScale(2, 2));

    // Both copies must be taken before the edits below, which then change the original and the
    // editable copy in different ways.
    const CompositionRef snapshot = original->copy();
    const MutableCompositionRef editable = original->mutableCopy();
    track->removeTimeRange(r(0, 1));
    track->setPreferredTransform(AffineTransform::identity());
    // Finding the copy's track by the original's identifier relies on mutableCopy() keeping track
    // identifiers.
    editable->trackWithTrackID(track->trackID())->insertEmptyTimeRange(r(0, 1));

    ASSERT_EQ(snapshot->tracks().size(), 1u);
    const auto snapshotTrack = std::dynamic_pointer_cast<CompositionTrack>(snapshot->tracks().front());
    ASSERT_TRUE(snapshotTrack);
    // The snapshot's tracks must not be castable to the mutable type, or a holder could edit them.
    EXPECT_FALSE(std::dynamic_pointer_cast<MutableCompositionTrack>(snapshot->tracks().front()));
    EXPECT_EQ(describe(snapshotTrack->segments()), QStringLiteral("S[0,4)@[0,4)"));
    EXPECT_EQ(snapshotTrack->preferredTransform(), AffineTransform::makeScale(2, 2));
    // A copied track belongs to the copy, not to the composition it came from.
    EXPECT_EQ(snapshotTrack->asset(), snapshot);
    EXPECT_EQ(describe(editable->trackWithTrackID(track->trackID())->segments()), QStringLiteral("E@[0,1) S[0,4)@[1,5)"));
    EXPECT_EQ(describe(track->segments()), QStringLiteral("S[1,4)@[0,3)"));
    EXPECT_EQ(snapshot->duration(), s(4));
    EXPECT_EQ(original->duration(), s(3));
}

TEST(Composition, TrackIdentifiersAndFacts)
{
    MutableCompositionRef composition = MutableComposition::composition();
    auto first = composition->addMutableTrackWithMediaType(MediaTypeVideo);
    auto second = composition->addMutableTrackWithMediaType(MediaTypeAudio);
    auto preferred = composition->addMutableTrackWithMediaType(MediaTypeAudio, 7);
    // Since 7 is in use, the request falls back to a new identifier, 8, instead of failing.
    auto taken = composition->addMutableTrackWithMediaType(MediaTypeAudio, 7);
    EXPECT_EQ(first->trackID(), 1);
    EXPECT_EQ(second->trackID(), 2);
    EXPECT_EQ(preferred->trackID(), 7);
    EXPECT_EQ(taken->trackID(), 8);
    composition->removeTrack(taken);
    EXPECT_FALSE(composition->trackWithTrackID(8));
    EXPECT_EQ(composition->addMutableTrackWithMediaType(MediaTypeAudio, 8)->trackID(), 9); // never reused
    // The second, the preferred and the newest track count; the removed one does not.
    EXPECT_EQ(composition->tracksWithMediaType(MediaTypeAudio).size(), 3u);

    // An empty track: time scale 600, no time range, no length for the composition.
    EXPECT_EQ(first->naturalTimeScale(), 600);
    EXPECT_FALSE(first->timeRange().isValid());
    EXPECT_EQ(composition->duration(), MediaTime::zero());

    // The source's 90000 differs from the empty track's 600, so the next check shows that the
    // scale comes from the inserted media.
    first->insertTimeRange(r(0, 2), fileTrack(MediaTypeVideo, 1, 10, 90000), s(0));
    EXPECT_EQ(first->naturalTimeScale(), 90000);
    EXPECT_EQ(first->nominalFrameRate(), 30.0f);
    EXPECT_EQ(first->naturalSize(), (Size{1920, 1080}));
    EXPECT_EQ(first->timeRange(), r(0, 2));
    // A scale set explicitly takes precedence over the one from the media, and the duration stays
    // two seconds.
    first->setNaturalTimeScale(1000);
    EXPECT_EQ(first->naturalTimeScale(), 1000);
    EXPECT_EQ(composition->duration(), s(2));
}

} // namespace compositiontest
