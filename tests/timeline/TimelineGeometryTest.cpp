// The timeline's state at wake, its modes, its geometry (composition width, row heights,
// the row under a height, the view's height), the two zooms with the pinch and the resets,
// and its time texts.

#include <gtest/gtest.h>

#include <QPushButton>
#include <QSlider>

#include "TimelineFixture.h"
#include "controls/Popover.h"
#include "controls/SliderDoubleValue.h"

// No neighbours or views are set here, so these are the view's own defaults. The width follows
// from them: 600 s at 2 points a second and zoom 1 is 1200.
TEST(TimelineGeometry, AWakingViewHoldsItsInitialValues)
{
    TimelineView v;
    EXPECT_EQ(v.width(), 1200);
    EXPECT_EQ(v.timelineDuration(), 600.0);
    EXPECT_EQ(v.timelineScaleFactor(), 2.0);
    EXPECT_EQ(v.zoomValue(), 1.0);
    EXPECT_EQ(v.zoomVerticalValue(), 1.0);
    EXPECT_EQ(v.frameHeight(), 110.0);
    EXPECT_EQ(v.frameBaseHeight(), 110.0);
    EXPECT_EQ(v.frameHoffset(), 10.0);
    EXPECT_EQ(v.frameWoffset(), 0.0);
    EXPECT_EQ(v.frameFilterBaseHeight(), 50.0);
    EXPECT_EQ(v.lineWidth(), 2.0);
    EXPECT_TRUE(v.drag().isMagnetic);
    EXPECT_TRUE(v.drag().isCutSplit);
    EXPECT_FALSE(v.drag().isReordering);
    EXPECT_FALSE(v.drag().isMouseDown);
    // NotFound stands for no block, row or edge; index 0 would mean the first one.
    for (qsizetype index : {v.currentSelectedBlock(), v.drag().movingBlock, v.drag().subBlock, v.drag().lastCutSplitBlock,
                            v.drag().indexOfSelectedFilter, v.drag().movingFilterBlock, v.drag().movingStart, v.drag().movingEnd,
                            v.drag().movingFilterStart, v.drag().movingFilterEnd, v.drag().movingCutSplitStart, v.drag().movingCutSplitEnd})
        EXPECT_EQ(index, TimelineView::NotFound);
    EXPECT_EQ(v.drag().cutSplitStart, 0.0);
    EXPECT_EQ(v.drag().cutSplitEnd, 1.0);
    EXPECT_EQ(v.drag().blockPercentStartTime, 0.0);
    EXPECT_EQ(v.drag().blockPercentEndTime, 1.0);
    EXPECT_TRUE(v.drag().transitionTimes.isEmpty());
    EXPECT_FALSE(v.drag().proposedTimesFromTimelineView);

    // Setters store and do nothing else: not even a clamp.
    v.setZoomValue(40.0);
    v.drag().cutSplitEnd = 7.0;
    EXPECT_EQ(v.zoomValue(), 40.0);
    EXPECT_EQ(v.width(), 1200);
    EXPECT_EQ(v.drag().cutSplitEnd, 7.0);
}

