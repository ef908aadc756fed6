#include <gtest/gtest.h>

#include <QPushButton>
#include <QScrollArea>
#include <QWindow>

#include "ChainTestSupport.h"
#include "composition/CutCompositionController.h"
#include "composition/VideoCompositionController.h"
#include "panels/MediaViews.h"
#include "platform/image/Filter.h"
#include "platform/image/FilterRegistry.h"
#include "timeline/TimelineView.h"

using namespace chaintest;

namespace {

class RowsTimeline : public TimelineView
{
public:
    double calculateTotalHeight() const override { return rows; }
    double rows = 0;
};

// A cut editor recording the effects whose video it is asked to cut.
class RecordingEditor : public CutCompositionController
{
public:
    void addAccurateCutVideoFilter(Filter *filter) override { cutFilters.append(filter); }
    QList<Filter *> cutFilters;
};

// The window as the media views see it: a chain, the timeline's three views, the clip list
// and the cut editor.
class FakeWindow
{
public:
    FakeWindow()
    {
        registerFakeEffects();
        views.clips = &clips;
        views.cutEditor = &cutEditor;
    }

    // Appends an effect created by name to the chain.
    FilterEntryRef addEffect(const QString &name)
    {
        auto entry = std::make_shared<FilterEntry>();
        entry->filterObject = std::shared_ptr<Filter>(FilterRegistry::createFilter(name));
        if (!chain.allFilters)
            chain.allFilters = QList<FilterEntryRef>();
        chain.allFilters->append(entry);
        return entry;
    }
    FakeEffect *effect(const FilterEntryRef &entry) const
    {
        return dynamic_cast<FakeEffect *>(entry->filterObject.get());
    }

    ObjectValues chain;
    MediaViewNeighbours views;
    VideoCompositionController clips;
    RecordingEditor cutEditor;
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
        timelineButton.setCheckable(true);
        c.views.timelineButton = &timelineButton;
        views.setViews(c.views);
    }

    FakeWindow c;
    ::MediaViews views{c.chain};
    FilterEntryRef text, video;
    QWidget textPanel, videoPanel;
    FakeMediaWell textWell, videoWell;
    QPushButton timelineButton;
};

TEST_F(MediaViews, OnlyVideoEffectsAnswerAndOnlyOnceTheirFramesAreReady)
{
    // "Show video panel" on a text effect's row does nothing.
    views.showFilterVideoPanelAtIndex(0);
    views.showFilterFramesAtIndex(0);
    views.updateAllowsFilterFramesDrawingAtIndex(0, true);
    views.shoFilterVideoPanelMediaView(&textWell);
    EXPECT_FALSE(textPanel.isVisible());
    EXPECT_TRUE(c.cutEditor.cutFilters.isEmpty());
    EXPECT_FALSE(c.effect(text)->framesDrawing);
    views.showFilterVideoPanelAtIndex(7); // outside the chain

    // A click on a well whose frames are not extracted yet does nothing.
    views.shoFilterVideoPanelMediaView(&videoWell);
    views.showEditorForFilterMediaView(&videoWell);
    EXPECT_FALSE(videoPanel.isVisible());

    // Nor while the composition is being edited.
    c.effect(video)->frames = true;
    c.clips.setVideoCompositionIsWorking(true);
    views.shoFilterVideoPanelMediaView(&videoWell);
    EXPECT_FALSE(videoPanel.isVisible());
    c.clips.setVideoCompositionIsWorking(false);
    views.shoFilterVideoPanelMediaView(&videoWell);
    EXPECT_TRUE(videoPanel.isVisible());

    videoPanel.hide();
    views.showFilterVideoPanelAtIndex(1);
    EXPECT_TRUE(videoPanel.isVisible());
    views.showFilterFramesAtIndex(1);
    EXPECT_EQ(c.cutEditor.cutFilters, QList<Filter *>{video->filterObject.get()});
}

TEST_F(MediaViews, TheEditorRequestOpensTheCutEditorOnlyWithTheTimelineShown)
{
    c.effect(video)->frames = true;
    // Timeline hidden: the player panel instead.
    views.showEditorForFilterMediaView(&videoWell);
    EXPECT_TRUE(videoPanel.isVisible());
    EXPECT_TRUE(c.cutEditor.cutFilters.isEmpty());

    // Shown but disabled: still the panel.
    videoPanel.hide();
    timelineButton.setChecked(true);
    timelineButton.setEnabled(false);
    views.showEditorForFilterMediaView(&videoWell);
    EXPECT_TRUE(videoPanel.isVisible());
    EXPECT_TRUE(c.cutEditor.cutFilters.isEmpty());

    videoPanel.hide();
    timelineButton.setEnabled(true);
    views.showEditorForFilterMediaView(&videoWell);
    EXPECT_FALSE(videoPanel.isVisible());
    EXPECT_EQ(c.cutEditor.currentFilter().lock(), video->filterObject);
    EXPECT_TRUE(c.cutEditor.videoFramesRelativeToFilter());
    EXPECT_EQ(c.cutEditor.cutFilters, QList<Filter *>{video->filterObject.get()});
}

TEST_F(MediaViews, TheFrameStripGrowsTheTimelineAndShrinksItBackToTheVisibleHeight)
{
    QScrollArea scroll;
    scroll.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll.resize(400, 300);
    RowsTimeline timeline;
    timeline.setFrameHoffset(10);
    timeline.setFrameHeight(110);
    timeline.resize(800, 300);
    c.views.timelineView = &timeline;
    c.views.timelineScrollView = &scroll;
    views.setViews(c.views);

    timeline.rows = 400;
    views.updateAllowsFilterFramesDrawingAtIndex(1, true);
    EXPECT_TRUE(c.effect(video)->framesDrawing);
    EXPECT_EQ(timeline.height(), 520);
    EXPECT_EQ(timeline.width(), 800);

    timeline.rows = 50;
    views.updateAllowsFilterFramesDrawingAtIndex(1, false);
    EXPECT_FALSE(c.effect(video)->framesDrawing);
    EXPECT_EQ(timeline.height(), 300);
}

TEST_F(MediaViews, ThePanelFloatsOverItsOwnWindowOnly)
{
    // Kept above every window, the panel hid its window's sheets and alerts: it is a tool
    // window of the window its well (or its timeline) stands in.
    c.effect(video)->frames = true;
    QWidget window;
    auto *well = new QWidget(&window);
    c.effect(video)->well = well;
    views.shoFilterVideoPanelMediaView(well);
    ASSERT_TRUE(videoPanel.isVisible());
    ASSERT_TRUE(videoPanel.windowHandle());
    EXPECT_EQ(videoPanel.windowHandle()->transientParent(), window.windowHandle());

    QWidget other;
    RowsTimeline timeline;
    timeline.setParent(&other);
    c.views.timelineView = &timeline;
    views.setViews(c.views);
    views.showFilterVideoPanelAtIndex(1);
    EXPECT_EQ(videoPanel.windowHandle()->transientParent(), other.windowHandle());
}

} // namespace
