// The clip row's gestures on a timeline whose clip list, player and cut editor record what
// they are asked: selection at a border, the edge zones, the trims with their minimum, the
// magnet's catch and hold, the preview of a hidden edge, carrying a clip, and the cut/split
// range with its commands.

#include <gtest/gtest.h>

#include <QGuiApplication>

#include "TimelineFixture.h"

namespace {

// Blocks laid out in whole points: the view 1024 wide for 512 s, so 2 points a second.
struct ExactFixture : TimelineFixture
{
    explicit ExactFixture(const QList<double> &seconds) : TimelineFixture(seconds)
    {
        timeline->setTimelineDuration(512);
        timeline->resize(1024, 400);
    }
};

void useTrim(TimelineView *timeline)
{
    timeline->drag().isCutSplit = false;
}

} // namespace

TEST(TimelineClipEditing, APressSelectsTheClipAndTheLeftClipOwnsASharedBorder)
{
    ExactFixture f({128, 128, 256}); // blocks 0–256, 256–512, 512–1024
    useTrim(f.timeline);
    f.press({256, 50});
    f.release({256, 50});
    EXPECT_EQ(f.timeline->currentSelectedBlock(), 0);
    EXPECT_EQ(f.clips.indexOfMenuItem(), 0);
    EXPECT_EQ(f.clips.selectionIndexes(), (QList<qsizetype>{0}));
    // Above the clip row and outside every effect row nothing is selected.
    f.timeline->drag().indexOfSelectedFilter = 3;
    f.press({300, 200});
    EXPECT_EQ(f.timeline->currentSelectedBlock(), TimelineView::NotFound);
    EXPECT_EQ(f.timeline->drag().indexOfSelectedFilter, TimelineView::NotFound);
}

TEST(TimelineClipEditing, AnEdgeIsGrabbedWithinATenthOfTheBlock)
{
    TimelineFixture f({50, 50, 500}); // 600 s at 2 points a second: a first block 100 points wide
    useTrim(f.timeline);
    f.press({9.9, 50});
    EXPECT_EQ(f.timeline->drag().movingStart, 0);
    EXPECT_EQ(f.timeline->drag().movingEnd, TimelineView::NotFound);
    f.release({9.9, 50});
    f.press({10, 50});
    EXPECT_EQ(f.timeline->drag().movingStart, 0);
    EXPECT_EQ(f.timeline->drag().movingEnd, 0);
    f.release({10, 50});
    f.press({95, 50});
    EXPECT_EQ(f.timeline->drag().movingStart, TimelineView::NotFound);
    EXPECT_EQ(f.timeline->drag().movingEnd, 0);
}

TEST(TimelineClipEditing, ATrimKeepsHalfASecondAndCommitsWithItsUndoStep)
{
    TimelineFixture f({50, 50, 500});
    useTrim(f.timeline);
    f.timeline->drag().isMagnetic = false;
    f.press({99, 50}); // the end edge; nothing lies beyond it
    f.drag({-50, 50});
    // Half a second of 600 s over 1200 points is a hundredth of the 100-point block.
    EXPECT_DOUBLE_EQ(f.timeline->drag().blockPercentEndTime, 0.01);
    EXPECT_DOUBLE_EQ(f.timeline->drag().blockPercentStartTime, 0.0);
    f.release({-50, 50});
    f.endTurn();
    EXPECT_DOUBLE_EQ(f.clip(0)->endTime, 0.5);
    EXPECT_DOUBLE_EQ(f.clip(0)->playingLength(), 0.5);
    ASSERT_TRUE(f.undo.canUndo());
    f.undo.undo();
    EXPECT_DOUBLE_EQ(f.clip(0)->endTime, 50.0);

    // A start edge stops at 0 however far it goes.
    f.press({101, 50});
    f.drag({-300, 50});
    EXPECT_DOUBLE_EQ(f.timeline->drag().blockPercentStartTime, 0.0);
    f.release({-300, 50});
    EXPECT_DOUBLE_EQ(f.clip(1)->startTime, 0.0);
}

