// The rebuilds after an edit and after a project is read, and the frames strip's handles:
// what runs in which order, what waits for an empty track, and when the player time
// record's flags are cleared.

#include <gtest/gtest.h>

#include "FakeCompositionPlayer.h"
#include "StripFixture.h"
#include "composition/CompositionRebuild.h"
#include "composition/ImageBrowserForegroundLayer.h"
#include "composition/ImageBrowserView.h"
#include "composition/VideoCompositionBrowserView.h"
#include "composition/VideoCompositionForegroundLayer.h"
#include <QPointer>
#include "platform/imagebrowser/ImageBrowserDataSource.h"
#include "support/FakeClock.h"
#include "support/FakeTransport.h"

namespace {

// A frames strip of 20 cells of 100 points with 4 points of spacing.
struct FrameCells : ImageBrowserDataSource
{
    qsizetype numberOfItemsInImageBrowser(ImageBrowser *) override { return 20; }
    ImageBrowserItemRef imageBrowserItemAtIndex(ImageBrowser *, qsizetype) override { return nullptr; }
};

// A window's clip strip and frames strip, both handles away from zero, and a player with its
// clock (a 60 s asset) whose time record has every flag set and a composition of 10 s; the
// rebuild on them logs its notice.
struct RebuildFixture
{
    RebuildFixture()
    {
        clips.clips.setUpClipStrip(&clipStrip);
        framesStrip.setDataSource(&cells);
        framesStrip.setCellSize({100, 80});
        framesStrip.setIntercellSpacing({4, 0});
        framesStrip.reloadData();
        auto overlay = std::make_unique<ImageBrowserForegroundLayer>();
        overlay->owner = &framesStrip;
        framesOverlay = overlay.get();
        framesStrip.setForegroundLayer(std::move(overlay));
        shownClips = &clips.clips;
        shownFrames = &framesStrip;
        for (SelectionHandleOverlay *handles : {static_cast<SelectionHandleOverlay *>(framesOverlay), clipOverlay()}) {
            handles->mouseStartPoint = {30, 0};
            handles->mouseEndPoint = {60, 0};
        }
        clock.duration = 60;
        clock.timeRecord.timeIsValid = true;
        clock.timeRecord.timeLocked = true;
        clock.timeRecord.timeIgnoreContext = true;
        clock.timeRecord.timeFromDocument = true;
        clock.timeRecord.timeValue = 3.0;
        QObject::connect(&rebuild, &CompositionRebuild::compositionRearranged, [this] { player.log << "rearranged"; });
    }
    SelectionHandleOverlay *clipOverlay() const { return clips.clips.foregroundLayer(); }


    StripFixture clips{0};
    VideoCompositionBrowserView clipStrip;
    FrameCells cells;
    ImageBrowserView framesStrip;
    ImageBrowserForegroundLayer *framesOverlay = nullptr;
    QPointer<VideoCompositionController> shownClips;
    QPointer<QWidget> shownFrames;
    FakeClock clock;
    FakeCompositionPlayer player;
    FakeTransport transport = [] {
        FakeTransport t;
        t.D = 10;
        return t;
    }();
    CompositionRebuild rebuild{{[this] { return shownClips.data(); }, [this] { return shownFrames.data(); }},
                               clock, transport, player};
};

QString flagsOf(const PlayerTimeRecord &record)
{
    QString flags;
    for (bool flag : {record.timeIsValid, record.timeLocked, record.timeIgnoreContext, record.timeFromDocument})
        flags += flag ? "1" : "0";
    return flags;
}

} // namespace

