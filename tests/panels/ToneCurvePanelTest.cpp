/*
 * Builds the four tone curve panels in a test window and checks their layout, their place in the
 * effect chain, and how curve points travel between control, effect, record and rendered frame. A
 * point moved in the control goes through its binding to the effect, which changes the picture; a
 * point set on the effect by key comes back to the control. One table of panels drives the layout
 * and menu tests, and small lookup helpers find the curve view, its labels and its record. The
 * helpers that search a panel look at its direct children only, so the checks depend on controls
 * sitting straight on the panel.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>

#include <cstdio>

#include "LookPanelTestSupport.h"
#include "controls/FilterView.h"
#include "controls/ToneCurveView.h"
#include "controls/ToneCurveViewDelegate.h"
#include "effects/colour/ToneCurveClasses.h"
#include "effects/colour/ToneCurveEffect.h"
#include "panels/CompanionPanel.h"
#include "panels/PanelBuilders.h"
#include "panels/PanelControlInfo.h"
#include "panels/PanelGeometry.h"
#include "platform/image/Vector.h"
#include "support/TestEnvironment.h"

// Named after the file: unity builds compile it together with its neighbours.
namespace tonecurvepaneltest {

using looktest::LookWindow;
using looktest::channelChange;
using looktest::drag;

// Five points on the diagonal, y equal to x at steps of 0.25: the curve every new panel must start
// with, and the state an undo must return to.
const QList<QPointF> identityPoints{{0, 0}, {0.25, 0.25}, {0.5, 0.5}, {0.75, 0.75}, {1, 1}};

// One row for each panel. The name serves both to build the panel and as the curve effect's own
// name, while the title must appear on two labels and as the curve's object name.
struct CurvePanelCase
{
    const char *name;
    const char *companion;
    const char *title;
    uint viewType;
    const char *menuTitle;
};

// The curve for all channels has view type 3; red, green and blue have 0, 1 and 2. Only the
// channel rows have a menu title that differs from the panel title, by the added word "Channel".
const CurvePanelCase curvePanels[] = {
    {"ToneCurveFilter", "CIHighlightShadowAdjust", "Tone Curve", 3, "Tone Curve"},
    {"ToneCurveChannelRed", "HighlightShadowRed", "Tone Curve - Red", 0, "Tone Curve - Red Channel"},
    {"ToneCurveChannelGreen", "HighlightShadowGreen", "Tone Curve - Green", 1, "Tone Curve - Green Channel"},
    {"ToneCurveChannelBlue", "HighlightShadowBlue", "Tone Curve - Blue", 2, "Tone Curve - Blue Channel"},
};

// Gives null for a null panel as well as for a panel without a curve, so callers can assert on the
// result alone.
ToneCurveView *curveViewOf(QWidget *panel)
{
    return panel ? panel->findChild<ToneCurveView *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

// Returns the first match in child order. A curve panel carries its title twice, on the
// companion's heading and above the curve, and the layout test relies on the heading being found
// first.
QLabel *labelWithText(QWidget *panel, const QString &text)
{
    for (QLabel *label : panel->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (label->text() == text)
            return label;
    }
    return nullptr;
}

QPointF pointOf(const Filter &effect, int index)
{
    const Vector v = effect.valueForKey(QStringLiteral("inputPoint%1").arg(index)).value<Vector>();
    return {v.x(), v.y()};
}

// Reads the points from the effect by key, inputPoint0 upwards, so a comparison with the control's
// points shows whether both sides agree.
QList<QPointF> pointsOf(const Filter &effect)
{
    QList<QPointF> points;
    for (int i = 0; i < ToneCurveView::PointCount; ++i)
        points.append(pointOf(effect, i));
    return points;
}

// Counts the steps by undoing them all, then redoes as many, which leaves the stack as it was
// found. Older steps count too, so a test interested in one action clears the stack beforehand.
int undoSteps(UndoManager &undo)
{
    testenv::spin();
    int count = 0;
    while (undo.canUndo()) {
        undo.undo();
        ++count;
    }
    // Redoing exactly the counted number, rather than until nothing is left, keeps steps that were
    // already undone before the call undone.
    for (int k = 0; k < count; ++k)
        undo.redo();
    testenv::spin();
    return count;
}

// A flat opaque frame of one colour.
QImage flatFrame(QColor colour)
{
    // Full opacity means the premultiplied format stores the colour's channels unchanged.
    QImage frame(32, 24, QImage::Format_ARGB32_Premultiplied);
    frame.fill(colour);
    return frame;
}

// GoogleTest makes a new fixture object for each test, so each one starts with its own window and
// an empty chain.
class ToneCurvePanels : public ::testing::Test
{
protected:
    FilterView *build(const char *name) { return c.createViewForFilterName(QString::fromLatin1(name)); }
    // Matches the record by the control it belongs to, not by its key, so the key itself can still
    // be checked. The panel must already have a panel record.
    FilterControlRecordRef curveRecord(QWidget *panel)
    {
        const auto record = c.panelRecordForView(panel);
        for (const auto &[control, r] : record->objects) {
            if (control.data() == curveViewOf(panel))
                return r;
        }
        return nullptr;
    }

    LookWindow c;
};

TEST_F(ToneCurvePanels, GeometryEntriesAndRecordsOfTheFourPanels)
{
    for (const CurvePanelCase &k : curvePanels) {
        SCOPED_TRACE(k.name);
        // The chain is an optional that stays unset until the first effect is added. All four
        // passes share one window and each adds three entries, so this is 0, 3, 6 and 9.
        const qsizetype before = c.objectValues().allFilters ? c.objectValues().allFilters->size() : 0;
        FilterView *panel = build(k.name);
        ASSERT_TRUE(panel);
        // The companion's panel on its own is the yardstick for height and heading. It is added
        // after the curve panel, so its entry lands behind the two that are checked below.
        FilterView *companionAlone =
            c.addFilter(QString::fromLatin1(k.companion), nullptr, PanelViewMinYMargin, true, k.title);
        ASSERT_TRUE(companionAlone);

        // 245 points below what the companion's panel takes; its controls keep their place
        // under the top edge.
        EXPECT_EQ(panel->height(), companionAlone->height() + 245);
        const QLabel *heading = labelWithText(panel, k.title);
        const QLabel *headingAlone = labelWithText(companionAlone, k.title);
        ASSERT_TRUE(heading && headingAlone);
        EXPECT_EQ(heading->geometry().top(), headingAlone->geometry().top());

        // The 200 x 200 control centred in the column's visible width, 18 above the bottom,
        // in its channel's colour, with the title right above it.
        ToneCurveView *view = curveViewOf(panel);
        ASSERT_TRUE(view);
        const double scroller = c.scrollView()->verticalScrollBar()->sizeHint().width();
        // A panel 300 wide with a scroll bar of 16 gives (300 - 16) / 2 - 100 = 42 as the left
        // edge.
        const QRectF frame((panel->width() - scroller) / 2 - 100, 18, 200, 200);
        EXPECT_EQ(PanelGeometry::frame(view), frame);
        EXPECT_EQ(view->toneCurveViewType(), k.viewType);
        const auto binding = c.editOf(view);
        ASSERT_TRUE(binding);
        EXPECT_EQ(view->videoController(), binding.get()) << "the curve reports to its binding";
        QLabel *title = nullptr;
        // The heading has the same text, so it is excluded by pointer; what remains is the label
        // belonging to the curve.
        for (QLabel *label : panel->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (label->text() == QLatin1String(k.title) && label != heading)
                title = label;
        }
        ASSERT_TRUE(title);
        // These frames count y upwards from the panel's bottom: 18 + 200 is the top of the curve,
        // and a gap of 10 puts the label at 228.
        EXPECT_EQ(PanelGeometry::frame(title), QRectF(frame.x(), 228, 200, 17));

        // "filters" and "allFilters": the companion, then the curve.
        const auto record = c.panelRecordForView(panel);
        ASSERT_EQ(record->filters.size(), 2);
        Filter *companion = record->filters[0]->filterObject.get();
        Filter *curve = record->filters[1]->filterObject.get();
        EXPECT_EQ(companion->name(), QString::fromLatin1(k.companion));
        EXPECT_EQ(curve->name(), QString::fromLatin1(k.name));
        EXPECT_EQ(curve->objectName(), QString::fromLatin1(k.title));
        const QList<FilterEntryRef> &chain = *c.objectValues().allFilters;
        // Companion, curve and the separately added companion make three new entries.
        ASSERT_EQ(chain.size(), before + 3);
        EXPECT_EQ(chain[before], record->filters[0]);
        EXPECT_EQ(chain[before + 1], record->filters[1]);
        EXPECT_TRUE(record->filters[1]->filterState);
        EXPECT_EQ(record->filters[1]->filterTransition, (QList<double>{0, 0}));

        // The curve's record holds the identity curve, and so does the effect.
        const FilterControlRecordRef r = curveRecord(panel);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->objectKey, QStringLiteral("inputPoints"));
        EXPECT_EQ(r->objectFilter.data(), curve);
        // The value is a pair of lists: five booleans first, then the five points. The drag test
        // reads the points from index 1 in the same way.
        const QVariantList value = r->objectValue.toList();
        ASSERT_EQ(value.size(), 2);
        EXPECT_EQ(value[0].toList(), (QVariantList{false, false, false, false, false}));
        QList<QPointF> recorded;
        for (const QVariant &p : value[1].toList())
            recorded.append(p.toPointF());
        EXPECT_EQ(recorded, identityPoints);
        EXPECT_EQ(pointsOf(*curve), identityPoints);
        EXPECT_EQ(view->percentPoints(), identityPoints);
    }
}

TEST_F(ToneCurvePanels, AMainEffectNeedsACompanionPanelToJoin)
{
    // Without a companion's panel record nothing is filed.
    FilterView stray;
    // The same effect is offered twice, so the refused first attempt must leave it fit to be filed
    // by the second.
    auto curve = std::shared_ptr<Filter>(makeToneCurve(QStringLiteral("ToneCurveFilter")));
    EXPECT_EQ(CompanionPanel::appendMainFilter(c.builder, &stray, curve), nullptr);
    EXPECT_FALSE(c.objectValues().allFilters.has_value());

    // With one, the main effect goes right behind its companion, even when other entries
    // follow it.
    FilterView *panel = c.addFilter(QStringLiteral("CIHighlightShadowAdjust"), nullptr, PanelViewMinYMargin, true);
    // This second effect makes the position meaningful: simply appending would put the curve at
    // index 2, while joining its companion puts it at 1.
    ASSERT_TRUE(c.addFilter(QStringLiteral("CIColorControls"), nullptr, PanelViewMinYMargin, true));
    const FilterEntryRef entry = CompanionPanel::appendMainFilter(c.builder, panel, curve);
    ASSERT_TRUE(entry);
    ASSERT_EQ(c.objectValues().allFilters->size(), 3);
    EXPECT_EQ(c.objectValues().allFilters->at(1), entry);
    EXPECT_EQ(c.panelRecordForView(panel)->filters.last(), entry);
}

TEST_F(ToneCurvePanels, ADragSetsTheCurveReRendersAndLeavesOneUndoStep)
{
    // The channels lie near the middle of the range, about 0.39, 0.47 and 0.55, where raising the
    // middle point shows clearly.
    c.holdFrame(flatFrame(QColor(100, 120, 140)));
    QWidget *panel = c.addFilterFrom(QStringLiteral("ToneCurveFilter"));
    ASSERT_TRUE(panel);
    ToneCurveView *view = curveViewOf(panel);
    Filter *curve = c.panelRecordForView(panel)->filters[1]->filterObject.get();
    // The reference picture is taken with the panel already in place, and the undo stack is
    // cleared after that, so only the drag is measured and counted.
    const QImage unchanged = c.shownImage();
    c.undoManager()->removeAllActions();
    const int renders = c.renders();

    // The middle point, from (100, 100) up to (100, 140) of the 200-point control.
    drag(view, {100, 100}, {100, 140});
    // Moving 40 of the control's 200 points is 0.2, so y goes from 0.5 to 0.7 while x stays.
    EXPECT_EQ(pointOf(*curve, 2), QPointF(0.5, 0.7));
    EXPECT_EQ(view->percentPoints()[2], QPointF(0.5, 0.7));
    EXPECT_GT(c.renders(), renders);
    EXPECT_GT(looktest::meanLuma(c.shownImage()), looktest::meanLuma(unchanged) + 10);
    EXPECT_EQ(undoSteps(*c.undoManager()), 1);
    // Counting the steps has just undone and redone the drag, so this also shows that a redo
    // brings the record back.
    EXPECT_EQ(curveRecord(panel)->objectValue.toList().value(1).toList().value(2).toPointF(), QPointF(0.5, 0.7));

    c.undoManager()->undo();
    testenv::spin();
    EXPECT_EQ(pointsOf(*curve), identityPoints);
    EXPECT_EQ(view->percentPoints(), identityPoints);
    EXPECT_LT(looktest::meanDifference(c.shownImage(), unchanged), 0.5);

    c.undoManager()->redo();
    testenv::spin();
    EXPECT_EQ(pointOf(*curve, 2), QPointF(0.5, 0.7));
    EXPECT_EQ(view->percentPoints()[2], QPointF(0.5, 0.7));
}

TEST_F(ToneCurvePanels, PointsSetOnTheEffectShowInTheControl)
{
    FilterView *panel = build("ToneCurveChannelGreen");
    ToneCurveView *view = curveViewOf(panel);
    Filter *curve = c.panelRecordForView(panel)->filters[1]->filterObject.get();
    // As a keyframe, a preset or a project file sets a point: by key.
    curve->setValue(QStringLiteral("inputPoint3"), QVariant::fromValue(Vector::withXY(0.7, 0.9)));
    // Only point 3 may differ; the other four must stay on the diagonal.
    QList<QPointF> expected = identityPoints;
    expected[3] = QPointF(0.7, 0.9);
    EXPECT_EQ(view->percentPoints(), expected);
    // Other inputs leave the control alone.
    curve->setValue(QStringLiteral("inputImage"), QVariant());
    EXPECT_EQ(view->percentPoints(), expected);
}

TEST_F(ToneCurvePanels, TheColourMenuListsTheCurvesAndItsRowsAddThePanels)
{
    QComboBox adjustments;
    c.setAdjustmentsPopUp(&adjustments);
    // The pop-up has to be handed over first, since this call fills it and the titles are read
    // from it next.
    c.setupFilterPopUpButtons();
    QStringList titles;
    for (int i = 0; i < adjustments.count(); ++i)
        titles.append(adjustments.itemText(i));
    for (const CurvePanelCase &k : curvePanels) {
        SCOPED_TRACE(k.name);
        EXPECT_TRUE(PanelBuilders::buildsRealEffect(QString::fromLatin1(k.name)));
        ASSERT_TRUE(titles.contains(QString::fromLatin1(k.menuTitle)));

        const qsizetype before = c.objectValues().allFilters ? c.objectValues().allFilters->size() : 0;
        // Selecting a row in code does not emit the combo box's activated signal, so the handler
        // is called directly afterwards, as a user's choice would do.
        adjustments.setCurrentIndex(int(titles.indexOf(QString::fromLatin1(k.menuTitle))));
        c.popUpColorFilterFrom(&adjustments);
        EXPECT_EQ(adjustments.currentIndex(), 0);
        ASSERT_EQ(c.objectValues().allFilters->size(), before + 2);
        const Filter *companion = c.objectValues().allFilters->at(before)->filterObject.get();
        const Filter *curve = c.objectValues().allFilters->at(before + 1)->filterObject.get();
        EXPECT_EQ(companion->name(), QString::fromLatin1(k.companion));
        EXPECT_EQ(curve->name(), QString::fromLatin1(k.name));
        // The times list must keep one entry for each effect in the chain, companions included.
        EXPECT_EQ(c.times->filterObjects.size(), c.objectValues().allFilters->size());
    }
    // The pop-up is local to this test and the window outlives it, so the window must let go of it
    // here.
    c.setAdjustmentsPopUp(nullptr);
}

TEST_F(ToneCurvePanels, ACurveChangesOnlyItsChannelsOfTheRenderedFrame)
{
    const struct
    {
        const char *name;
        bool red, green, blue;
    } cases[] = {{"ToneCurveFilter", true, true, true},
                 {"ToneCurveChannelRed", true, false, false},
                 {"ToneCurveChannelGreen", false, true, false},
                 {"ToneCurveChannelBlue", false, false, true}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        // A new window for each case keeps the curves of earlier cases out of the picture.
        LookWindow window;
        window.holdFrame(flatFrame(QColor(100, 120, 140)));
        QWidget *panel = window.addFilterFrom(QString::fromLatin1(k.name));
        ASSERT_TRUE(panel);
        const QRgb before = window.shownImage().pixel(5, 5);
        ToneCurveView *view = curveViewOf(panel);
        QList<QPointF> points = view->percentPoints();
        // Raises the middle point from 0.5 to 0.8 in the control alone; the effect learns of it
        // only through the report to the binding below.
        points[2] = QPointF(0.5, 0.8);
        view->setPercentPoints(points);
        // The curve reports to its binding, as to its delegate.
        auto *binding = dynamic_cast<ToneCurveViewDelegate *>(view->videoController());
        ASSERT_TRUE(binding);
        binding->viewFilter(view);
        const QRgb after = window.shownImage().pixel(5, 5);
        // Comparing two booleans checks both directions: a channel the curve covers must rise by
        // more than 20, and one it does not cover must not.
        EXPECT_EQ(qRed(after) > qRed(before) + 20, k.red) << qRed(before) << " → " << qRed(after);
        EXPECT_EQ(qGreen(after) > qGreen(before) + 20, k.green) << qGreen(before) << " → " << qGreen(after);
        EXPECT_EQ(qBlue(after) > qBlue(before) + 20, k.blue) << qBlue(before) << " → " << qBlue(after);
        // The check above would still accept a channel that got darker, so uncovered channels must
        // also stay within 1 of their old value.
        if (!k.red) {
            EXPECT_NEAR(qRed(after), qRed(before), 1);
        }
        if (!k.green) {
            EXPECT_NEAR(qGreen(after), qGreen(before), 1);
        }
        if (!k.blue) {
            EXPECT_NEAR(qBlue(after), qBlue(before), 1);
        }
    }
}

} // namespace tonecurvepaneltest