TEST(TimelineClipEditing, TheMagnetCatchesAnEdgeUnder5PointsAndHoldsItUpTo6)
{
    ExactFixture f({128, 128, 256});
    useTrim(f.timeline);
    f.markers.list << MarkerRecord{288, QString()}; // x 576, 64 points into the third block
    f.press({513, 50});
    ASSERT_EQ(f.timeline->drag().movingStart, 0);
    f.drag({572.125, 50}); // the edge 4.875 points before the marker
    EXPECT_TRUE(f.timeline->drag().blockIsMagnetizedStart);
    EXPECT_DOUBLE_EQ(f.timeline->drag().blockPercentStartTime, 0.125);
    const qsizetype seeks = f.transport.seeks.size();
    f.drag({578.125, 50}); // would be 6.0 points past it: still held, no seek
    EXPECT_DOUBLE_EQ(f.timeline->drag().blockPercentStartTime, 0.125);
    EXPECT_EQ(f.transport.seeks.size(), seeks);
    f.drag({578.625, 50}); // 6.5 points: the edge jumps to where it would be
    EXPECT_FALSE(f.timeline->drag().blockIsMagnetizedStart);
    EXPECT_DOUBLE_EQ(f.timeline->drag().blockPercentStartTime, 70.5 / 512);
    EXPECT_DOUBLE_EQ(f.transport.seeks.back(), 256 + 70.5 / 512 * 256);
}

TEST(TimelineClipEditing, EdgesAtTheirBoundsNeverSnap)
{
    ExactFixture f({128, 128, 256});
    useTrim(f.timeline);
    f.markers.list << MarkerRecord{256, QString()}; // x 512: the second block's end, the third's start
    f.press({513, 50});
    f.drag({512.5, 50});
    EXPECT_DOUBLE_EQ(f.timeline->drag().blockPercentStartTime, 0.0);
    EXPECT_FALSE(f.timeline->drag().blockIsMagnetizedStart);
    f.release({512.5, 50});
    f.press({511, 50});
    ASSERT_EQ(f.timeline->drag().movingEnd, 0);
    f.drag({511.5, 50});
    EXPECT_DOUBLE_EQ(f.timeline->drag().blockPercentEndTime, 1.0);
    EXPECT_FALSE(f.timeline->drag().blockIsMagnetizedEnd);
}

TEST(TimelineClipEditing, ARangeEdgeNearAMarkerAndThePlayheadGoesToThePlayhead)
{
    ExactFixture f({128, 128, 256});
    f.markers.list << MarkerRecord{288, QString()}; // x 576
    f.timeline->setCurrentTimelineTime(289);       // x 578
    f.press({513, 50});
    ASSERT_EQ(f.timeline->drag().lastCutSplitBlock, 2);
    ASSERT_EQ(f.timeline->drag().movingCutSplitStart, 0);
    f.drag({577, 50});
    EXPECT_DOUBLE_EQ(f.timeline->drag().cutSplitStart, 66.0 / 512);
    EXPECT_TRUE(f.timeline->drag().blockIsMagnetizedStart);
}

