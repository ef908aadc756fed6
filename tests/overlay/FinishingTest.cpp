// A finished stroke: thinned to its sampling interval, stored as a new record, merged into
// the selected path, or added to the selected mask as a submask with undo.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>

#include "DrawingBench.h"
#include "FakeMaskEffect.h"
#include "controls/Popover.h"
#include "model/FilterEntry.h"
#include "overlay/PathStrokes.h"

namespace {


PathRecord pathAt(double start, const QList<double> &times)
{
    PathRecord path;
    path.pathProposedTime = atSeconds(start);
    for (double t : times) {
        path.pathTimes.append(atSeconds(t));
        path.pathPercentPoints.append(QPointF(t, start));
    }
    return path;
}

QList<double> secondsOf(const QList<MediaTime> &times)
{
    QList<double> out;
    for (const MediaTime &t : times)
        out.append(std::round(t.seconds() * 1000) / 1000);
    return out;
}


} // namespace

TEST(Finishing, APathKeepsOneSamplePerInterval)
{
    struct Case
    {
        QList<double> times;
        double interval;
        QList<double> kept;
    };
    const QList<Case> cases{
        {{0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0, 1.1, 1.2}, 0.5, {0, 0.5, 1.0}},
        // After a pause, samples follow one another until the mark has caught up.
        {{0, 0.2, 1.6, 1.7}, 0.5, {0, 1.6, 1.7}},
        {{0, 0.4, 0.8}, 1.0, {0}},
    };
    for (const Case &k : cases) {
        PathRecord path = pathAt(0, k.times);
        PathStrokes::snapshotAtInterval(path, k.interval);
        EXPECT_EQ(secondsOf(path.pathTimes), k.kept);
        EXPECT_EQ(path.pathPercentPoints.size(), k.kept.size());
    }
}

TEST(Finishing, AStrokeMergesIntoAPathByItsTimeSpan)
{
    struct Case
    {
        double pathStart, strokeStart;
        bool invalidStroke;
        QList<double> times, start;
    };
    // The path's samples at 0 … 4 s from its start.
    const QList<Case> cases{
        // 11.5 to 12.5 s replaces the sample at 12 s.
        {10, 11.5, false, {0, 1, 1.5, 2.5, 3, 4}, {10}},
        // Beginning before the path: the path starts with the stroke, its times grow.
        {10, 9, false, {0, 1, 2, 3, 4, 5}, {9}},
        // The same start: only the replaced span changes.
        {10, 10, false, {0, 1, 2, 3, 4}, {10}},
        // A stroke without a start counts as starting at zero.
        {10, 0, true, {0, 1, 10, 11, 12, 13, 14}, {0}},
    };
    for (const Case &k : cases) {
        PathRecord path = pathAt(k.pathStart, {0, 1, 2, 3, 4});
        PathRecord stroke = pathAt(k.strokeStart, {0, 1});
        if (k.invalidStroke)
            stroke.pathProposedTime = MediaTime::invalid();
        PathStrokes::mergeStroke(path, stroke);
        EXPECT_EQ(secondsOf(path.pathTimes), k.times) << k.strokeStart;
        EXPECT_EQ(path.pathProposedTime.seconds(), k.start.front());
        EXPECT_EQ(path.pathPercentPoints.size(), path.pathTimes.size());
    }
    // Each point keeps its time: the stroke's points sit at its times.
    PathRecord path = pathAt(10, {0, 1, 2, 3, 4});
    PathRecord stroke = pathAt(11.5, {0, 1});
    PathStrokes::mergeStroke(path, stroke);
    EXPECT_EQ(path.pathPercentPoints.at(2), QPointF(0, 11.5));
    EXPECT_EQ(path.pathPercentPoints.at(3), QPointF(1, 11.5));
}

