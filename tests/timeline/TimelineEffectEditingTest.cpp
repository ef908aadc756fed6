// The effect rows' gestures: what a press grabs, the live range while dragging (swapping,
// shrinking at an end, the seek and the proposed times of one edge), the magnet of a whole
// block, reordering, and what the release commits.

#include <gtest/gtest.h>

#include "TimelineFixture.h"

namespace {

// 512 s over a view 1024 wide: 2 points a second, every fraction of 1024 exact. The first
// row's band is y 120 to 145.
struct RowsFixture : TimelineFixture
{
    RowsFixture() : TimelineFixture({128, 128, 256})
    {
        timeline->setTimelineDuration(512);
        timeline->resize(1024, 400);
        // The playhead and the seek mark out of reach.
        ruler->setCurrentDynamicTimeValue(-100);
        ruler->setCurrentTimeValue(-100);
    }
};

constexpr double rowY = 130;

} // namespace

TEST(TimelineEffectEditing, APressGrabsAnEdgeWithinATenthElseTheWholeBlock)
{
    RowsFixture f;
    f.transport.timeRecord.timeIsValid = true;
    f.addRow(QStringLiteral("PlainEffect"), 256.0 / 1024, 896.0 / 1024); // 640 points, a tenth 64
    const struct
    {
        double x;
        qsizetype start, end;
    } cases[] = {
        {319.5, 0, TimelineView::NotFound},
        {320, 0, 0}, // exactly a tenth: the whole block
        {832.5, TimelineView::NotFound, 0},
        {100, 0, TimelineView::NotFound}, // beside the block: the nearer edge
        {950, TimelineView::NotFound, 0},
    };
    for (const auto &c : cases) {
        f.press({c.x, rowY});
        EXPECT_EQ(f.timeline->drag().movingFilterBlock, 0) << c.x;
        EXPECT_EQ(f.timeline->drag().movingFilterStart, c.start) << c.x;
        EXPECT_EQ(f.timeline->drag().movingFilterEnd, c.end) << c.x;
        EXPECT_EQ(f.timeline->drag().indexOfSelectedFilter, 0);
        f.release({c.x, rowY});
    }
    // Each press brought the row's panel into sight; no release committed anything.
    EXPECT_EQ(f.rowCommands.scrolls.size(), 5);
    EXPECT_TRUE(f.rowCommands.ranges.isEmpty());
    EXPECT_TRUE(f.transport.timeRecord.timeIsValid);
}

TEST(TimelineEffectEditing, AnEdgeFollowsTheMouseSeeksProposesAndSwapsPastTheOtherEdge)
{
    RowsFixture f;
    f.transport.timeRecord.timeIsValid = true;
    f.timeline->drag().isMagnetic = false;
    Filter *effect = f.addRow(QStringLiteral("PlainEffect"), 256.0 / 1024, 512.0 / 1024);
    f.press({100, rowY}); // beside the block: the start, brought to the mouse at the first step
    f.drag({128, rowY});
    EXPECT_DOUBLE_EQ(f.row(0).first, 128.0 / 1024);
    EXPECT_DOUBLE_EQ(f.transport.seeks.back(), 64.0);
    ASSERT_TRUE(f.timeline->drag().proposedTimesFromTimelineView);
    EXPECT_EQ(f.timeline->drag().proposedTimesFromTimelineView->start, std::optional<double>(64.0));
    EXPECT_FALSE(f.timeline->drag().proposedTimesFromTimelineView->end);
    EXPECT_EQ(f.timeline->drag().proposedTimesFromTimelineView->effect.data(), effect);
    f.drag({640, rowY}); // past the end: the edges swap and the dragged one goes on as the end
    EXPECT_DOUBLE_EQ(f.row(0).first, 512.0 / 1024);
    EXPECT_DOUBLE_EQ(f.row(0).second, 640.0 / 1024);
    EXPECT_EQ(f.timeline->drag().movingFilterEnd, 0);
    EXPECT_EQ(f.timeline->drag().movingFilterStart, TimelineView::NotFound);
    f.release({640, rowY});
    EXPECT_FALSE(f.timeline->drag().proposedTimesFromTimelineView);
    ASSERT_EQ(f.rowCommands.ranges.size(), 1);
    EXPECT_EQ(f.rowCommands.ranges[0].value(QStringLiteral("viewFilterTimes")).toList(),
              (QVariantList{512.0 / 1024, 640.0 / 1024}));
    EXPECT_FALSE(f.transport.timeRecord.timeIsValid);
}

TEST(TimelineEffectEditing, AWholeBlockPushedAgainstAnEndShrinks)
{
    RowsFixture f;
    f.timeline->drag().isMagnetic = false;
    f.addRow(QStringLiteral("PlainEffect"), 128.0 / 1024, 384.0 / 1024);
    f.press({256, rowY});
    const qsizetype seeks = f.transport.seeks.size();
    f.drag({0, rowY}); // 256 points left: the start stops at 0, the end goes on
    EXPECT_DOUBLE_EQ(f.row(0).first, 0.0);
    EXPECT_DOUBLE_EQ(f.row(0).second, 128.0 / 1024);
    EXPECT_EQ(f.transport.seeks.size(), seeks); // a whole block neither seeks nor proposes
    EXPECT_FALSE(f.timeline->drag().proposedTimesFromTimelineView);
}