TEST(TimelineGeometry, ModeButtonsBehaveAsRadioPairs)
{
    TimelineView v;
    QPushButton cutSplit, trim, reorder, move, cut, split, magnet;
    // The cut and split buttons stay uncheckable: they are actions whose enabled state follows the
    // mode, not members of a pair.
    for (QPushButton *b : {&cutSplit, &trim, &reorder, &move, &magnet})
        b->setCheckable(true);
    cutSplit.setChecked(true);
    move.setChecked(true);
    magnet.setChecked(true);
    TimelineViews views;
    views.cutSplitButton = &cutSplit;
    views.trimButton = &trim;
    views.reorderFiltersButton = &reorder;
    views.moveFiltersButton = &move;
    views.timelineCutButton = &cut;
    views.timelineSplitButton = &split;
    v.setViews(views);

    // click() flips the button's checked state as a user's press does; the action is then called
    // with that button as its sender.
    trim.click();
    v.updateCompositionTrimFrom(&trim);
    EXPECT_FALSE(v.drag().isCutSplit);
    EXPECT_FALSE(cutSplit.isChecked());
    EXPECT_FALSE(cut.isEnabled());
    EXPECT_FALSE(split.isEnabled());
    // Pressing the trim button again leaves it on and the mode as it is.
    trim.click();
    // The second click has just unchecked the button, so the action must check it again, or
    // neither button of the pair would be on.
    v.updateCompositionTrimFrom(&trim);
    EXPECT_TRUE(trim.isChecked());
    EXPECT_FALSE(v.drag().isCutSplit);

    cutSplit.click();
    v.updateCompositionCutSplitFrom(&cutSplit);
    EXPECT_TRUE(v.drag().isCutSplit);
    EXPECT_FALSE(trim.isChecked());
    EXPECT_TRUE(cut.isEnabled());

    reorder.click();
    v.updateFilterReorderingFrom(&reorder);
    EXPECT_TRUE(v.drag().isReordering);
    EXPECT_FALSE(move.isChecked());
    move.click();
    v.updateFilterMoveFrom(&move);
    EXPECT_FALSE(v.drag().isReordering);
    EXPECT_FALSE(reorder.isChecked());

    // The magnet has no partner: its mode follows its own checked state, off after one click and
    // on again after the next.
    magnet.click();
    v.timelineMagneticFrom(&magnet);
    EXPECT_FALSE(v.drag().isMagnetic);
    magnet.click();
    v.timelineMagneticFrom(&magnet);
    EXPECT_TRUE(v.drag().isMagnetic);
}

TEST(TimelineGeometry, TheCompositionTakesItsShareOfTheWidth)
{
    TimelineFixture f({30, 60});
    EXPECT_DOUBLE_EQ(f.timeline->compositionWidth(), 180.0); // 90 s of 600 at 1200 points
    // 900 s would need 1800 points at this scale, but the width stops at the view's 1200.
    f.transport.D = 900;
    EXPECT_DOUBLE_EQ(f.timeline->compositionWidth(), 1200.0);
    f.transport.D = 0;
    EXPECT_DOUBLE_EQ(f.timeline->compositionWidth(), 0.0);
}

TEST(TimelineGeometry, RowsStackWithTheirHeightsAndAHeightFindsItsRow)
{
    TimelineFixture f({30});
    // Even height 0 finds nothing while there are no rows; with rows it belongs to the first.
    EXPECT_EQ(f.timeline->calculateIndexForYPosition(0), TimelineView::NotFound); // no rows
    f.addRow(QStringLiteral("PlainEffect"), 0, 1);
    f.addRow(QStringLiteral("MusicFilter"), 0, 1);
    auto *frames = dynamic_cast<FakeFramesEffect *>(f.addRow(QStringLiteral("AnimationFilter"), 0, 1));
    ASSERT_TRUE(frames);
    QSlider vertical;
    setSliderDoubleRange(&vertical, 0.5, 3.0);
    setSliderDoubleValue(&vertical, 2.0);
    f.timeline->updateVerticalZoomValue(&vertical);
    EXPECT_EQ(f.timeline->frameHeight(), 220.0);

    // A plain row is 25 high whatever the vertical zoom. A row showing frames takes its base of 50
    // times the zoom of 2, so 100, and the three stack to 25 + 25 + 100 = 150.
    EXPECT_EQ(f.timeline->calculateHeightForIndex(0), 25.0);
    EXPECT_EQ(f.timeline->calculateHeightForIndex(2), 100.0);
    EXPECT_EQ(f.timeline->calculateTotalHeight(), 150.0);
    EXPECT_EQ(f.timeline->calculatePreviusFilterHeightForIndex(2), 50.0);
    // A row includes its lower bound and excludes its upper one: 24.9 is in row 0 and 25 in row 1.
    // Below zero there is no row, but past the total of 150 the last row still answers.
    const struct
    {
        double y;
        qsizetype row;
    } cases[] = {{-0.5, TimelineView::NotFound}, {0, 0}, {24.9, 0}, {25, 1}, {49.9, 1}, {50, 2}, {149, 2}, {1000, 2}};
    for (const auto &c : cases)
        EXPECT_EQ(f.timeline->calculateIndexForYPosition(c.y), c.row) << c.y;

    // A frame row without frames, or with their drawing off, is an ordinary row.
    frames->available = false;
    EXPECT_EQ(f.timeline->calculateHeightForIndex(2), 25.0);
    frames->available = true;
    frames->allows = false;
    // Both conditions are needed: the frames are available again here, yet switching their drawing
    // off is enough to bring the row back to 25.
    EXPECT_EQ(f.timeline->calculateHeightForIndex(2), 25.0);
}

