// The filter time blocks: what each row draws (bars, end boxes, the time labels' places,
// paused rows), the mouse editing of a row's range and order, the "Item Menu" and its time
// commands, and the times typed in the edit-time popover with their undo.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLineEdit>

#include "TimelineFixture.h"
#include "support/TestEnvironment.h"
#include "timeline/ImageBrowserController.h"
#include "model/WindowActivity.h"
#include "controls/ExpandCollapseButton.h"
#include "controls/MousePositionView.h"
#include "controls/PositionPadDelegate.h"
#include "model/capabilities/PathFilter.h"
#include "model/capabilities/PlacedFilter.h"
#include "platform/image/FilterRegistry.h"

namespace filtertimesviewtest {

// The frames strip as the rows see it: its selection.
struct FakeFramesStrip : ImageBrowserController
{
    using ImageBrowserController::ImageBrowserController;
    TimeRange range = TimeRange::zero();
    TimeRange currentSelectedTimeRange() const override { return range; }
};

// A view's frame in its parent, in upward coordinates (y 0 at the parent's foot).
QRectF upwardFrame(const QWidget &view)
{
    const QRect g = view.geometry();
    return QRectF(g.x(), view.parentWidget()->height() - g.y() - g.height(), g.width(), g.height());
}

// Rows 1000 points wide over the fixture's chain.
struct Rows
{
    explicit Rows(double width = 1000)
    {
        FilterTimesView::Neighbours n;
        n.chain = &f.chain;
        n.rowCommands = &f.rowCommands;
        n.clock = &player;
        n.transport = &lengths;
        n.timeDisplay = &f.timeDisplay;
        n.undo = &f.undo;
        n.framesStrip = &framesStrip;
        n.markers = &f.markers;
        n.clips = &f.clips;
        f.rows->setNeighbours(n);
        f.rows->resize(int(width), 200);
        f.rows->setFilterViewAcceptsMouseEvents(true);
    }
    FilterTimesView &view() { return *f.rows; }
    void mouse(QEvent::Type type, QPointF p, Qt::MouseButton button = Qt::LeftButton)
    {
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent event(type, p, f.rows->mapToGlobal(p), type == QEvent::MouseMove ? Qt::NoButton : button, buttons,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(f.rows, &event);
    }
    void press(QPointF p) { mouse(QEvent::MouseButtonPress, p); }
    void drag(QPointF p) { mouse(QEvent::MouseMove, p); }
    void release(QPointF p) { mouse(QEvent::MouseButtonRelease, p); }
    std::pair<double, double> times(qsizetype i) { return FilterTimesView::rowTimes(f.rows->filterObjects.value(i)); }

    TimelineFixture f{{100}};
    // The record's flag starts taken, so that a release that clears it shows.
    FakeClock player = [] {
        FakeClock clock;
        clock.timeRecord.timeIsValid = true;
        return clock;
    }();
    FakeTransport lengths = [] {
        FakeTransport t;
        t.D = t.asset = t.item = 100;
        return t;
    }();
    WindowActivity activity;
    FakeFramesStrip framesStrip{player, lengths, f.timeDisplay, activity};
    bool timeIsValid() const { return player.timeRecord.timeIsValid; }
};

void expectTimes(std::pair<double, double> actual, double s, double e)
{
    EXPECT_NEAR(actual.first, s, 1e-9);
    EXPECT_NEAR(actual.second, e, 1e-9);
}

// An effect that follows a path and is placed with a position pad.
class PathEffect : public Filter, public PathFilter, public PlacedFilter
{
public:
    PathRecordRef path;
    QPointer<QObject> pad;
    PathRecordRef currentPath() const override { return path; }
    void setCurrentPath(const PathRecordRef &p) override { path = p; }
    Rect imageRect() const override { return {}; }
    QObject *mousePositionView() const override { return pad; }
    void setPositionDictionary(const VideoRectangleEntryRef &) override {}
};

// The controller as the pad reaches it: the positions it was asked to apply.
class PadController : public QObject, public PositionPadDelegate
{
public:
    QList<std::pair<QPointF, bool>> positions;
    bool playerItemIsReadyToPlay() const override { return true; }
    bool isPlaying() const override { return false; }
    void positionFilter(MousePositionView *pad) override { positions.append({pad->mousePoint(), pad->updateUndoForView()}); }
};

PathRecordRef pathRecord(const QString &name, double proposed)
{
    auto path = std::make_shared<PathRecord>();
    path->pathName = name;
    path->pathProposedTime = MediaTime::makeWithSeconds(proposed, 600);
    path->pathPercentPoints = {QPointF(0.1, 0.1), QPointF(0.2, 0.2), QPointF(0.3, 0.3)};
    path->pathTimes = {MediaTime::makeWithSeconds(0, 600), MediaTime::makeWithSeconds(1, 600),
                       MediaTime::makeWithSeconds(2, 600)};
    return path;
}

} // namespace filtertimesviewtest

using namespace filtertimesviewtest;

TEST(FilterTimesView, BarsBoxesAndThePlacesOfTheirTimes)
{
    using Labels = FilterTimesView::RowDrawing::Labels;
    Rows r;
    r.f.addRow(QStringLiteral("CIColorControls"), 0.100, 0.102);        // 2 points: nothing
    r.f.addRow(QStringLiteral("CIColorControls"), 0.2, 0.402, false);   // 202 points, paused
    r.f.addRow(QStringLiteral("CIColorControls"), 0.5, 0.54);           // narrow, mid-way: a
    r.f.addRow(QStringLiteral("CIColorControls"), 0.96, 0.995);         // at the right end: b
    r.f.addRow(QStringLiteral("CIColorControls"), 0.0, 0.03);           // at the left end: c
    r.f.effects.at(1)->setName(QStringLiteral("Colour"));
    QVariantMap info = r.view().filterObjects.at(1).toMap();
    info.insert(QStringLiteral("viewFilterInfo"), QStringLiteral("look.cube"));
    r.view().filterObjects[1] = info;

    const QList<FilterTimesView::RowDrawing> d = r.view().rowDrawings();
    ASSERT_EQ(d.size(), 5);
    EXPECT_FALSE(d.at(0).drawn);
    ASSERT_TRUE(d.at(1).drawn);
    EXPECT_EQ(d.at(1).bar, QRectF(201, 26, 200, 23));
    EXPECT_DOUBLE_EQ(d.at(1).alpha, 0.5);
    EXPECT_EQ(d.at(1).name, QStringLiteral("Colour - look.cube"));
    EXPECT_EQ(d.at(1).leftBox, QRectF(201, 26, 98, 23));
    EXPECT_DOUBLE_EQ(d.at(1).rightBox.left() - d.at(1).leftBox.right(), 4) << "a 4-point gap shows the name";
    EXPECT_EQ(d.at(1).labels, Labels::Inside);
    EXPECT_EQ(d.at(1).startText, QStringLiteral("20.0 s"));
    EXPECT_EQ(d.at(2).labels, Labels::StartLeftEndRight);
    EXPECT_LT(d.at(2).startLabel.right(), d.at(2).bar.left() + 0.5);
    EXPECT_EQ(d.at(3).labels, Labels::BothLeft);
    EXPECT_LE(d.at(3).endLabel.right(), d.at(3).bar.left() + 0.5);
    EXPECT_EQ(d.at(4).labels, Labels::BothRight);
    EXPECT_GE(d.at(4).startLabel.left(), d.at(4).bar.right() - 0.5);
    EXPECT_DOUBLE_EQ(d.at(2).alpha, 1.0);

    // While rows and entries differ in count every row is opaque; no room anywhere: no times.
    Rows narrow(60);
    narrow.f.addRow(QStringLiteral("CIColorControls"), 0.1, 0.5, false);
    narrow.view().filterObjects.append(narrow.view().filterObjects.first());
    const QList<FilterTimesView::RowDrawing> n = narrow.view().rowDrawings();
    EXPECT_DOUBLE_EQ(n.at(0).alpha, 1.0);
    EXPECT_EQ(n.at(0).labels, Labels::None);
    r.f.timeDisplay.setGlobalTimeIsInMinutes(true);
    EXPECT_EQ(r.view().rowDrawings().at(1).startText, QStringLiteral("00:00:20"));

    // Each time shows whole in the place made for it, as seconds and as a clock.
    for (const bool clock : {true, false}) {
        r.f.timeDisplay.setGlobalTimeIsInMinutes(clock);
        for (const FilterTimesView::RowDrawing &row : r.view().rowDrawings()) {
            if (row.labels == Labels::None)
                continue;
            EXPECT_EQ(r.view().shownLabel(row.startText, row.startLabel.width()).toStdString(), row.startText.toStdString());
            EXPECT_EQ(r.view().shownLabel(row.endText, row.endLabel.width()).toStdString(), row.endText.toStdString());
        }
    }
}

TEST(FilterTimesView, APressTakesAnEdgeOrTheWholeBarAndTheReleaseCommitsAChange)
{
    Rows r;
    r.f.addRow(QStringLiteral("CIColorControls"), 0.1, 0.2); // 100 points: edge zones of 10
    r.f.addRow(QStringLiteral("CIColorControls"), 0.5, 0.51); // 10 points: zones of 1

    r.press({105, 10}); // 5 points from the start: the start jumps there
    EXPECT_EQ(r.view().movingStart, 0);
    EXPECT_EQ(r.view().movingEnd, -1);
    expectTimes(r.times(0), 0.105, 0.2);
    r.drag({250, 10}); // past the end: the ends swap and the end follows
    expectTimes(r.times(0), 0.2, 0.25);
    EXPECT_EQ(r.view().movingEnd, 0);
    r.release({250, 10});
    ASSERT_EQ(r.f.rowCommands.ranges.size(), 1);
    EXPECT_FALSE(r.timeIsValid());

    // The middle without movement: nothing sent.
    r.press({225, 10});
    EXPECT_EQ(r.view().movingStart, 0);
    EXPECT_EQ(r.view().movingEnd, 0);
    r.release({225, 10});
    EXPECT_EQ(r.f.rowCommands.ranges.size(), 1);

    // The whole bar pushed past the right end is cut there.
    r.press({225, 10});
    r.drag({1000, 10});
    r.drag({925, 10});
    expectTimes(r.times(0), 0.9, 0.925);
    r.release({925, 10});
    EXPECT_EQ(r.f.rowCommands.ranges.size(), 2);

    // A 10-point bar is taken whole but for a point at each end; right of a bar, its end jumps.
    r.press({505, 30});
    EXPECT_EQ(r.view().movingStart + r.view().movingEnd, 0);
    r.release({505, 30});
    r.press({700, 30});
    expectTimes(r.times(1), 0.5, 0.7);
    r.release({700, 30});
    EXPECT_EQ(r.f.rowCommands.ranges.size(), 3);
    EXPECT_EQ(r.f.rowCommands.scrolls.size(), 5);

    // Not accepting the mouse: nothing at all.
    r.view().setFilterViewAcceptsMouseEvents(false);
    r.press({0, 30});
    r.release({0, 30});
    expectTimes(r.times(1), 0.5, 0.7);
}

TEST(FilterTimesView, AReorderReleaseTargetsTheRowUnderTheMouseWithinTheList)
{
    Rows r;
    for (int i = 0; i < 3; ++i)
        r.f.addRow(QStringLiteral("CIColorControls"), 0.1, 0.9);
    r.view().setIsReordering(true);
    for (const auto &[y, target] : {std::pair{-40.0, 0}, std::pair{200.0, 2}, std::pair{30.0, 1}}) {
        r.press({500, 60});
        EXPECT_TRUE(r.view().drawForReordering);
        r.drag({500, y});
        r.release({500, y});
        EXPECT_FALSE(r.view().drawForReordering);
        ASSERT_FALSE(r.f.rowCommands.moves.isEmpty());
        EXPECT_EQ(r.f.rowCommands.moves.last().value("filterBlockIndexFrom").toInt(), 2);
        EXPECT_EQ(r.f.rowCommands.moves.last().value("filterBlockIndexTo").toInt(), target) << y;
    }
    EXPECT_TRUE(r.f.rowCommands.ranges.isEmpty());
}

TEST(FilterTimesView, TheItemMenuAndItsTimeCommands)
{
    Rows r;
    r.f.addRow(QStringLiteral("CIColorControls"), 0.3, 0.6);
    FilterTimesView &v = r.view();
    v.updateMovingRectToIndex(0);
    EXPECT_EQ(contextMenuTitles(v.itemMenuItems()),
              (QStringList{"Edit Time...", "Set time to current selected video", "Set time to total duration",
                           "Set time to selected time range", "-", "Set start time to current time",
                           "Set end time to current time"}));
    r.f.markers.list = {{40, QStringLiteral("Intro")}};
    const ContextMenuItems withMarkers = v.itemMenuItems();
    EXPECT_EQ(withMarkers.size(), 10);
    EXPECT_EQ(contextMenuTitles(findContextMenuItem(withMarkers, QStringLiteral("Set end time to marker"))->submenu),
              QStringList{"Intro - 40.00 s"});

    r.player.now = 80; // after the end: start there, end at 1
    v.runCommand(FilterTimesView::UpdateFilterStartTimeCurrent, {});
    expectTimes(r.times(0), 0.8, 1);
    r.player.now = 10; // before the start: start at 0
    v.runCommand(FilterTimesView::UpdateFilterEndTimeCurrent, {});
    expectTimes(r.times(0), 0, 0.1);
    v.runCommand(FilterTimesView::UpdateFilterToVideoTotalDuration, {});
    expectTimes(r.times(0), 0, 1);
    const qsizetype sent = r.f.rowCommands.ranges.size();
    v.runCommand(FilterTimesView::UpdateFilterToVideoTotalDuration, {});
    EXPECT_EQ(r.f.rowCommands.ranges.size(), sent) << "already [0, 1]";
    v.runCommand(FilterTimesView::UpdateFilterToMarker, 100.0);
    v.runCommand(FilterTimesView::UpdateFilterToMarker, 0.0);
    EXPECT_EQ(r.f.rowCommands.ranges.size(), sent);
    v.runCommand(FilterTimesView::UpdateFilterToMarker, 40.0);
    expectTimes(r.times(0), 0.4, 1);
    r.framesStrip.range = TimeRange::make(MediaTime::makeWithSeconds(10, 600), MediaTime::makeWithSeconds(20, 600));
    v.runCommand(FilterTimesView::UpdateFilterToTimeRange, {});
    expectTimes(r.times(0), 0.1, 0.3);
    // Nothing to divide by: nothing happens.
    r.lengths.D = 0;
    v.runCommand(FilterTimesView::UpdateFilterEndToMarker, 20.0);
    expectTimes(r.times(0), 0.1, 0.3);

    // Forwarded from the timeline: after the menu has closed.
    r.lengths.D = 100;
    v.executeFilterActionForSelector(FilterTimesView::UpdateFilterEndToMarker, 20.0);
    expectTimes(r.times(0), 0.1, 0.3);
    testenv::spin(10);
    expectTimes(r.times(0), 0.1, 0.2);
}

TEST(FilterTimesView, TypedTimesAreCheckedAppliedAndUndone)
{
    Rows r;
    r.f.addRow(QStringLiteral("CIColorControls"), 0.02, 0.04); // 2 s to 4 s
    FilterTimesView &v = r.view();
    QWidget window;
    v.buildPopover(&window);
    v.updateMovingRectToIndex(0);
    v.updateFilterTime();
    QLineEdit *start = v.startTimeTextField();
    ASSERT_TRUE(start);
    EXPECT_EQ(start->text(), QStringLiteral("2"));
    EXPECT_EQ(v.endTimeTextField()->text(), QStringLiteral("4"));

    start->setText(QStringLiteral("5")); // after the end: refused
    v.updateStartTimeFrom(QVariant::fromValue<QObject *>(start));
    EXPECT_EQ(start->text(), QStringLiteral("2"));
    start->setText(QStringLiteral("2")); // the same value: nothing registered
    v.updateStartTimeFrom(QVariant::fromValue<QObject *>(start));
    EXPECT_TRUE(r.f.rowCommands.popoverApplies.isEmpty());
    EXPECT_FALSE(r.f.undo.canUndo());

    start->setText(QStringLiteral("1.5"));
    v.updateStartTimeFrom(QVariant::fromValue<QObject *>(start));
    expectTimes(r.times(0), 0.015, 0.04);
    ASSERT_EQ(r.f.rowCommands.popoverApplies.size(), 1);
    EXPECT_FALSE(r.timeIsValid());
    r.f.endTurn();
    r.f.undo.undo();
    expectTimes(r.times(0), 0.02, 0.04);
    EXPECT_EQ(start->text(), QStringLiteral("2"));
    r.f.undo.redo();
    expectTimes(r.times(0), 0.015, 0.04);
    EXPECT_EQ(start->text(), QStringLiteral("1.5"));
    EXPECT_EQ(r.f.rowCommands.popoverApplies.size(), 3);

    QLineEdit *end = v.endTimeTextField();
    end->setText(QStringLiteral("101")); // past the medium
    v.updateEndTimeFrom(QVariant::fromValue<QObject *>(end));
    EXPECT_EQ(end->text(), QStringLiteral("4"));
    r.lengths.asset = 0; // no medium: every value refused
    end->setText(QStringLiteral("3"));
    v.updateEndTimeFrom(QVariant::fromValue<QObject *>(end));
    expectTimes(r.times(0), 0.015, 0.04);
}

TEST(FilterTimesView, APathIsAssignedFromItsStartAndPutsTheEffectOnIt)
{
    static const bool registered = FilterRegistry::registerFilterName(
        QStringLiteral("PathEffect"), [] { return std::unique_ptr<Filter>(new PathEffect); }, {});
    (void)registered;
    Rows r;
    r.f.addRow(QStringLiteral("CIColorControls"), 0.2, 0.8);
    auto *effect = static_cast<PathEffect *>(r.f.addRow(QStringLiteral("PathEffect"), 0.2, 0.8));
    PadController controller;
    MousePositionView pad;
    pad.setVideoController(&controller);
    effect->pad = &pad;
    r.f.chain.pathsArray() = {pathRecord(QStringLiteral("A"), 30), pathRecord(QStringLiteral("B"), 90)};

    r.view().updateMovingRectToIndex(0);
    EXPECT_FALSE(contextMenuTitles(r.view().itemMenuItems()).contains("Assign path to filter")) << "follows no path";
    r.view().updateMovingRectToIndex(1);
    ContextMenuItems items = r.view().itemMenuItems();
    const ContextMenuItem *assign = findContextMenuItem(items, QStringLiteral("Assign path to filter"));
    ASSERT_TRUE(assign);
    EXPECT_EQ(contextMenuTitles(assign->submenu), (QStringList{"No path", "A", "B"}));

    // A starts at 30 s, inside [20, 80]: the range starts there; at 31.5 s the effect stands
    // on A's sample of 1 s.
    r.player.now = 31.5;
    r.view().runCommand(assign->submenu.at(1).command, assign->submenu.at(1).representedObject);
    EXPECT_EQ(effect->path, r.f.chain.pathsArray().at(0));
    expectTimes(r.times(1), 0.3, 0.8);
    ASSERT_EQ(controller.positions.size(), 1);
    EXPECT_EQ(controller.positions.first(), std::make_pair(QPointF(0.2, 0.2), true));
    items = r.view().itemMenuItems();
    assign = findContextMenuItem(items, QStringLiteral("Assign path to filter"));
    EXPECT_TRUE(assign->submenu.at(1).checked);
    EXPECT_FALSE(assign->submenu.at(0).checked);

    // B starts after the range's end: the path is followed, the range kept.
    r.view().assignPathToFilter(2);
    EXPECT_EQ(effect->path, r.f.chain.pathsArray().at(1));
    expectTimes(r.times(1), 0.3, 0.8);
    // No path: cleared, the range and the point kept.
    r.view().assignPathToFilter(0);
    EXPECT_FALSE(effect->path);
    expectTimes(r.times(1), 0.3, 0.8);
    EXPECT_EQ(controller.positions.size(), 2);
}

TEST(FilterTimesView, TheRowsTakeTheWholeAreaAndGiveItBack)
{
    Rows r;
    QWidget area; // the bottom area, as high as the two
    area.resize(800, 300);
    QScrollArea rows(&area), strip(&area);
    rows.resize(800, 100);
    strip.resize(800, 200);
    FilterTimesView::Neighbours n = r.view().neighbours();
    n.scrollViewInWindow = [&strip] { return &strip; };
    n.scrollView = &rows;
    r.view().setNeighbours(n);
    ExpandCollapseButton button;
    r.view().expandCollapseButton = &button;
    for (int i = 0; i < 3; ++i)
        r.f.addRow(QStringLiteral("CIColorControls"), 0, 1);

    ASSERT_EQ(button.buttonState(), 1u) << "collapsed when the window opens";
    r.view().expandCollapseScrollViewFrom(&button);
    EXPECT_EQ(button.buttonState(), 0u);
    EXPECT_EQ(upwardFrame(rows), QRectF(0, 0, 800, 300));
    EXPECT_EQ(upwardFrame(strip), QRectF(0, -200, 800, 200)) << "below the area, its size kept";
    EXPECT_EQ(r.view().height(), 300);
    r.view().expandCollapseScrollViewFrom(&button);
    EXPECT_EQ(button.buttonState(), 1u);
    EXPECT_EQ(upwardFrame(rows), QRectF(0, 200, 800, 100));
    EXPECT_EQ(upwardFrame(strip), QRectF(0, 0, 800, 200));
    EXPECT_EQ(r.view().height(), 100);

    // Twenty rows are 500 points high either way.
    for (int i = 3; i < 20; ++i)
        r.f.addRow(QStringLiteral("CIColorControls"), 0, 1);
    r.view().expandCollapseScrollViewFrom(&button);
    EXPECT_EQ(r.view().height(), 500);
    r.view().expandCollapseScrollViewFrom(&button);
    EXPECT_EQ(r.view().height(), 500);
}