TEST(TimelineEffectEditing, AWholeBlockIsCaughtUnder5PointsAndHeldUnder6)
{
    RowsFixture f;
    f.addRow(QStringLiteral("PlainEffect"), 300.0 / 1024, 600.0 / 1024);
    f.press({448, rowY});
    ASSERT_EQ(f.timeline->drag().movingFilterStart, 0);
    ASSERT_EQ(f.timeline->drag().movingFilterEnd, 0);
    f.drag({408.5, rowY}); // the start would be at 260.5: 4.5 from the second clip's left edge
    EXPECT_TRUE(f.timeline->drag().filterIsMagnetizedStart);
    EXPECT_DOUBLE_EQ(f.row(0).first, 256.0 / 1024);
    EXPECT_DOUBLE_EQ(f.row(0).second, 556.0 / 1024); // the block keeps its length
    f.drag({414, rowY});     // would be 5.5 away
    f.drag({414.375, rowY}); // 5.875
    EXPECT_TRUE(f.timeline->drag().filterIsMagnetizedStart);
    EXPECT_DOUBLE_EQ(f.row(0).first, 256.0 / 1024);
    f.drag({414.5, rowY}); // 6.0: the block goes where it would have been
    EXPECT_FALSE(f.timeline->drag().filterIsMagnetizedStart);
    EXPECT_DOUBLE_EQ(f.row(0).first, 262.0 / 1024);
    EXPECT_DOUBLE_EQ(f.row(0).second, 562.0 / 1024);
}

TEST(TimelineEffectEditing, TheFirstClipsEdgeBeatsAMarkerAndAMarkerALaterClip)
{
    {
        RowsFixture f;
        f.markers.list << MarkerRecord{1.5, QString()}; // x 3
        f.addRow(QStringLiteral("PlainEffect"), 20.0 / 1024, 200.0 / 1024);
        f.press({100, rowY});
        f.drag({82, rowY}); // the start would be at 2: the first clip's start (0) catches it
        EXPECT_DOUBLE_EQ(f.row(0).first, 0.0);
    }
    {
        RowsFixture f;
        f.markers.list << MarkerRecord{129, QString()}; // x 258, beside the second clip's start (256)
        f.addRow(QStringLiteral("PlainEffect"), 300.0 / 1024, 600.0 / 1024);
        f.press({448, rowY});
        f.drag({405, rowY}); // the start would be at 257
        EXPECT_DOUBLE_EQ(f.row(0).first, 258.0 / 1024);
    }
}

TEST(TimelineEffectEditing, OneEdgeSnapsToClipEdgesAndMarkersWithoutHold)
{
    RowsFixture f;
    f.markers.list << MarkerRecord{200, QString()}; // x 400
    f.addRow(QStringLiteral("PlainEffect"), 300.0 / 1024, 600.0 / 1024);
    f.press({590, rowY}); // the end edge
    f.drag({403, rowY});
    EXPECT_DOUBLE_EQ(f.row(0).second, 400.0 / 1024);
    f.drag({405, rowY}); // 5 points away: free again at once
    EXPECT_DOUBLE_EQ(f.row(0).second, 405.0 / 1024);
    f.drag({509, rowY}); // the second clip's end (512)
    EXPECT_DOUBLE_EQ(f.row(0).second, 512.0 / 1024);
}

TEST(TimelineEffectEditing, AReorderedRowGoesToTheRowUnderTheMouseWithinTheRows)
{
    const struct
    {
        double releaseY;
        quint64 to;
    } cases[] = {{130, 0}, {160, 1}, {185, 2}, {400, 2}, {100, 0}};
    for (const auto &c : cases) {
        RowsFixture f;
        f.timeline->drag().isReordering = true;
        for (int i = 0; i < 3; ++i)
            f.addRow(QStringLiteral("PlainEffect"), 0.25, 0.5);
        f.press({300, 155}); // row 1
        EXPECT_TRUE(f.timeline->drag().drawForReordering);
        f.drag({300, c.releaseY});
        f.release({300, c.releaseY});
        EXPECT_FALSE(f.timeline->drag().drawForReordering);
        ASSERT_EQ(f.rowCommands.moves.size(), 1) << c.releaseY;
        EXPECT_EQ(f.rowCommands.moves[0].value(QStringLiteral("filterBlockIndexFrom")).toULongLong(), 1u);
        EXPECT_EQ(f.rowCommands.moves[0].value(QStringLiteral("filterBlockIndexTo")).toULongLong(), c.to) << c.releaseY;
        EXPECT_EQ(f.row(1), std::make_pair(0.25, 0.5)); // a reorder changes no range
    }
}