TEST(TimelineGeometry, TheViewIsAtLeastAsHighAsItsRows)
{
    TimelineFixture f({30});
    // The scroll area is made lower than the rows, so that the rows decide the height and not the
    // visible area.
    f.scroll->resize(1000, 200);
    for (int i = 0; i < 20; ++i)
        f.addRow(QStringLiteral("PlainEffect"), 0, 1);
    // The chain's change gave the view its height: 10 + 110 + 20 × 25.
    EXPECT_EQ(f.timeline->height(), 620);
    EXPECT_EQ(f.timeline->preferredHeight(), 620.0);
    f.scroll->resize(1000, 900);
    // Now the visible area outgrows the 620 of the rows. The bound sits a little under 900 to
    // leave room for what the scroll area itself takes up.
    EXPECT_GE(f.timeline->preferredHeight(), 880.0);
}

// The mapping has two straight parts that meet at slider 5, zoom 1. Above it each slider step adds
// 2, so 7.5 gives 1 + 2.5 × 2 = 6; below it the zoom is (slider + 1) / 6, so 2 gives 0.5. The way
// back is checked more loosely, as the slider value is a float.
TEST(TimelineGeometry, TheSliderMapsToTheZoomAndBack)
{
    const struct
    {
        float slider;
        double zoom;
    } cases[] = {{5, 1.0}, {6, 3.0}, {4, 5.0 / 6.0}, {0, 1.0 / 6.0}, {10, 11.0}, {7.5, 6.0}, {2, 0.5}};
    for (const auto &c : cases) {
        EXPECT_NEAR(TimelineView::zoomForSliderValue(c.slider), c.zoom, 1e-12) << c.slider;
        EXPECT_NEAR(TimelineView::sliderValueForZoom(c.zoom), c.slider, 1e-5) << c.zoom;
    }
}

TEST(TimelineGeometry, ZoomResizesTheViewAndTheRulerAndKeepsTheSeekMarkOnItsTime)
{
    TimelineFixture f({30});
    QSlider slider;
    setSliderDoubleRange(&slider, 0, 10);
    setSliderDoubleValue(&slider, 5);
    TimelineViews views = f.timeline->views();
    views.zoomSlider = &slider;
    // The pinch and the reset write the slider's value back, so the view has to know the slider
    // before they are called.
    f.timeline->setViews(views);
    // At 2 points a second, x 100 is the time 50 s. With the zoom at 3 a second takes 6 points, so
    // the mark must move to 300 to stay on it.
    f.ruler->setCurrentMousePoint(QPointF(100, 0));

    setSliderDoubleValue(&slider, 6);
    f.timeline->updateZoomValue(&slider);
    EXPECT_EQ(f.timeline->zoomValue(), 3.0);
    EXPECT_EQ(f.timeline->width(), 3600);
    EXPECT_GE(f.ruler->width(), 3600);
    EXPECT_DOUBLE_EQ(f.ruler->currentMousePoint().x(), 300.0);

    // The pinch adds and clamps: past 11 the slider stops at 10, below 1/6 at 0.
    f.timeline->magnifyWithEvent(20);
    // The pinch is added to the zoom, not to the slider: 3 + 20 is far past the end, so the slider
    // stops at 10, which is zoom 11.
    EXPECT_EQ(f.timeline->zoomValue(), 11.0);
    EXPECT_EQ(sliderDoubleValue(&slider), 10.0);
    f.timeline->magnifyWithEvent(-20);
    EXPECT_EQ(sliderDoubleValue(&slider), 0.0);
    EXPECT_DOUBLE_EQ(f.timeline->zoomValue(), 1.0 / 6.0);
    EXPECT_EQ(f.timeline->width(), 200);
    // 1/6 + 1/2 + 1/3 is 1, reached from the lower limit. The comparison has a tolerance because
    // the zoom passes through the slider's float value.
    f.timeline->magnifyWithEvent(0.5 + 1.0 / 3.0);
    EXPECT_NEAR(f.timeline->zoomValue(), 1.0, 1e-6);

    // The reset returns to 1, and does nothing at exactly 1.
    f.timeline->magnifyWithEvent(1.0);
    // The pinch before this took the zoom to about 2, so the reset has something to undo. It must
    // land on exactly 1, since the next reset does nothing only at that value.
    f.timeline->resetZoomValueFrom(nullptr);
    EXPECT_EQ(f.timeline->zoomValue(), 1.0);
    EXPECT_EQ(sliderDoubleValue(&slider), 5.0);
    EXPECT_EQ(f.timeline->width(), 1200);
    // A width of 900 does not match zoom 1, so it shows whether the second reset touches the view:
    // a recomputed width would be 1200.
    f.timeline->resize(900, f.timeline->height());
    f.timeline->resetZoomValueFrom(nullptr);
    EXPECT_EQ(f.timeline->width(), 900);
}