TEST(TimelineClipEditing, ACarriedClipMovesOnTheRowOrBecomesAnOverlayHigherUp)
{
    const struct
    {
        const char *what;
        double releaseY;
        QStringList order;
        int overlays;
    } cases[] = {
        {"on the clip row", 165, {"c1", "c2", "c0"}, 0},
        {"between the row and the effects", 168, {"c0", "c1", "c2"}, 0},
        {"among the effects", 170.5, {"c0", "c1", "c2"}, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ExactFixture f({128, 128, 256});
        useTrim(f.timeline);
        f.press({128, 50});
        ASSERT_EQ(f.timeline->drag().movingStart, 0);
        ASSERT_EQ(f.timeline->drag().movingEnd, 0);
        f.drag({700, 60});
        EXPECT_EQ(f.timeline->drag().subBlock, 2);
        f.drag({700, c.releaseY});
        f.release({700, c.releaseY});
        f.endTurn();
        QStringList order;
        for (const VideoImageRef &clip : f.clips.videoImages())
            order << clip->originalName;
        EXPECT_EQ(order, c.order);
        EXPECT_EQ(f.rowCommands.overlays, c.overlays);
        if (c.overlays) {
            EXPECT_EQ(f.timeline->currentSelectedBlock(), 0);
        }
    }
}

TEST(TimelineClipEditing, AHiddenEdgePreviewsTheWholeSourceAndItsReleaseCommitsEvenUnmoved)
{
    ExactFixture f({128, 128, 256});
    useTrim(f.timeline);
    f.clip(1)->transitionEndDuration = 2;
    f.clip(1)->startTime = 28; // 28 s hidden before the second clip's start
    f.rebuild();
    f.host->readyAfterRebuild = false;
    f.press({257, 50});
    EXPECT_EQ(QGuiApplication::overrideCursor() ? QGuiApplication::overrideCursor()->shape() : Qt::ArrowCursor,
              Qt::BlankCursor);
    EXPECT_TRUE(f.timeline->drag().needsUpdateTimelineBlock);
    EXPECT_DOUBLE_EQ(f.clip(1)->startTime, 0.0);        // the whole source, without an undo step
    EXPECT_DOUBLE_EQ(f.clip(1)->transitionEndDuration, 0.0); // transitions out of the way
    EXPECT_EQ(f.timeline->drag().transitionTimes, (QList<double>{0, 2, 0}));
    EXPECT_FALSE(f.undo.canUndo());
    // The block now spans 128 s: its first 28 s are the hidden part.
    EXPECT_NEAR(f.timeline->drag().blockPercentStartTime, 28.0 / 128, 1e-12);
    // Not ready after the rebuild: the seek waits for the item.
    EXPECT_EQ(f.transport.flags, (QStringList{"StartTemporaryFTV=0", "StartTemporaryFTV=1"}));

    f.release({257, 50});
    f.endTurn();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_NEAR(f.clip(1)->startTime, 28.0, 1e-9);
    EXPECT_DOUBLE_EQ(f.clip(1)->transitionEndDuration, 2.0);
    EXPECT_TRUE(f.timeline->drag().transitionTimes.isEmpty());
    EXPECT_TRUE(f.undo.canUndo());
    EXPECT_EQ(f.transport.flags.mid(2), (QStringList{"StartFromTimelineView=0", "StartFromTimelineView=1"}));
}

TEST(TimelineClipEditing, ThePressIsIgnoredWhileRebuildingRefusedOrNotReady)
{
    for (int why = 0; why < 3; ++why) {
        SCOPED_TRACE(why);
        ExactFixture f({128, 128});
        f.clips.setVideoCompositionIsWorking(why == 0);
        f.rows->setFilterViewAcceptsMouseEvents(why != 1);
        f.transport.ready = why != 2;
        f.press({100, 50});
        EXPECT_FALSE(f.timeline->drag().isMouseDown);
        EXPECT_EQ(f.timeline->currentSelectedBlock(), TimelineView::NotFound);
        EXPECT_TRUE(f.transport.seeks.isEmpty());
    }
}

TEST(TimelineClipEditing, TheCutSplitRangeStartsWholeOnAnotherClipAndLastsUntilACut)
{
    ExactFixture f({128, 128, 256});
    f.timeline->drag().isMagnetic = false;
    f.press({300, 50}); // clip 1 (256–512), the left half: its start comes to the mouse
    f.release({300, 50});
    EXPECT_EQ(f.timeline->drag().lastCutSplitBlock, 1);
    EXPECT_DOUBLE_EQ(f.timeline->drag().cutSplitStart, 44.0 / 256);
    EXPECT_DOUBLE_EQ(f.timeline->drag().cutSplitEnd, 1.0);
    EXPECT_DOUBLE_EQ(f.transport.seeks.back(), 150.0);
    f.press({448, 50}); // the same clip: the nearer edge is the end
    f.drag({480, 50});
    f.release({480, 50});
    EXPECT_DOUBLE_EQ(f.timeline->drag().cutSplitStart, 44.0 / 256);
    EXPECT_DOUBLE_EQ(f.timeline->drag().cutSplitEnd, 224.0 / 256);

    f.timeline->timelineCutVideoFrom(nullptr);
    ASSERT_EQ(f.cutEditor.cuts.size(), 1);
    EXPECT_DOUBLE_EQ(f.cutEditor.cuts[0].cutSplitStart, 44.0 / 256);
    EXPECT_DOUBLE_EQ(f.cutEditor.cuts[0].cutSplitEnd, 224.0 / 256);
    EXPECT_EQ(f.cutEditor.cuts[0].lastCutSplitBlock, 1);
    EXPECT_EQ(f.timeline->drag().lastCutSplitBlock, TimelineView::NotFound);
    EXPECT_DOUBLE_EQ(f.timeline->drag().cutSplitStart, 0.0);
    EXPECT_DOUBLE_EQ(f.timeline->drag().cutSplitEnd, 1.0);
    f.timeline->timelineSplitVideoFromMenu(nullptr);
    EXPECT_EQ(f.cutEditor.splits.size(), 1);

    // In trim mode a press gives the range up.
    f.timeline->drag().lastCutSplitBlock = 1;
    useTrim(f.timeline);
    f.press({600, 50});
    EXPECT_EQ(f.timeline->drag().lastCutSplitBlock, TimelineView::NotFound);
}
