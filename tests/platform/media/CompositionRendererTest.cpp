#include "support/MediaFixtures.h"

#include "platform/media/AssetTrack.h"
#include "platform/media/CompositionRenderer.h"
#include "platform/media/CompositionTrack.h"
#include "platform/media/MutableComposition.h"
#include "platform/media/MutableVideoComposition.h"
#include "platform/media/SampleTable.h"

#include <gtest/gtest.h>

#include <QUrl>

#include <algorithm>
#include <cmath>

// Named after the file: unity builds compile it together with its neighbours.
namespace compositionrenderertest {

namespace {

// One step of a composition made for a case: a span of a file appended at the end, or a gap.
struct Piece
{
    QString file;         // empty: a gap
    MediaTime start;      // in the file
    MediaTime duration;
    MediaTime playedIn{}; // how long it plays in the composition (invalid: its own duration)
};

MediaTime at(int64_t value, int32_t scale)
{
    return MediaTime::make(value, scale);
}

// The frame times as the player lists them, worked out in seconds from the track's spans and
// each file's presentation times: the picture on screen when a span starts plays from its
// start, a time is listed once, and the frame duration steps through gaps and past the end.
std::vector<double> expectedTimes(const CompositionTrack &track, double frame, double from, double to)
{
    std::vector<double> times;
    auto push = [&](double t) {
        if (t >= from - 1e-12 && t < to - 1e-12 && (times.empty() || t > times.back() + 1e-12))
            times.push_back(t);
    };
    auto steps = [&](double a, double b) {
        for (int64_t k = std::max<int64_t>(0, int64_t(std::ceil(a / frame - 1e-9))); k * frame < b - 1e-12; ++k)
            if (k * frame >= a - 1e-12)
                push(k * frame);
    };
    double covered = 0;
    for (const CompositionTrackSegment &s : track.segments()) {
        const double ts = s.timeMapping().target.start.seconds(), te = s.timeMapping().target.end().seconds();
        covered = te;
        if (s.isEmpty()) {
            steps(std::max(ts, from), std::min(te, to));
            continue;
        }
        const double ss = s.timeMapping().source.start.seconds(), se = s.timeMapping().source.end().seconds();
        const double ratio = (te - ts) / (se - ss);
        const auto table = s.sourceTrack()->sampleTable();
        std::vector<double> pts;
        for (size_t i = 0; i < table->count(); ++i)
            pts.push_back(table->sample(i).presentationTimeStamp.seconds());
        std::sort(pts.begin(), pts.end());
        size_t first = 0;
        while (first + 1 < pts.size() && pts[first + 1] <= ss)
            ++first;
        for (size_t p = first; p < pts.size() && pts[p] < se; ++p)
            push(p == 0 && pts[p] > ss ? ts : std::max(ts, (pts[p] - ss) * ratio + ts));
    }
    if (covered < to)
        steps(std::max(covered, from), to);
    return times;
}

} // namespace

// The frame list of compositions of trimmed spans of files with varied frame durations and
// of B-pictures, at several frame rates and speeds, with gaps, spans of a single frame or
// less, spans starting at odd times (one at a timescale no sum of the sample times fits,
// which takes the general arithmetic) and render ranges that start and end inside spans.
// The list holds runs, not times: each frame's time, and the frame a time or a clock's
// seconds fall on, are checked against the list of every time written out.
TEST(CompositionRenderer, FrameTimesFollowSpansTrimsSpeedsAndGaps)
{
    const QString vfr = MediaFixtures::vfr();
    const QString bFrames = MediaFixtures::indexedFramesWithBFrames();
    const QString programStream = MediaFixtures::indexedFramesProgramStream();
    const QString at25 = MediaFixtures::colourPatternWithTone();
    const QString at30 = MediaFixtures::indexedFrames();
    struct Case
    {
        const char *name;
        std::vector<Piece> pieces;
        double from = 0, to = -1; // the render range; to < 0: everything
        double tolerance = 1e-9; // a scaled span's times are rounded to 1/600 s
        size_t maxRuns = 0;      // when above 0: spans of even frames make a run each
    };
    const std::vector<Case> cases = {
        {"a file of varied frame durations, whole", {{vfr, at(0, 1), at(7, 3)}}},
        {"trimmed inside frames, then B-pictures",
         {{vfr, at(1, 5), at(9, 10)}, {bFrames, at(3, 10), at(1, 2)}}},
        {"B-pictures, a gap, a late span",
         {{bFrames, at(0, 1), at(1, 3)}, {QString(), {}, at(1, 4)}, {vfr, at(1, 1), at(7, 10)}}},
        {"a gap at a timescale the samples' sums do not fit",
         {{vfr, at(0, 1), at(1, 2)}, {QString(), {}, at(1'000'003, 1'999'999'973)}, {bFrames, at(1, 7), at(1, 2)}}},
        {"a long gap of an odd length, the frame duration stepping through it",
         {{vfr, at(0, 1), at(1, 2)}, {QString(), {}, at(10, 7)}, {bFrames, at(0, 1), at(1, 5)}}},
        {"a render range starting in a gap",
         {{bFrames, at(0, 1), at(1, 3)}, {QString(), {}, at(1, 2)}, {vfr, at(0, 1), at(1, 1)}}, 0.4, 1.2},
        {"a program stream, its pictures starting after its sound, then a trimmed one",
         {{programStream, at(0, 1), at(2, 1)}, {programStream, at(1, 3), at(1, 2)}}},
        {"a render range inside spans",
         {{bFrames, at(1, 10), at(1, 1)}, {vfr, at(2, 5), at(1, 1)}}, 0.42, 1.61},
        {"25 and 30 fps in turns, single frames and a span shorter than a frame between them",
         {{at25, at(0, 1), at(1, 2)}, {at30, at(10, 30), at(1, 30)}, {at25, at(7, 25), at(1, 100)},
          {at30, at(1, 1), at(1, 3)}, {at25, at(3, 1), at(1, 25)}, {QString(), {}, at(1, 10)}, {at30, at(0, 1), at(1, 30)}},
         0, -1, 1e-9, 8},
        {"twice as fast, a gap, three times as slow, then at its own speed",
         {{at30, at(0, 1), at(1, 1), at(1, 2)}, {QString(), {}, at(1, 5)}, {at25, at(1, 1), at(1, 2), at(3, 2)},
          {vfr, at(0, 1), at(1, 2)}},
         0, -1, 1.0 / 1200 + 1e-9},
        {"a sped-up span of B-pictures inside a render range",
         {{bFrames, at(0, 1), at(3, 2), at(1, 1)}, {at25, at(0, 1), at(1, 1)}}, 0.3, 1.7, 1.0 / 1200 + 1e-9},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto composition = MutableComposition::composition();
        for (const Piece &piece : c.pieces) {
            const MediaTime end = composition->duration();
            if (piece.file.isEmpty()) {
                composition->insertEmptyTimeRange(TimeRange::make(end, piece.duration));
                continue;
            }
            const AssetRef file = Asset::assetWithURL(QUrl::fromLocalFile(piece.file));
            ASSERT_TRUE(file);
            ASSERT_TRUE(composition->insertTimeRange(TimeRange::make(piece.start, piece.duration), file, end));
            if (piece.playedIn.isValid())
                composition->scaleTimeRange(TimeRange::make(end, piece.duration), piece.playedIn);
        }
        const AssetRef asset = composition->copy();
        const auto video = asset->tracksWithMediaType(MediaTypeVideo);
        ASSERT_EQ(video.size(), 1u);
        auto videoComposition = MutableVideoComposition::videoCompositionWithPropertiesOfAsset(asset);
        videoComposition->setFrameDuration(at(1, 30));
        videoComposition->setSourceTrackIDForFrameTiming(video.front()->trackID());
        const double to = c.to < 0 ? asset->duration().seconds() : c.to;
        const TimeRange range = c.to < 0 ? TimeRange::invalid()
                                         : TimeRange::make(MediaTime::makeWithSeconds(c.from, 600),
                                                           MediaTime::makeWithSeconds(c.to - c.from, 600));
        const FrameTimeList list = CompositionRenderer::frameTimes(
            *asset, *videoComposition->copy(), CompositionRenderer::renderRange(*asset, range));
        const auto *track = dynamic_cast<const CompositionTrack *>(video.front().get());
        ASSERT_TRUE(track);
        const std::vector<double> expected = expectedTimes(*track, 1.0 / 30, c.from, to);
        ASSERT_EQ(list.size(), expected.size());
        std::vector<MediaTime> times;
        for (size_t i = 0; i < list.size(); ++i)
            times.push_back(list[i]);
        for (size_t i = 0; i < times.size(); ++i) {
            EXPECT_NEAR(times[i].seconds(), expected[i], c.tolerance) << "frame " << i;
            if (i > 0) {
                EXPECT_GT(times[i], times[i - 1]) << "frame " << i;
            }
        }
        // Held as runs: one per span of even frames, however many frames it holds.
        if (c.maxRuns > 0) {
            EXPECT_LE(list.runCount(), c.maxRuns);
        }
        // Searches by time and by seconds, at every frame, a tick either side, between
        // frames and beyond both ends.
        std::vector<MediaTime> probes{MediaTime::make(-1, 30), MediaTime::make(int64_t(to * 600) + 600, 600)};
        for (const MediaTime &t : times)
            for (int64_t d : {-1, 0, 1})
                probes.push_back(MediaTime::make(t.value + d, t.timescale));
        for (size_t i = 0; i + 1 < times.size(); ++i)
            probes.push_back(MediaTime::makeWithSeconds((times[i].seconds() + times[i + 1].seconds()) / 2, 90000));
        for (const MediaTime &t : probes) {
            const size_t first = size_t(std::lower_bound(times.begin(), times.end(), t) - times.begin());
            EXPECT_EQ(list.firstAtOrAfter(t), first) << "at " << t.value << "/" << t.timescale;
            const double seconds = t.seconds();
            const ptrdiff_t last = std::upper_bound(times.begin(), times.end(), seconds,
                                                    [](double s, const MediaTime &m) { return s < m.seconds(); })
                - times.begin() - 1;
            EXPECT_EQ(list.lastAtOrBeforeSeconds(seconds), last) << "at " << seconds << " s";
        }
    }
}

// The frame list reads a table's times from its even spacing when it has one: it must be
// found only where every time follows it, and then give each time exactly.
TEST(CompositionRenderer, EvenSampleTimesAreFoundOnlyWhereEveryTimeFollowsThem)
{
    const auto samples = [](std::vector<MediaTime> presentation) {
        std::vector<SampleTable::Sample> list;
        for (const MediaTime &t : presentation) {
            SampleTable::Sample s;
            s.presentationTimeStamp = t;
            s.decodeTimeStamp = t;
            list.push_back(s);
        }
        return list;
    };
    MediaTime rounded = at(1001, 30000);
    rounded.flags |= MediaTime::HasBeenRounded;
    struct Case
    {
        const char *name;
        std::vector<MediaTime> presentation; // in decode order
        bool even;
    };
    const std::vector<Case> cases = {
        {"evenly spaced, in order", {at(0, 30000), at(1001, 30000), at(2002, 30000), at(3003, 30000)}, true},
        {"B-pictures decoded out of order", {at(0, 90), at(9, 90), at(3, 90), at(6, 90), at(12, 90)}, true},
        {"starting late", {at(5, 25), at(6, 25), at(7, 25)}, true},
        {"one sample", {at(7, 600)}, true},
        {"a frame missing", {at(0, 30), at(1, 30), at(3, 30), at(4, 30)}, false},
        {"the same spacing in another timescale", {at(0, 30), at(1, 30), at(4, 60), at(6, 60)}, false},
        {"a rounded time", {at(0, 30000), rounded, at(2002, 30000)}, false},
        {"two samples at one time", {at(0, 30), at(1, 30), at(1, 30)}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::shared_ptr<const SampleTable> table = SampleTable::fromSamples(samples(c.presentation));
        ASSERT_EQ(table->evenTimes().has_value(), c.even);
        if (!c.even)
            continue;
        for (size_t p = 0; p < table->count(); ++p) {
            const MediaTime expected = table->sample(table->decodeIndexAtPresentationPosition(p)).presentationTimeStamp;
            const MediaTime worked = table->evenTimes()->at(p);
            EXPECT_EQ(worked.value, expected.value) << "position " << p;
            EXPECT_EQ(worked.timescale, expected.timescale) << "position " << p;
            EXPECT_EQ(worked.flags, expected.flags) << "position " << p;
        }
    }
}

} // namespace compositionrenderertest
