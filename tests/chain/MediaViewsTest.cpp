#include <gtest/gtest.h>

#include <QPushButton>
#include <QScrollArea>

#include "ChainTestSupport.h"
#include "timeline/TimelineView.h"
#include "composition/VideoCompositionController.h"

using namespace chaintest;

namespace {

class RowsTimeline : public TimelineView
{
public:
    double calculateTotalHeight() const override { return rows; }
    double rows = 0;
};

// A chain of a text effect and a second video with its well and player panel.
class MediaViews : public ::testing::Test
{
protected:
    void SetUp() override
    {
        text = c.addEffect(QStringLiteral("TextFilter"));
        video = c.addEffect(QStringLiteral("AnimationFilter"));
        c.effect(text)->panel = &textPanel;
        c.effect(text)->well = &textWell;
        c.effect(text)->frames = true;
        c.effect(video)->panel = &videoPanel;
        c.effect(video)->well = &videoWell;
        c.setVideoCompositionController(&composition);
        timelineButton.setCheckable(true);
        c.setTimelineButton(&timelineButton);
    }

    TestController c;
    VideoCompositionController composition;
    FilterEntryRef text, video;
    QWidget textPanel, videoPanel;
    FakeMediaWell textWell, videoWell;
    QPushButton timelineButton;
};

TEST_F(MediaViews, OnlyVideoEffectsAnswerAndOnlyOnceTheirFramesAreReady)
{
    // "Show video panel" on a text effect's row does nothing.
    c.showFilterVideoPanelAtIndex(0);
    c.showFilterFramesAtIndex(0);
    c.updateAllowsFilterFramesDrawingAtIndex(0, true);
    c.shoFilterVideoPanelMediaView(&textWell);
    EXPECT_FALSE(textPanel.isVisible());
    EXPECT_TRUE(c.cutEditorFilters.isEmpty());
    EXPECT_FALSE(c.effect(text)->framesDrawing);
    c.showFilterVideoPanelAtIndex(7); // outside the chain

    // A click on a well whose frames are not extracted yet does nothing.
    c.shoFilterVideoPanelMediaView(&videoWell);
    c.showEditorForFilterMediaView(&videoWell);
    EXPECT_FALSE(videoPanel.isVisible());

    // Nor while the composition is being edited.
    c.effect(video)->frames = true;
    composition.videoCompositionIsWorking = true;
    c.shoFilterVideoPanelMediaView(&videoWell);
    EXPECT_FALSE(videoPanel.isVisible());
    composition.videoCompositionIsWorking = false;
    c.shoFilterVideoPanelMediaView(&videoWell);
    EXPECT_TRUE(videoPanel.isVisible());

    videoPanel.hide();
    c.showFilterVideoPanelAtIndex(1);
    EXPECT_TRUE(videoPanel.isVisible());
    c.showFilterFramesAtIndex(1);
    EXPECT_EQ(c.cutEditorFilters, QList<Filter *>{video->filterObject.get()});
}

TEST_F(MediaViews, TheEditorRequestOpensTheCutEditorOnlyWithTheTimelineShown)
{
    c.effect(video)->frames = true;
    // Timeline hidden: the player panel instead.
    c.showEditorForFilterMediaView(&videoWell);
    EXPECT_TRUE(videoPanel.isVisible());
    EXPECT_TRUE(c.cutEditorFilters.isEmpty());

    // Shown but disabled: still the panel.
    videoPanel.hide();
    timelineButton.setChecked(true);
    timelineButton.setEnabled(false);
    c.showEditorForFilterMediaView(&videoWell);
    EXPECT_TRUE(videoPanel.isVisible());
    EXPECT_TRUE(c.cutEditorFilters.isEmpty());

    videoPanel.hide();
    timelineButton.setEnabled(true);
    c.showEditorForFilterMediaView(&videoWell);
    EXPECT_FALSE(videoPanel.isVisible());
    EXPECT_EQ(c.cutEditorCurrent, video->filterObject.get());
    EXPECT_TRUE(c.cutEditorRelative);
    EXPECT_EQ(c.cutEditorFilters, QList<Filter *>{video->filterObject.get()});
}

TEST_F(MediaViews, TheFrameStripGrowsTheTimelineAndShrinksItBackToTheVisibleHeight)
{
    QScrollArea scroll;
    scroll.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll.resize(400, 300);
    RowsTimeline timeline;
    timeline.frameHoffset = 10;
    timeline.frameHeight = 110;
    timeline.resize(800, 300);
    c.setTimelineView(&timeline);
    c.setTimelineScrollView(&scroll);

    timeline.rows = 400;
    c.updateAllowsFilterFramesDrawingAtIndex(1, true);
    EXPECT_TRUE(c.effect(video)->framesDrawing);
    EXPECT_EQ(timeline.height(), 520);
    EXPECT_EQ(timeline.width(), 800);

    timeline.rows = 50;
    c.updateAllowsFilterFramesDrawingAtIndex(1, false);
    EXPECT_FALSE(c.effect(video)->framesDrawing);
    EXPECT_EQ(timeline.height(), 300);
}

} // namespace
