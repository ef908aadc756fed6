// The thumbnail table of the composition: what each clip gives the frames strip, the
// timeline's duration from the clips, the conversions between strip positions and times,
// and the passes (the first one sizing the timeline, refreshes that only lengthen it, and
// overlapping passes that never list a clip twice).

#include <gtest/gtest.h>

#include "TimelineFixture.h"
#include "composition/ClipThumbnails.h"
#include "platform/media/Asset.h"
#include "support/TestEnvironment.h"
#include "timeline/TimelineThumbnails.h"

namespace timelinethumbnailstest {

QImage colour(int shade)
{
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(QColor(shade, shade, shade));
    return picture;
}

// A clip with thumbnails of shades 0, 1, … at the given source seconds.
VideoImageRef clipWithThumbnails(const QList<double> &seconds, double start, double length, double speed = 1,
                                 double source = 10)
{
    auto clip = std::make_shared<VideoImage>();
    QList<QImage> pictures;
    clip->videoTimes = std::make_shared<QList<MediaTime>>();
    for (qsizetype i = 0; i < seconds.size(); ++i) {
        pictures.append(colour(int(i)));
        clip->videoTimes->append(MediaTime::makeWithSeconds(seconds.at(i), 600));
    }
    clip->videoFrames = ClipFrameList::withPictures(pictures);
    clip->reversedVideoFrames = clip->videoFrames->reversed();
    clip->currentStart = start;
    clip->currentDuration = length;
    clip->scaleFactor = speed;
    clip->timeScale = 600;
    clip->duration = source;
    clip->startTime = start;
    clip->endTime = start + length;
    return clip;
}

QList<int> shades(const QList<ClipPicture> &images)
{
    QList<int> s;
    for (const ClipPicture &image : images)
        s << qRed(image.image().pixel(0, 0));
    return s;
}

QList<double> seconds(const QList<MediaTime> &times)
{
    QList<double> s;
    for (const MediaTime &time : times)
        s << time.seconds();
    return s;
}

QList<qlonglong> groups(const TimelineThumbnails::Table &table)
{
    QList<qlonglong> g;
    for (const QVariant &count : table.groupsArray)
        g << count.toLongLong();
    return g;
}

} // namespace timelinethumbnailstest

using namespace timelinethumbnailstest;

