/*
 * Runs the layout actions of a document window and checks the frames, button states and flags they
 * leave. The window() helper builds a document and puts its views at fixed places, so the expected
 * numbers can be worked out by hand. A test then calls an action or clicks a button and reads the
 * result through frame(), which measures up from the bottom edge. The controller and button
 * pointers are shared fixture state, so window() has to come first.
 */
#include <QAbstractButton>
#include <QLineEdit>
#include <QScrollArea>
#include <gtest/gtest.h>
#include "support/ClipFixtures.h"

#include "DocumentTestSupport.h"
#include "app/BottomAreaLayout.h"
#include "app/WindowAnimations.h"
#include "platform/foundation/NotificationCenter.h"
#include "timeline/TimelineView.h"
#include "controls/ColoredButton.h"
#include "controls/ExpandCollapseButton.h"
#include "timeline/FilterTimesView.h"
#include "composition/VideoCompositionController.h"
#include "playback/PlaybackEngine.h"

using namespace doctest;

namespace layoutactionstest {

// Frames as the layout rules speak of them: origin bottom-left of the content view.
QRect frame(const QWidget *view)
{
    // Qt measures y down from the parent's top, so the lower edge is the parent's height less y
    // and height: in a parent 800 high, a view at y 770 and 30 high gives 0.
    const QRect g = view->geometry();
    return QRect(g.x(), view->parentWidget()->height() - g.y() - g.height(), g.width(), g.height());
}

// The inverse of frame(). It reads the parent's height at the time of the call, so the parent must
// have its size first; a negative y puts the view below the bottom edge.
void place(QWidget *view, int x, int y, int w, int h)
{
    view->setGeometry(x, view->parentWidget()->height() - y - h, w, h);
}

class LayoutActionsTest : public DocumentFixture
{
protected:
    // A 1000-wide window of height `h`: title 30, controls 40, bottom area (title 30,
    // rows 90, strip 110) and a 300-wide right column (pop-ups 40, rate 40, library
    // title 30, library 200).
    Document *window(int h)
    {
        Document *document = track(new Document(QUrl(), withFakePlayer()));
        c = document->videoController();
        // The rules at any size: narrower than the window lets a user make it.
        document->contentView()->setMinimumWidth(0);
        document->contentView()->setGeometry(0, 0, 1000, h);
        place(c->outlets().videoTitleView, 0, h - 30, 700, 30);
        place(c->outlets().videoControlsView, 0, 230, 700, 40);
        // Takes what the fixed bars leave: at h 800 it is 500 high, from 270 up to the title bar
        // at 770.
        place(c->outlets().videoView, 0, 270, 700, h - 300);
        place(c->outlets().filtersTitleView, 0, 200, 700, 30);
        place(c->outlets().filterTimesScrollView, 0, 110, 700, 90);
        place(c->outlets().scrollViewInWindow, 0, 0, 700, 110);
        place(c->outlets().filtersPopUpView, 700, h - 40, 300, 40);
        place(c->outlets().libraryView, 700, 0, 300, 200);
        place(c->outlets().libraryTitleView, 700, 200, 300, 30);
        place(c->outlets().videoFrameRateView, 700, 230, 300, 40);
        place(c->outlets().filtersArrayView, 700, 270, 300, h - 310);
        right = document->findChild<ColoredButton *>("rightViewsButton");
        bottom = document->findChild<ColoredButton *>("bottomViewsButton");
        library = document->findChild<ColoredButton *>("libraryButton");
        return document;
    }
    // Filled in afresh by window(). The buttons are children of its document and go with it, so a
    // loop must call window() again before using them.
    GLVideoController *c = nullptr;
    ColoredButton *right = nullptr, *bottom = nullptr, *library = nullptr;
};

TEST_F(LayoutActionsTest, ShowingTheTimelineKeepsTheVideoAHundredPointsHighDownToTheFloor)
{
    struct Case {
        int content, timeline, video;
        bool meterRemoved;
    };
    // Title 30 and controls 40 come off first. At 700 a preview of 100 leaves 700 - 70 - 100 =
    // 530; at 450 that would be 280, so the floor gives 325 and the video 55; at 1400 the area
    // keeps the 600 it is placed with and the video gets 1330 - 600 = 730.
    for (const Case &t : {Case{700, 530, 100, false}, Case{450, 325, 55, true}, Case{1400, 600, 730, false}}) {
        SCOPED_TRACE(t.content);
        Document *document = window(t.content);
        c->outlets().timelineButton->setEnabled(true);
        c->outlets().timelineButton->setChecked(true);
        c->outlets().timelineBackgroundView->show();
        place(c->outlets().timelineBackgroundView, 0, -600, 700, 600);
        c->outlets().scrollViewInWindow->hide(); // the bottom area is hidden
        // A QPointer turns null if the meter is deleted, so the check below covers a destroyed
        // meter as well as one merely taken out of its parent.
        QPointer<QWidget> meter = c->outlets().audioMeteringBackgroundView;
        // Start-up leaves metering off; switched on, only the meter's removal clears it.
        c->playback().audioTapSwitches().notifyAudioMetering = true;
        WindowAnimations(*c).animateBottomViewsFrom(bottom);

        EXPECT_EQ(frame(c->outlets().timelineBackgroundView), QRect(0, 0, 700, t.timeline));
        EXPECT_EQ(frame(c->outlets().videoView), QRect(0, t.timeline + 40, 700, t.video));
        EXPECT_EQ(frame(c->outlets().videoControlsView).topLeft(), QPoint(0, t.timeline));
        // The slider's value is the height in units of 325 points, so it must follow a height that
        // was cut back: 530 gives about 1.63.
        EXPECT_DOUBLE_EQ(BottomAreaLayout::timelineVerticalZoomValue(c->outlets().timelineVerticalZoomSlider), t.timeline / 325.0);
        EXPECT_EQ(c->playback().audioTapSwitches().notifyAudioMetering.load(), !t.meterRemoved);
        EXPECT_EQ(meter && meter->parentWidget() == c->outlets().timelineBackgroundLeftView, !t.meterRemoved);
        EXPECT_EQ(bottom->buttonState(), 1u);
        delete document;
    }
}

// Hides the library, then the right column, and brings them back in the opposite order. The
// column's return must not bring the library with it.
TEST_F(LayoutActionsTest, TheLibraryStaysBelowWhenTheColumnComesBack)
{
    Document *document = window(800);
    WindowAnimations(*c).animateLibraryFrom(library);
    EXPECT_TRUE(c->libraryViewIsHidden());
    EXPECT_EQ(library->buttonState(), 0u);
    EXPECT_TRUE(c->outlets().libraryView->isHidden());
    // With the library gone its title drops to 0 and the rate view to 30, so the filters start at
    // 70 and gain 200 points: 690 high, still ending under the pop-ups at 760.
    EXPECT_EQ(frame(c->outlets().filtersArrayView), QRect(700, 70, 300, 800 - 40 - 40 - 30));

    WindowAnimations(*c).animateRightViewsFrom(right);
    // The library is hidden throughout these steps, and the state is 2 with the column away and 3
    // with it back: the lowest bit follows the column.
    EXPECT_EQ(right->buttonState(), 2u);
    EXPECT_TRUE(c->outlets().filtersArrayView->isHidden());
    EXPECT_EQ(c->outlets().videoView->width(), 1000);
    EXPECT_EQ(c->outlets().scrollViewInWindow->width(), 1000);
    EXPECT_EQ(c->outlets().filtersArrayView->x(), 1000);

    WindowAnimations(*c).animateRightViewsFrom(right);
    EXPECT_EQ(right->buttonState(), 3u);
    EXPECT_FALSE(c->outlets().filtersArrayView->isHidden());
    EXPECT_EQ(frame(c->outlets().libraryTitleView), QRect(700, 0, 300, 30));  // on the bottom edge
    EXPECT_EQ(frame(c->outlets().videoFrameRateView), QRect(700, 30, 300, 40));
    EXPECT_EQ(frame(c->outlets().filtersArrayView), QRect(700, 70, 300, 800 - 40 - 30 - 40)); // down to the rate view
    EXPECT_EQ(frame(c->outlets().libraryView).y(), -200);                       // still below the window
    EXPECT_EQ(c->outlets().videoView->width(), 700);
    EXPECT_EQ(c->outlets().videoControlsView->width(), 700);

    WindowAnimations(*c).animateLibraryFrom(library);
    EXPECT_FALSE(c->libraryViewIsHidden());
    EXPECT_EQ(library->buttonState(), 1u);
    EXPECT_EQ(frame(c->outlets().libraryView), QRect(700, 0, 300, 200));
    EXPECT_EQ(frame(c->outlets().filtersArrayView), QRect(700, 270, 300, 800 - 40 - 40 - 30 - 200));
    delete document;
}

TEST_F(LayoutActionsTest, TheDisclosureButtonGivesTheRowsTheStripsPlaceAndBack)
{
    Document *document = window(800);
    (void)document;
    ExpandCollapseButton *button = c->outlets().filterTimesView->expandCollapseButton;
    ASSERT_TRUE(button);
    // A disabled button ignores click(), which would leave the frames as they were.
    button->setEnabled(true);
    button->click();
    EXPECT_EQ(button->buttonState(), 0u);
    // The rows' 90 and the strip's 110 make 200; the strip keeps its size and waits below the
    // edge.
    EXPECT_EQ(frame(c->outlets().filterTimesScrollView), QRect(0, 0, 700, 200));
    EXPECT_EQ(frame(c->outlets().scrollViewInWindow), QRect(0, -110, 700, 110));
    EXPECT_EQ(frame(c->outlets().filtersTitleView), QRect(0, 200, 700, 30)) << "the title bar stays above";
    button->click();
    EXPECT_EQ(button->buttonState(), 1u);
    EXPECT_EQ(frame(c->outlets().filterTimesScrollView), QRect(0, 110, 700, 90));
    EXPECT_EQ(frame(c->outlets().scrollViewInWindow), QRect(0, 0, 700, 110));
}

TEST_F(LayoutActionsTest, TheClipNameTypedFromTheTimelineNamesTheSelectedBlock)
{
    Document *document = window(800);
    VideoCompositionController *composition = document->videoCompositionController();
    composition->setVideoImages(ClipFixtures::clipsOfPart(2, 1.0, 1.0));
    TimelineView *timeline = c->outlets().timelineView;
    ASSERT_TRUE(timeline && composition->popovers().videoCustomNameTextField());
    timeline->drag().currentSelectedBlock = 1;
    composition->popovers().videoCustomNameTextField()->setText(QStringLiteral("Opening"));
    // The field is wrapped as a plain QObject pointer, since a QVariant holds the exact type it
    // was made with.
    composition->edits().updateVideoCustomNameFrom(QVariant::fromValue<QObject *>(composition->popovers().videoCustomNameTextField()));
    EXPECT_EQ(composition->videoImages().at(1)->customName, QStringLiteral("Opening"));
}

TEST_F(LayoutActionsTest, TheBottomAreaOutsideTimelineModeAndItsButtons)
{
    struct Case {
        const char *name;
        int clips;
        const char *editorTitle;
        bool expanded;
        bool editor, cut, timeline; // enabled after showing
    };
    // Without clips the three buttons stay disabled. With clips the editor and timeline buttons
    // come back, but the cut button also needs the title Frames, which the editor button has while
    // the clip strip is up.
    const Case cases[] = {
        {"no clips", 0, "Frames", true, false, false, false},
        {"clips, frames strip", 2, "Frames", true, true, true, true},
        {"clips, editor, rows collapsed", 2, "Editor", false, true, false, true},
    };
    for (const Case &t : cases) {
        SCOPED_TRACE(t.name);
        Document *document = window(800);
        VideoCompositionController *composition = document->videoCompositionController();
        composition->setVideoImages(ClipFixtures::clipsOfPart(t.clips, 1.0, 1.0));
        composition->editorButton()->setText(t.editorTitle);
        // Sets the state without a click, so the strip still stands at 0 here; the collapsed
        // frames checked further down come from this state when the area is shown again.
        c->outlets().filterTimesView->expandCollapseButton->setButtonState(t.expanded ? 1 : 0);

        WindowAnimations(*c).animateBottomViewsFrom(bottom);
        EXPECT_EQ(bottom->buttonState(), 0u);
        EXPECT_TRUE(c->outlets().scrollViewInWindow->isHidden());
        EXPECT_TRUE(c->outlets().filterTimesScrollView->isHidden());
        EXPECT_EQ(frame(c->outlets().filtersTitleView).y(), 0); // the bar stays at the bottom edge
        EXPECT_EQ(frame(c->outlets().videoView), QRect(0, 70, 700, 800 - 30 - 40 - 30));
        EXPECT_FALSE(composition->editorButton()->isEnabled());
        EXPECT_FALSE(composition->cutButton()->isEnabled());
        EXPECT_FALSE(c->outlets().timelineButton->isEnabled());
        EXPECT_TRUE(c->outlets().filterTimesView->expandCollapseButton->isHidden());

        WindowAnimations(*c).animateBottomViewsFrom(bottom);
        EXPECT_EQ(bottom->buttonState(), 1u);
        const int strip = t.expanded ? 110 : 0;
        EXPECT_EQ(frame(c->outlets().scrollViewInWindow).y(), t.expanded ? 0 : -110);
        EXPECT_EQ(frame(c->outlets().filterTimesScrollView), QRect(0, strip, 700, 90));
        EXPECT_EQ(frame(c->outlets().filtersTitleView), QRect(0, strip + 90, 700, 30));
        // Expanded, the video is 500 high from 270; collapsed, the strip's 110 points go to it and
        // it is 610 high from 160. Both end at 770 under the title.
        EXPECT_EQ(frame(c->outlets().videoView), QRect(0, strip + 90 + 30 + 40, 700, 800 - 30 - 40 - 30 - 90 - strip));
        EXPECT_EQ(composition->editorButton()->isEnabled(), t.editor);
        // The cut button also waits for cuts to do their work.
        EXPECT_EQ(composition->cutButton()->isEnabled(), t.cut && composition->canCutAndSplitClips());
        EXPECT_EQ(c->outlets().timelineButton->isEnabled(), t.timeline);
        EXPECT_FALSE(c->outlets().filterTimesView->expandCollapseButton->isHidden());
        delete document;
    }
}

// The timeline button, the vertical size slider and the strip buttons of the bottom area.
class BottomAreaLayoutTest : public LayoutActionsTest
{
protected:
    // Hides the base version, which is not virtual, so calls in these tests come here and also get
    // the layout object and a parked timeline area.
    Document *window(int h)
    {
        Document *document = LayoutActionsTest::window(h);
        layout = document->findChild<BottomAreaLayout *>();
        place(c->outlets().timelineBackgroundView, 0, -600, 700, 600);
        return document;
    }
    // Sets the slider, then calls the action with it as sender. The value is a height over 325, so
    // slide(400 / 325.0) asks for 400 points.
    void slide(double value)
    {
        BottomAreaLayout::setTimelineVerticalZoomValue(c->outlets().timelineVerticalZoomSlider, value);
        layout->updateTimelineViewVerticalSizeFrom(c->outlets().timelineVerticalZoomSlider);
    }
    BottomAreaLayout *layout = nullptr;
};

TEST_F(BottomAreaLayoutTest, TheSliderSizesTheTimelineAreaAndTheMeterFollowsItsHeight)
{
    Document *document = window(1000);
    ASSERT_TRUE(layout);
    QWidget *meter = c->outlets().audioMeteringBackgroundView;
    // Too high for a 100-point preview: the slider comes back to the height that leaves it.
    slide(3.0);
    // 3.0 asks for 975 points, but title, controls and preview leave 830 of the 1000; the slider
    // is then set back to 830 / 325 to agree with the area.
    EXPECT_EQ(frame(c->outlets().timelineBackgroundView).height(), 1000 - 30 - 40 - 100);
    EXPECT_DOUBLE_EQ(BottomAreaLayout::timelineVerticalZoomValue(c->outlets().timelineVerticalZoomSlider), 830 / 325.0);
    EXPECT_EQ(frame(c->outlets().videoView), QRect(0, 830 + 40, 700, 100));
    EXPECT_EQ(frame(c->outlets().videoControlsView).topLeft(), QPoint(0, 830));

    slide(399 / 325.0);
    EXPECT_EQ(frame(c->outlets().timelineBackgroundView).height(), 399);
    // The meter needs 400 points: at 399 it is out of the left view and metering is off, at 400 it
    // is in and metering is on.
    EXPECT_NE(meter->parentWidget(), c->outlets().timelineBackgroundLeftView.data());
    EXPECT_FALSE(c->playback().audioTapSwitches().notifyAudioMetering.load());
    slide(400 / 325.0);
    ASSERT_EQ(meter->parentWidget(), c->outlets().timelineBackgroundLeftView.data());
    EXPECT_TRUE(c->playback().audioTapSwitches().notifyAudioMetering.load());
    // Read in the left view, its parent from here on. The meter's height is the area's less 330:
    // 70 at 400, 120 at 450, 370 at 700.
    EXPECT_EQ(frame(meter).y(), 320);
    EXPECT_EQ(meter->height(), 70);
    // Attached, it keeps that place as the area grows and shrinks again.
    for (const int H : {700, 450}) {
        slide(H / 325.0);
        EXPECT_EQ(frame(meter).y(), 320) << H;
        EXPECT_EQ(meter->height(), H - 330) << H;
    }

    // A short window: the floor of 325 points, whatever the preview keeps.
    document->contentView()->setGeometry(0, 0, 1000, 450);
    slide(1.0);
    EXPECT_EQ(frame(c->outlets().timelineBackgroundView).height(), 325);
    EXPECT_DOUBLE_EQ(BottomAreaLayout::timelineVerticalZoomValue(c->outlets().timelineVerticalZoomSlider), 1.0);
    delete document;
}

// Runs one action both ways: the button's checked state tells it whether to show the timeline or
// put the rows back.
TEST_F(BottomAreaLayoutTest, ShowingAndHidingTheTimelineMovesTheRowsAndTheButtons)
{
    Document *document = window(800);
    VideoCompositionController *clips = document->videoCompositionController();
    QAbstractButton *button = c->outlets().timelineButton;
    button->setEnabled(true);
    button->setChecked(true);
    BottomAreaLayout::setTimelineVerticalZoomValue(c->outlets().timelineVerticalZoomSlider, 1.2);
    layout->addTimelineBackgroundViewFrom(button);
    // 1.2 times 325 is 390, under the 630 that a 100-point preview allows, so the slider's height
    // is taken as it is.
    EXPECT_EQ(frame(c->outlets().timelineBackgroundView), QRect(0, 0, 700, 390));
    EXPECT_FALSE(c->outlets().timelineBackgroundView->isHidden());
    // The rows go below the edge in their old order: the title's 30 ends at -30, the rows' 90 at
    // -120, the strip's 110 at -230.
    EXPECT_EQ(frame(c->outlets().filtersTitleView).y(), -30);
    EXPECT_EQ(frame(c->outlets().filterTimesScrollView).y(), -120);
    EXPECT_EQ(frame(c->outlets().scrollViewInWindow).y(), -230);
    EXPECT_EQ(frame(c->outlets().videoView), QRect(0, 430, 700, 800 - 30 - 40 - 390));
    EXPECT_FALSE(clips->editorButton()->isEnabled());
    EXPECT_FALSE(clips->cutButton()->isEnabled());
    EXPECT_GE(c->outlets().timelineView->height(), c->outlets().timelineScrollView->height() - 20);

    // Hidden: the rows come back as high as they are, the strip at the bottom.
    button->setChecked(false);
    layout->addTimelineBackgroundViewFrom(button);
    EXPECT_TRUE(c->outlets().timelineBackgroundView->isHidden());
    EXPECT_EQ(frame(c->outlets().scrollViewInWindow).y(), 0);
    EXPECT_EQ(frame(c->outlets().filterTimesScrollView).y(), 110);
    EXPECT_EQ(frame(c->outlets().filtersTitleView).y(), 200);
    EXPECT_EQ(frame(c->outlets().videoControlsView).topLeft(), QPoint(0, 230));
    EXPECT_EQ(frame(c->outlets().videoView), QRect(0, 270, 700, 800 - 30 - 40 - 230));
    EXPECT_TRUE(clips->editorButton()->isEnabled());
    EXPECT_EQ(clips->cutButton()->isEnabled(), clips->editorButton()->text() == QLatin1String("Frames"));
    delete document;
}

// Swaps the two strips through both buttons. The outlet scrollViewInWindow points to the strip in
// use, while the editor button's title names the other one: Frames over the clip strip, Editor
// over the frames.
TEST_F(BottomAreaLayoutTest, TheStripButtonsSwapTheFramesAndClipStrips)
{
    Document *document = window(800);
    VideoCompositionController *clips = document->videoCompositionController();
    QAbstractButton *editor = clips->editorButton();
    QScrollArea *clipStrip = c->outlets().videoCompositionScrollView;
    QScrollArea *frames = c->outlets().videoFramesScrollView;
    ASSERT_TRUE(frames);
    EXPECT_EQ(c->outlets().scrollViewInWindow, clipStrip);
    EXPECT_EQ(editor->text(), QStringLiteral("Frames"));

    layout->changeCompositionScrollViewFrom(editor);
    EXPECT_EQ(editor->text(), QStringLiteral("Editor"));
    EXPECT_EQ(c->outlets().scrollViewInWindow, frames);
    EXPECT_FALSE(frames->isHidden());
    EXPECT_TRUE(clipStrip->isHidden());
    EXPECT_EQ(frames->geometry(), clipStrip->geometry());
    EXPECT_FALSE(clips->cutButton()->isEnabled());

    // The cut/split button brings the clip strip back, titled for the frames.
    QAbstractButton *cut = clips->cutButton();
    cut->setChecked(false);
    layout->changeCompositionScrollViewCutAndSplitFrom(cut);
    EXPECT_EQ(c->outlets().scrollViewInWindow, clipStrip);
    EXPECT_EQ(editor->text(), QStringLiteral("Frames"));
    EXPECT_EQ(cut->text(), QStringLiteral("Arrange"));
    EXPECT_FALSE(clipStrip->isHidden());
    // With the clip strip already up there is nothing to swap, and the call turns the title back.
    layout->changeCompositionScrollViewCutAndSplitFrom(cut);
    EXPECT_EQ(cut->text(), QStringLiteral("Cut/Split"));

    // A hidden strip area stays hidden across the swap.
    clipStrip->hide();
    layout->changeCompositionScrollViewFrom(editor);
    EXPECT_EQ(c->outlets().scrollViewInWindow, frames);
    // The frames strip takes over the hidden state of the clip strip, so a swap does not open an
    // area that was closed.
    EXPECT_TRUE(frames->isHidden());
    delete document;
}

TEST_F(BottomAreaLayoutTest, TheRedrawNoticeResizesTheTimelineOfEveryWindow)
{
    Document *document = window(800);
    TimelineView *timeline = c->outlets().timelineView;
    // Made far too low first, so that a greater height afterwards has to come from the notice.
    timeline->resize(timeline->width(), 5);
    // The height is read on the next line with no event loop in between, so the resizing must be
    // done during the post.
    NotificationCenter::defaultCenter().postNotificationName(QStringLiteral("timelineViewShouldNeedsDisplay"));
    EXPECT_GT(timeline->height(), 5) << "hidden, it is resized all the same";
    delete document;
}

} // namespace layoutactionstest