TEST(Finishing, ShortPathsWithAnIntervalAreDroppedAndStrokesGoIntoTheSelectedPath)
{
    DrawingBench b;
    const auto stroke = [&](double from, double to, double start) {
        b.preview.time = atSeconds(start);
        if (!b.view.recordPath())
            b.controls().recordPathButton->click();
        const StrokeEvent down{QPointF(100, 100), from};
        b.view.mouseDownWithEvent(&down);
        b.view.mouseUp(StrokeEvent{QPointF(300, 100), to});
        settle();
        if (b.controls().pathNamePopover->isShown())
            b.controls().pathNamePopover->close();
    };
    b.controls().pathDelayTextField->setText(QStringLiteral("1"));
    emit b.controls().pathDelayTextField->returnPressed();
    stroke(0, 0.8, 0);
    EXPECT_TRUE(b.chain.pathsArray().isEmpty());
    stroke(0, 1.2, 10);
    ASSERT_EQ(b.chain.pathsArray().size(), 1);
    EXPECT_EQ(b.chain.pathsArray().front()->name(), QStringLiteral("Path 1"));

    // Into the selected path: merged, no popover, no new path, no undo.
    b.controls().pathDelayTextField->setText(QStringLiteral("0"));
    emit b.controls().pathDelayTextField->returnPressed();
    b.controls().addPathToSelectedPathCheck->click();
    b.view.openPathOptionsPopoverFrom(nullptr);
    b.controls().pathOptionsPopover->close();
    stroke(0, 0.5, 10.5);
    ASSERT_EQ(b.chain.pathsArray().size(), 1);
    EXPECT_EQ(secondsOf(b.chain.pathsArray().front()->pathTimes), (QList<double>{0, 0.5, 1, 1.2}));
    EXPECT_FALSE(b.undo.canUndo());
    // A selected title that names no path drops the stroke.
    b.controls().pathsPopUpButton->setItemText(0, QStringLiteral("Gone"));
    stroke(0, 0.5, 12);
    EXPECT_EQ(secondsOf(b.chain.pathsArray().front()->pathTimes), (QList<double>{0, 0.5, 1, 1.2}));
}

TEST(Finishing, SubmasksAreUndoneAndRedoneAndTheMaskEffectsShowingTheParentRedraw)
{
    DrawingBench b;
    auto showing = std::make_shared<FakeMaskEffect>();
    auto elsewhere = std::make_shared<FakeMaskEffect>();
    for (const auto &effect : {showing, elsewhere}) {
        auto entry = std::make_shared<FilterEntry>();
        entry->filterObject = effect;
        b.chain.appendEntry(entry);
    }
    const auto stroke = [&](double x) {
        if (!b.view.recordMask())
            b.controls().recordMaskButton->click();
        const StrokeEvent down{QPointF(x, 100), 0};
        b.view.mouseDownWithEvent(&down);
        const StrokeEvent move{QPointF(x + 50, 150), 0.1};
        b.view.mouseDraggedWithEvent(&move);
        b.view.mouseUp(StrokeEvent{QPointF(x + 50, 200), 0.2});
        settle();
    };
    // Adding to the selected mask with no mask at all makes a new one and names it.
    b.controls().addMaskToSelectedMaskCheck->click();
    stroke(100);
    ASSERT_EQ(b.chain.masksArray().size(), 1);
    EXPECT_TRUE(b.controls().maskNamePopover->isShown());
    b.controls().maskNamePopover->close();
    const MaskRecordRef parent = b.chain.masksArray().front();
    EXPECT_EQ(parent->name(), QStringLiteral("Mask 1"));
    showing->setCurrentMask(parent);
    elsewhere->setCurrentMask(std::make_shared<MaskRecord>());
    EXPECT_TRUE(b.view.recordMask());

    stroke(300);
    ASSERT_EQ(b.chain.masksArray().size(), 1);
    ASSERT_TRUE(parent->maskSubmasks);
    ASSERT_EQ(parent->maskSubmasks->size(), 1);
    const MaskRecordRef submask = parent->maskSubmasks->front();
    EXPECT_EQ(submask->name(), QString());
    EXPECT_FALSE(b.controls().maskNamePopover->isShown());
    EXPECT_EQ(showing->redraws, 1);
    EXPECT_EQ(elsewhere->redraws, 0);

    const int renders = b.preview.staticUpdates;
    b.undo.undo();
    EXPECT_TRUE(parent->maskSubmasks->isEmpty());
    EXPECT_EQ(showing->redraws, 2);
    EXPECT_EQ(b.preview.staticUpdates, renders + 1);
    b.undo.redo();
    ASSERT_EQ(parent->maskSubmasks->size(), 1);
    EXPECT_EQ(parent->maskSubmasks->front(), submask);
    EXPECT_EQ(showing->redraws, 3);
    b.undo.undo();
    EXPECT_TRUE(parent->maskSubmasks->isEmpty());
    EXPECT_EQ(elsewhere->redraws, 0);
}