TEST(TimelineThumbnails, EachClipGivesItsPicturesInItsPlayingPartAtCompositionTime)
{
    // Playing source 2..6 at double speed: five pictures, every half second from 0.
    const VideoImageRef fast = clipWithThumbnails({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 2, 4, 2);
    // Playing 1..3 of a clip whose pictures are at 0 and 5: the first one from its start.
    const VideoImageRef trimmed = clipWithThumbnails({0, 5}, 1, 2);
    // Reversed without its reversed copy: forward pictures; with it: the reversed ones.
    const VideoImageRef reversedAlone = clipWithThumbnails({0, 1}, 0, 1);
    reversedAlone->isReversed = true;
    const VideoImageRef reversed = clipWithThumbnails({0, 1}, 0, 1);
    reversed->isReversed = true;
    struct StubAsset : Asset
    {
        std::vector<AssetTrackRef> tracks() const override { return {}; }
    };
    reversed->reversedAsset = std::make_shared<StubAsset>();
    // No thumbnails at all: its poster at its start.
    const VideoImageRef bare = clipWithThumbnails({}, 0, 2);
    bare->image = std::make_shared<const QImage>(colour(99));

    TimelineThumbnails::Table table;
    TimelineThumbnails::gatherStripThumbnails({fast, trimmed, reversedAlone, reversed, bare}, table);
    EXPECT_EQ(groups(table), (QList<qlonglong>{5, 1, 2, 2, 1}));
    EXPECT_EQ(shades(table.imagesArray), (QList<int>{2, 3, 4, 5, 6, 1, 0, 1, 1, 0, 99}));
    EXPECT_EQ(seconds(table.timesArray), (QList<double>{0, 0.5, 1, 1.5, 2, 2, 4, 5, 5, 6, 6}));
    EXPECT_EQ(table.timesArray.first().timescale, 600);

    // The gathering appends: a pass empties the table first.
    TimelineThumbnails::gatherStripThumbnails({trimmed}, table);
    EXPECT_EQ(table.groupsArray.size(), 6);
}

TEST(TimelineThumbnails, GatheredInStepsTheTableIsTheSameAsInOne)
{
    const QList<VideoImageRef> clips = {clipWithThumbnails({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 2, 4, 2),
                                        clipWithThumbnails({0, 5}, 1, 2), nullptr, clipWithThumbnails({}, 0, 2),
                                        clipWithThumbnails({0, 1, 2}, 0, 3, 0.5)};
    TimelineThumbnails::Table whole;
    TimelineThumbnails::gatherStripThumbnails(clips, whole);
    ASSERT_EQ(groups(whole), (QList<qlonglong>{5, 1, 1, 3}));
    // A step takes whole clips, at least as many cells as it is given.
    struct Case
    {
        qsizetype cells;
        int steps;
    };
    for (const Case c : {Case{1, 4}, Case{5, 2}, Case{6, 2}, Case{1000, 1}}) {
        TimelineThumbnails::Table table;
        TimelineThumbnails::Gathering gathering;
        int steps = 0;
        while (steps < 10 && !TimelineThumbnails::gatherStripThumbnails(clips, table, gathering, c.cells))
            ++steps;
        EXPECT_EQ(steps + 1, c.steps) << c.cells;
        EXPECT_EQ(groups(table), groups(whole)) << c.cells;
        EXPECT_EQ(shades(table.imagesArray), shades(whole.imagesArray)) << c.cells;
        EXPECT_EQ(seconds(table.timesArray), seconds(whole.timesArray)) << c.cells;
    }
}

TEST(TimelineThumbnails, TheTimelineLastsTheClipsWholeSourcesRoundedUp)
{
    const auto clips = [](const QList<double> &sources) {
        QList<VideoImageRef> list;
        for (double s : sources)
            list << clipWithThumbnails({0}, 0, 1, 1, s);
        return list;
    };
    EXPECT_EQ(TimelineThumbnails::firstPassTimelineDuration(clips({100, 25.2})), 600);
    EXPECT_EQ(TimelineThumbnails::firstPassTimelineDuration(clips({700.4})), 701);
    EXPECT_EQ(TimelineThumbnails::refreshTimelineDuration(clips({600, 50.2})), 651);
    EXPECT_EQ(TimelineThumbnails::refreshTimelineDuration(clips({125.2})), 126);
    QList<VideoImageRef> halfSpeed = clips({100});
    halfSpeed.first()->scaleFactor = 0.5;
    EXPECT_EQ(TimelineThumbnails::refreshTimelineDuration(halfSpeed), 200);
}

TEST(TimelineThumbnails, StripPositionsAndTimesConvertThroughTheClipsCounts)
{
    // Two 6 s clips of 3 and 5 cells; cells 10 points apart, 80 in all.
    const QList<VideoImageRef> clips = {clipWithThumbnails({0, 2, 4}, 0, 6), clipWithThumbnails({0, 1, 2, 3, 4}, 0, 6)};
    TimelineThumbnails::Table table;
    TimelineThumbnails::gatherStripThumbnails(clips, table);
    ASSERT_EQ(groups(table), (QList<qlonglong>{3, 5}));

    struct Case
    {
        double fraction, seconds;
    };
    for (const Case c : {Case{0.5, 7.2}, Case{0, 0}, Case{-1, 0}, Case{1, 12}, Case{3, 12}, Case{3.0 / 8, 6}})
        EXPECT_NEAR(TimelineThumbnails::timeForPercent(c.fraction, clips, table), c.seconds, 1e-12) << c.fraction;
    EXPECT_EQ(TimelineThumbnails::timeForPercent(0.5, {}, table), 0);

    EXPECT_NEAR(TimelineThumbnails::xForTime(7.2, 10, 80, clips, table), 40, 1e-9);
    EXPECT_NEAR(TimelineThumbnails::xForTime(6, 10, 80, clips, table), 30, 1e-9) << "the boundary, from the earlier clip";
    EXPECT_EQ(TimelineThumbnails::xForTime(20, 10, 80, clips, table), 80);
    EXPECT_EQ(TimelineThumbnails::xForTime(3, 10, 80, {}, table), 0);

    const TimeRange range = TimelineThumbnails::selectedTimeRange(30, 40, 80, 600, clips, table);
    EXPECT_NEAR(range.start.seconds(), 6, 1e-3);
    EXPECT_NEAR(range.duration.seconds(), 1.2, 1e-3);
    EXPECT_EQ(range.start.timescale, 600);
    for (const auto &[s, e] : {std::pair{40.0, 30.0}, std::pair{30.0, 30.0}, std::pair{-10.0, -5.0}}) {
        const TimeRange empty = TimelineThumbnails::selectedTimeRange(s, e, 80, 600, clips, table);
        EXPECT_EQ(empty.start.seconds(), 0);
        EXPECT_EQ(empty.duration.seconds(), 0) << s << " " << e;
    }
}

TEST(TimelineThumbnails, TheFirstPassSizesTheTimelineAndRefreshesOnlyLengthenIt)
{
    TimelineFixture f({6, 6});
    for (qsizetype i = 0; i < 2; ++i) {
        const VideoImageRef c = f.clip(i);
        const VideoImageRef with = clipWithThumbnails({0, 2, 4}, 0, 6);
        c->videoFrames = with->videoFrames;
        c->videoTimes = with->videoTimes;
        c->timeScale = 600;
    }
    f.rebuild();
    int generated = 0;
    f.clips.thumbnails().setGeneratorMaker([&](const std::shared_ptr<Asset> &) {
        ++generated;
        return ClipFrameGeneratorRef();
    });
    TimelineThumbnails thumbnails;
    int completed = 0, waits = 0, filled = 0;
    TimelineThumbnails::Neighbours n;
    n.clips = &f.clips;
    n.timeline = f.timeline;
    n.ruler = f.ruler;
    n.clock = &f.transport;
    n.transport = &f.transport;
    n.firstPassCompleted = [&] { ++completed; };
    n.playheadWaitsForItem = [&] { ++waits; };
    thumbnails.setNeighbours(n);
    QObject::connect(&thumbnails, &TimelineThumbnails::tableFilled, [&] { ++filled; });

    f.transport.now = 6;
    f.timeline->setTimelineDuration(1234);
    thumbnails.previewThumbnails();
    ASSERT_TRUE(testenv::waitUntil([&] { return !thumbnails.passIsPending(); }));
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(filled, 1);
    EXPECT_EQ(f.timeline->timelineDuration(), 600) << "the first pass sets it, never under 600";
    EXPECT_EQ(f.timeline->width(), int(600 * f.timeline->timelineScaleFactor() * f.timeline->zoomValue()));
    EXPECT_EQ(f.ruler->height(), 50);
    EXPECT_EQ(f.ruler->currentTimeValue(), 6);
    EXPECT_EQ(groups(thumbnails.table()), (QList<qlonglong>{3, 3}));

    // Two refreshes in a row: only the later one fills the table, once.
    f.clip(1)->duration = 650.2 - 10;
    thumbnails.updateThumbnails();
    thumbnails.updateThumbnails();
    EXPECT_TRUE(f.clips.videoCompositionIsWorking());
    ASSERT_TRUE(testenv::waitUntil([&] { return !thumbnails.passIsPending(); }));
    testenv::spin(20);
    EXPECT_EQ(groups(thumbnails.table()), (QList<qlonglong>{3, 3}));
    EXPECT_EQ(thumbnails.table().imagesArray.size(), 6);
    EXPECT_EQ(filled, 2);
    EXPECT_FALSE(f.clips.videoCompositionIsWorking());
    EXPECT_EQ(f.timeline->timelineDuration(), 651);
    EXPECT_EQ(completed, 1) << "a refresh does not enable the window again";

    // A trim re-gathers from the kept thumbnails; a shorter total leaves the duration.
    f.clip(1)->duration = 10;
    f.clip(0)->endTime = 3;
    f.rebuild();
    f.transport.ready = false;
    thumbnails.updateThumbnails();
    ASSERT_TRUE(testenv::waitUntil([&] { return !thumbnails.passIsPending(); }));
    EXPECT_EQ(groups(thumbnails.table()), (QList<qlonglong>{2, 3}));
    EXPECT_EQ(f.timeline->timelineDuration(), 651);
    EXPECT_EQ(waits, 1) << "the playhead waits for the item";
    EXPECT_EQ(generated, 0) << "no picture made for a clip that has its thumbnails";

    // A refresh overtaken by a first pass (as a project's load does) leaves the window idle.
    thumbnails.updateThumbnails();
    thumbnails.previewThumbnails();
    ASSERT_TRUE(testenv::waitUntil([&] { return !thumbnails.passIsPending(); }));
    testenv::spin(20);
    EXPECT_FALSE(f.clips.videoCompositionIsWorking());
    EXPECT_EQ(completed, 2);
    EXPECT_EQ(groups(thumbnails.table()), (QList<qlonglong>{2, 3}));

    // A first pass overtaken by a refresh (a clip added as the window opens): the refresh
    // completes it, so the window is enabled all the same, once.
    thumbnails.previewThumbnails();
    thumbnails.updateThumbnails();
    ASSERT_TRUE(testenv::waitUntil([&] { return !thumbnails.passIsPending(); }));
    testenv::spin(20);
    EXPECT_EQ(completed, 3);
    EXPECT_FALSE(f.clips.videoCompositionIsWorking());
    thumbnails.updateThumbnails();
    ASSERT_TRUE(testenv::waitUntil([&] { return !thumbnails.passIsPending(); }));
    testenv::spin(20);
    EXPECT_EQ(completed, 3);
}
