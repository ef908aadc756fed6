// The ruler: its tick intervals and labels, its seeks with the magnet's snapping, the
// presses it ignores, and the scroll positions it shares with the timeline.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QScrollBar>

#include "TimelineFixture.h"
#include "timeline/TimelineScrollSync.h"

namespace {

void sendToRuler(TimelineTimesView *ruler, QEvent::Type type, double x, Qt::MouseButtons buttons)
{
    const QPointF local(x, 25);
    QMouseEvent event(type, local, ruler->mapToGlobal(local), Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(ruler, &event);
}

void click(TimelineTimesView *ruler, double x)
{
    sendToRuler(ruler, QEvent::MouseButtonPress, x, Qt::LeftButton);
    sendToRuler(ruler, QEvent::MouseButtonRelease, x, Qt::NoButton);
}

} // namespace

TEST(TimelineRuler, MajorTicksDoubleFrom30SecondsUntilTheirLabelsFit)
{
    TimelineFixture f({30});
    f.ruler->resize(200000, 50);
    // At 22 points a second (zoom 11) 30 s leave room for any clock label.
    f.timeline->setZoomValue(11);
    EXPECT_EQ(f.ruler->majorInterval(), 30.0);
    // Further out each halving of the scale doubles the interval, once it no longer fits.
    f.timeline->setZoomValue(1.0 / 6.0);
    const double coarse = f.ruler->majorInterval();
    EXPECT_GT(coarse, 30.0);
    f.timeline->setZoomValue(1.0 / 12.0);
    EXPECT_EQ(f.ruler->majorInterval(), 2 * coarse);
    // The doubling stops at the number of seconds across the ruler: 20 points at a third of
    // a point a second are 60 s.
    f.timeline->setZoomValue(1.0 / 6.0);
    f.ruler->resize(20, 50);
    EXPECT_EQ(f.ruler->majorInterval(), 60.0);
}

TEST(TimelineRuler, LabelsReadAsSecondsOrClocksWithHundredths)
{
    TimelineFixture f({30});
    EXPECT_EQ(f.ruler->labelForTime(60), QStringLiteral("60.0 s"));
    f.timeDisplay.setGlobalTimeIsInMinutes(true);
    EXPECT_EQ(f.ruler->labelForTime(60), QStringLiteral("00:01:00:00"));
    EXPECT_EQ(f.ruler->labelForTime(90000.567), QStringLiteral("25:00:00:56"));
    EXPECT_EQ(f.ruler->labelForTime(0.29), QStringLiteral("00:00:00:29"));
}

TEST(TimelineRuler, APressSnapsLaterTestsWinning)
{
    // Clips of 100 s and 100 s: boundaries at 0, 100 and 200; the ruler at 2 points a second
    // (22 at zoom 11), everything attracting within 10 points.
    struct Case
    {
        const char *what;
        double clickSeconds;
        double playhead;
        QList<double> markers;
        bool magnet;
        double sought;
        double zoom = 1;
    };
    const Case cases[] = {
        {"nothing near", 50, 0, {}, true, 50},
        {"3 s after the playhead", 53, 50, {}, true, 50},
        {"6 s after the playhead", 56, 50, {}, true, 56},
        {"marker 4 s away, boundary 3 s from it", 93, 0, {97}, true, 100},
        {"a marker alone", 60, 0, {63}, true, 63},
        {"a marker at the end never attracts", 194, 0, {200}, true, 194},
        {"a boundary", 104, 0, {}, true, 100},
        {"beyond the end", 260, 0, {}, true, 200},
        {"magnet off", 53.5, 50, {55}, false, 53.5},
        {"magnet off beyond the end", 300, 0, {}, false, 200},
        // Zoomed in, the reach is as many points, fewer seconds: the piece's own times stay
        // within reach of the pointer.
        {"zoom 11: 3 s after the playhead", 53, 50, {}, true, 53, 11},
        {"zoom 11: 0.4 s after the playhead", 50.4, 50, {}, true, 50, 11},
        {"zoom 11: 2 s after a boundary", 102, 0, {}, true, 102, 11},
        {"zoom 11: 0.3 s before a marker", 59.7, 0, {60}, true, 60, 11},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TimelineFixture f({100, 100});
        f.timeline->drag().isMagnetic = c.magnet;
        f.ruler->setCurrentDynamicTimeValue(c.playhead);
        for (double m : c.markers)
            f.markers.list << MarkerRecord{m, QString()};
        f.timeline->setZoomValue(c.zoom);
        f.ruler->resize(int(1200 * c.zoom), 50);
        click(f.ruler, c.clickSeconds * 2 * c.zoom);
        ASSERT_EQ(f.transport.seeks.size(), 2);
        EXPECT_DOUBLE_EQ(f.transport.seeks.back(), c.sought);
        EXPECT_TRUE(f.transport.sliderMark);
        EXPECT_DOUBLE_EQ(f.ruler->currentTimeValue(), c.sought);
        if (c.sought != c.clickSeconds) {
            EXPECT_DOUBLE_EQ(f.ruler->currentMousePoint().x(), c.sought * 2 * c.zoom);
        }
        EXPECT_FALSE(f.ruler->canSeekTime());
    }
}

TEST(TimelineRuler, EffectEdgesSnapByPointsFromThePointer)
{
    // 200 s of composition over 600: W = 400 points, so an effect starting at 0.25 stands
    // at x 100 (50 s); the reach is 5 × 2 = 10 points.
    TimelineFixture f({100, 100});
    f.addRow(QStringLiteral("PlainEffect"), 0.25, 0.75);
    f.ruler->setCurrentDynamicTimeValue(-100);
    click(f.ruler, 109);
    EXPECT_DOUBLE_EQ(f.transport.seeks.back(), 50.0);
    click(f.ruler, 111);
    EXPECT_DOUBLE_EQ(f.transport.seeks.back(), 55.5);
}

TEST(TimelineRuler, APressWhileRebuildingOrNotReadyIsIgnoredWithItsDragAndRelease)
{
    for (bool working : {true, false}) {
        TimelineFixture f({100});
        f.clips.setVideoCompositionIsWorking(working);
        f.transport.ready = working; // the other reason
        sendToRuler(f.ruler, QEvent::MouseButtonPress, 40, Qt::LeftButton);
        sendToRuler(f.ruler, QEvent::MouseMove, 60, Qt::LeftButton);
        sendToRuler(f.ruler, QEvent::MouseButtonRelease, 60, Qt::NoButton);
        EXPECT_TRUE(f.transport.seeks.isEmpty());
        EXPECT_FALSE(f.ruler->isMouseDown());
    }
}

TEST(TimelineRuler, ADragSeeksAtEveryStepAndCountsLeftOfTheOriginAsZero)
{
    TimelineFixture f({100});
    f.timeline->drag().isMagnetic = false;
    sendToRuler(f.ruler, QEvent::MouseButtonPress, 40, Qt::LeftButton);
    EXPECT_TRUE(f.ruler->isMouseDown());
    sendToRuler(f.ruler, QEvent::MouseMove, 60, Qt::LeftButton);
    sendToRuler(f.ruler, QEvent::MouseMove, -30, Qt::LeftButton);
    sendToRuler(f.ruler, QEvent::MouseButtonRelease, 80, Qt::NoButton);
    EXPECT_EQ(f.transport.seeks, (QList<double>{20, 30, 0, 40}));
}

TEST(TimelineRuler, ScrollingEitherViewScrollsTheOtherSidewaysOnly)
{
    TimelineFixture f({100});
    f.timeline->resize(3000, 900);
    f.ruler->resize(3000, 50);
    f.scroll->resize(500, 300);
    f.rulerScroll->resize(500, 50);
    f.scroll->show();
    f.rulerScroll->show();
    TimelineScrollSync sync(f.scroll.get(), f.rulerScroll.get());
    f.scroll->horizontalScrollBar()->setValue(700);
    EXPECT_EQ(f.rulerScroll->horizontalScrollBar()->value(), 700);
    f.rulerScroll->horizontalScrollBar()->setValue(300);
    EXPECT_EQ(f.scroll->horizontalScrollBar()->value(), 300);
    f.scroll->verticalScrollBar()->setValue(200);
    EXPECT_EQ(f.rulerScroll->verticalScrollBar()->value(), 0);
    EXPECT_EQ(f.scroll->horizontalScrollBar()->value(), 300);
}

TEST(TimelineRuler, AResizeWidensTheRulerToTheTimelineOnly)
{
    TimelineFixture f({100});
    f.ruler->resize(800, 50);
    f.ruler->viewDidEndLiveResize();
    EXPECT_EQ(f.ruler->width(), 1200);
    f.ruler->resize(2000, 50);
    f.ruler->viewDidEndLiveResize();
    EXPECT_EQ(f.ruler->width(), 2000);
}