TEST(TimelineGeometry, TheVerticalZoomScalesTheClipRowAndItsResetReturnsTo1)
{
    TimelineFixture f({30});
    QSlider vertical;
    setSliderDoubleRange(&vertical, 0.5, 3.0);
    setSliderDoubleValue(&vertical, 1.5);
    TimelineViews views = f.timeline->views();
    views.zoomVerticalSlider = &vertical;
    f.timeline->setViews(views);
    f.timeline->updateVerticalZoomValue(&vertical);
    // The base height of 110 times 1.5 is 165.
    EXPECT_EQ(f.timeline->frameHeight(), 165.0);
    f.timeline->resetVerticalZoomValueFrom(nullptr);
    EXPECT_EQ(f.timeline->zoomVerticalValue(), 1.0);
    EXPECT_EQ(f.timeline->frameHeight(), 110.0);
    EXPECT_EQ(sliderDoubleValue(&vertical), 1.0);
}

TEST(TimelineGeometry, TheZoomPopoverOpensUnlessAnotherPopoverIsOpen)
{
    TimelineFixture f({30});
    QWidget window;
    window.resize(800, 600);
    auto *controls = new QWidget(&window);
    controls->setGeometry(0, 500, 800, 40);
    window.show();
    // The neighbours are copied, changed and set again, which keeps the fixture's other fakes in
    // place.
    TimelineNeighbours n = f.timeline->neighbours();
    n.videoControlsView = controls;
    f.timeline->setNeighbours(n);
    auto *popover = qobject_cast<Popover *>(f.timeline->makeZoomPopover(&window));
    f.clips.popovers().setTimelineZoomPopover(popover);

    f.clips.popovers().buildEditPopovers(&window);
    // An edit popover is open during the first request, which must be dropped rather than kept for
    // later: only the request made after hiding it shows the zoom popover.
    f.clips.popovers().popover()->show();
    f.timeline->showZoomPopoverFrom(nullptr);
    EXPECT_FALSE(popover->isShown());
    f.clips.popovers().popover()->hide();
    f.timeline->showZoomPopoverFrom(nullptr);
    EXPECT_TRUE(popover->isShown());
    // Its sliders are the view's, and moving them zooms it.
    EXPECT_EQ(sliderDoubleValue(f.timeline->views().zoomSlider), 5.0);
    EXPECT_EQ(sliderDoubleValue(f.timeline->views().zoomVerticalSlider), 1.0);
    // triggerAction moves the slider as a user would, and no zoom action is called by hand, so
    // this also checks that the popover's sliders are connected to the view.
    f.timeline->views().zoomSlider->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(f.timeline->zoomValue(), 11.0);
    EXPECT_EQ(f.timeline->width(), 600 * 2 * 11);
    f.timeline->views().zoomVerticalSlider->triggerAction(QAbstractSlider::SliderToMaximum);
    // The vertical slider's maximum is 3, and 110 × 3 is 330.
    EXPECT_EQ(f.timeline->frameHeight(), 330.0);
}

// The display mode is read at each call, so the same time changes its text once the mode changes.
// The clock form drops the fraction, 75.5 s reading 00:01:15, and its hours do not wrap at 24:
// 90000 s is 25 hours.
TEST(TimelineGeometry, TimesReadAsSecondsOrClocks)
{
    TimelineFixture f;
    EXPECT_EQ(f.timeline->stringInfoForTime(75.5), QStringLiteral("75.50 s"));
    f.timeDisplay.setGlobalTimeIsInMinutes(true);
    EXPECT_EQ(f.timeline->stringInfoForTime(75.5), QStringLiteral("00:01:15"));
    EXPECT_EQ(f.timeline->stringInfoForTime(90000), QStringLiteral("25:00:00"));
}