TEST(CompositionRebuild, AfterAnEditEverythingFollowsTheBuild)
{
    RebuildFixture f;
    f.player.videoComposition = MutableVideoComposition::videoComposition();
    f.clock.now = 10; // at the very end: still within
    f.rebuild.rearrangeCompositionWithNewAssetTracks();
    EXPECT_EQ(f.player.log, (QStringList{"tap", "keep", "new mix", "rearranged", "reload 0 1"}));
    for (SelectionHandleOverlay *handles : {static_cast<SelectionHandleOverlay *>(f.framesOverlay), f.clipOverlay()}) {
        EXPECT_EQ(handles->mouseStartPoint, (Point{0, 0}));
        EXPECT_EQ(handles->mouseEndPoint, (Point{0, 0}));
    }
    EXPECT_EQ(flagsOf(f.clock.timeRecord), "0000");
    EXPECT_EQ(f.clock.timeRecord.timeValue, 3.0);

    // Beyond the new end a locked record stays as it is: a project's time is honoured.
    RebuildFixture beyond;
    beyond.clock.now = 10.5;
    beyond.rebuild.rearrangeCompositionWithNewAssetTracks();
    EXPECT_EQ(flagsOf(beyond.clock.timeRecord), "1111");
    EXPECT_EQ(beyond.player.log, (QStringList{"rearranged", "reload 0 1"}));

    // Otherwise the playhead, whose time is gone (an edit shortened the movie under it at
    // its end), goes to the new end, where it went to the start.
    for (const bool valid : {true, false}) {
        SCOPED_TRACE(valid);
        RebuildFixture shortened;
        shortened.clock.now = 12.0;
        shortened.clock.timeRecord.timeLocked = false;
        shortened.clock.timeRecord.timeIsValid = valid;
        shortened.rebuild.rearrangeCompositionWithNewAssetTracks();
        EXPECT_EQ(flagsOf(shortened.clock.timeRecord), "0001");
        EXPECT_EQ(shortened.clock.timeRecord.documentTimeValue, 10.0);
        EXPECT_EQ(shortened.player.log.last(), "reload 0 1");
    }

    // While an empty track is on its way, the build alone: the handles stay.
    RebuildFixture waiting;
    waiting.player.videoComposition = MutableVideoComposition::videoComposition();
    waiting.clips.clips.clipList().setNeedsToWaitForBlackFrames(true);
    waiting.rebuild.rearrangeCompositionWithNewAssetTracks();
    EXPECT_EQ(waiting.player.log, (QStringList{"tap", "keep", "new mix"}));
    EXPECT_EQ(waiting.framesOverlay->mouseStartPoint, (Point{30, 0}));
}

TEST(CompositionRebuild, AfterAProjectIsReadTheRecordComesFromTheDocument)
{
    RebuildFixture f;
    f.player.videoComposition = MutableVideoComposition::videoComposition();
    f.clock.now = 99;
    f.rebuild.updateDocumentComposition();
    // No notice; the clip strip's handles stay where they are.
    EXPECT_EQ(f.player.log, (QStringList{"tap", "keep", "new mix", "reload 0 1"}));
    EXPECT_EQ(f.clipOverlay()->mouseStartPoint, (Point{30, 0}));
    EXPECT_EQ(flagsOf(f.clock.timeRecord), "0001");
}

TEST(CompositionRebuild, FramesStripHandlesOnATimeRange)
{
    RebuildFixture f;
    ASSERT_DOUBLE_EQ(double(f.framesStrip.numberOfColumns()) * f.framesStrip.pitch(), 20 * 104);
    const TimeRange range = TimeRange::make(MediaTime::make(5, 1), MediaTime::make(10, 1));
    f.rebuild.updateFramesLayerWithTimeRange(range);
    EXPECT_NEAR(f.framesOverlay->mouseStartPoint.x, 173.333333, 1e-5);
    EXPECT_DOUBLE_EQ(f.framesOverlay->mouseEndPoint.x, 520);
    // The clip strip's handles are not the frames strip's.
    EXPECT_EQ(f.clipOverlay()->mouseStartPoint, (Point{30, 0}));

    f.rebuild.placeFramesHandles(35, 105);
    EXPECT_DOUBLE_EQ(f.framesOverlay->mouseStartPoint.x, 35);
    EXPECT_DOUBLE_EQ(f.framesOverlay->mouseEndPoint.x, 105);

    // No composition yet: the handles at 0, never a NaN.
    f.clock.duration = 0;
    f.rebuild.updateFramesLayerWithTimeRange(range);
    EXPECT_EQ(f.framesOverlay->mouseStartPoint, (Point{0, 0}));
    EXPECT_EQ(f.framesOverlay->mouseEndPoint, (Point{0, 0}));
}
