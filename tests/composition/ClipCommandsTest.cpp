// The clip commands: the fade allowance and the clip menu, the gates of the buttons, the
// go-to commands, the edit popovers' contents and anchors, and their fields' keys.

#include <gtest/gtest.h>

#include <functional>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

#include "FakeTimeline.h"
#include "StripFixture.h"
#include "composition/TimelineClipState.h"
#include "composition/VideoCompositionForegroundLayer.h"
#include "controls/Popover.h"

namespace {

// A window with a strip of `n` clips, its popovers and a bottom area.
struct CommandWindow : StripFixture
{
    // Hands over the views and the strip before it builds the popovers. The window is shown last:
    // a child widget counts as visible only when its window is, and the popover tests depend on
    // whether the clip strip can be seen.
    explicit CommandWindow(int n) : StripFixture(n)
    {
        window.resize(800, 600);
        strip = new VideoCompositionBrowserView(&window);
        strip->setGeometry(0, 500, 800, 100);
        controls = new QWidget(&window);
        controls->setGeometry(0, 400, 800, 100);
        clipScrollView = new QScrollArea(&window);
        views.videoControlsView = controls;
        views.videoCompositionScrollView = clipScrollView;
        clips.setViews(views);
        clips.setUpClipStrip(strip);
        clips.popovers().buildEditPopovers(&window);
        cutButton.setCheckable(true);
        clips.setCutButton(&cutButton);
        window.show();
    }
    // Parent of the strip, the controls and the scroll area, which it deletes; the pointers to
    // them below own nothing.
    QWidget window;
    VideoCompositionBrowserView *strip = nullptr;
    QWidget *controls = nullptr;
    QScrollArea *clipScrollView = nullptr;
    QPushButton cutButton;
};

// Separators become "-", so a comparison of titles also checks where the separators stand.
QStringList titlesOf(const QList<VideoCompositionController::ClipMenuItem> &items)
{
    QStringList titles;
    for (const auto &item : items)
        titles << (item.isSeparator ? QStringLiteral("-") : item.title);
    return titles;
}

// The title must be in the list, because the search result is dereferenced directly. The returned
// reference points into items, so with a temporary list it may be used only within the same
// expression.
const VideoCompositionController::ClipMenuItem &itemTitled(const QList<VideoCompositionController::ClipMenuItem> &items,
                                                           const QString &title)
{
    return *std::find_if(items.begin(), items.end(), [&](const auto &i) { return i.title == title; });
}

} // namespace

TEST(ClipCommands, FadesAndMenuItemsFollowTheNeighbouringTransitions)
{
    CommandWindow one(1);
    EXPECT_EQ(one.clips.edits().verifyCanAddFadeInFadeOutForIndex(0), (std::array<bool, 2>{true, true}));
    // An index past the last clip allows neither fade.
    EXPECT_EQ(one.clips.edits().verifyCanAddFadeInFadeOutForIndex(1), (std::array<bool, 2>{false, false}));

    CommandWindow three(3);
    three.clip(0)->transitionEndDuration = 1;
    three.clip(1)->transitionEndDuration = 1;
    // The last clip stores a transition as well, although no clip follows it. The table below
    // expects it to be ignored there.
    three.clip(2)->transitionEndDuration = 1;
    // A transition takes up the end of its clip and the start of the next one, and neither of
    // these can then have a fade. Clip 0 of three keeps its fade in, clip 1 has no free side, and
    // clip 2 keeps its fade out. A transition needs a following clip, so it is refused for the
    // single clip and for the last of three.
    const struct
    {
        CommandWindow *w;
        qsizetype k;
        bool fadeIn, fadeOut, transition, goToTransition;
    } cases[] = {
        {&one, 0, true, true, false, false},
        {&three, 0, true, false, true, true},
        {&three, 1, false, false, true, true},
        {&three, 2, false, true, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.k);
        EXPECT_EQ(c.w->clips.edits().verifyCanAddFadeInFadeOutForIndex(c.k), (std::array<bool, 2>{c.fadeIn, c.fadeOut}));
        // While the cut button is on, the menu drops Cut, Split and the precision editor together
        // with their separator; the remaining items and their order stay the same.
        for (bool cutButtonOn : {false, true}) {
            c.w->cutButton.setChecked(cutButtonOn);
            const auto items = c.w->clips.clipMenuItems(c.k);
            QStringList expected{"Trim...", "Speed...", "Transition...", "Fade In...", "Fade Out...", "-",
                                 "Duplicate", "Duplicate With Current Time", "Invert...", "Remove", "-",
                                 "Go to Start Time", "Go to End Time", "Go to Transition Start"};
            if (!cutButtonOn)
                expected = QStringList{"Cut", "Split", "Precision Editor...", "-"} + expected;
            EXPECT_EQ(titlesOf(items), expected);
            EXPECT_EQ(itemTitled(items, "Transition...").enabled, c.transition);
            EXPECT_EQ(itemTitled(items, "Fade In...").enabled, c.fadeIn);
            EXPECT_EQ(itemTitled(items, "Fade Out...").enabled, c.fadeOut);
            EXPECT_EQ(itemTitled(items, "Go to Transition Start").enabled, c.goToTransition);
            // Reversal, removal and the precision editor work; cut and split wait for a range.
            for (const char *title : {"Invert...", "Remove"})
                EXPECT_TRUE(itemTitled(items, title).enabled) << title;
            if (!cutButtonOn) {
                EXPECT_TRUE(itemTitled(items, "Precision Editor...").enabled);
                EXPECT_FALSE(itemTitled(items, "Cut").enabled);
                EXPECT_FALSE(itemTitled(items, "Split").enabled);
            }
        }
    }
}

TEST(ClipCommands, CutAndReversalItemsFollowTheirCommandsSwitches)
{
    // Each subclass turns off one switch and leaves the other as it is, so an item that changes
    // state shows which switch it follows.
    struct RemovalsWaiting : VideoCompositionController
    {
        bool canCutReverseAndRemoveClips() const override { return false; }
    };
    struct CutsWaiting : VideoCompositionController
    {
        bool canCutAndSplitClips() const override { return false; }
    };
    // Despite its name this controller keeps the default switches. It has no clips either, so the
    // items checked here do not depend on there being one.
    const VideoCompositionController waiting;
    const RemovalsWaiting removalsWaiting;
    const CutsWaiting cutsWaiting;
    for (const char *title : {"Invert...", "Remove"}) {
        SCOPED_TRACE(title);
        EXPECT_TRUE(itemTitled(waiting.clipMenuItems(0), title).enabled);
        EXPECT_FALSE(itemTitled(removalsWaiting.clipMenuItems(0), title).enabled);
        EXPECT_TRUE(itemTitled(cutsWaiting.clipMenuItems(0), title).enabled);
    }
    EXPECT_TRUE(itemTitled(waiting.clipMenuItems(0), "Precision Editor...").enabled);
    // Cut and Split also need a dragged range, which no controller here has. Precision Editor,
    // enabled in the plain controller, is the item that shows the switch at work.
    for (const char *title : {"Cut", "Split", "Precision Editor..."}) {
        SCOPED_TRACE(title);
        EXPECT_FALSE(itemTitled(cutsWaiting.clipMenuItems(0), title).enabled);
    }
    EXPECT_TRUE(itemTitled(waiting.clipMenuItems(0), "Duplicate").enabled);
}

// Cut and split work on the range dragged over a clip's frames: without one they would do
// nothing and say nothing, so they are offered only on the clip that holds a usable range.
TEST(ClipCommands, CutAndSplitAreOfferedOnTheClipWhoseRangeIsDragged)
{
    CommandWindow w(3);
    const double pitch = w.strip->pitch();
    // With a pitch of 0 all the points below would fall on x = 0 and the ranges would be empty.
    ASSERT_GT(pitch, 0);
    // Builds the menu anew for each question, since an item's enabled state is fixed when the list
    // is made.
    const auto offers = [&](qsizetype k) {
        const auto items = w.clips.clipMenuItems(k);
        return std::array<bool, 2>{itemTitled(items, "Cut").enabled, itemTitled(items, "Split").enabled};
    };
    const std::array<bool, 2> both{true, true}, neither{false, false};
    for (qsizetype k = 0; k < 3; ++k)
        EXPECT_EQ(offers(k), neither) << "no range: clip " << k;

    VideoCompositionForegroundLayer &overlay = *w.clips.foregroundLayer();
    // The usable range is a real part of the cell: neither the whole of it nor one without width
    // counts.
    const struct
    {
        const char *what;
        double start, end; // fractions of clip 1's cell
        std::array<bool, 2> onClip1;
    } cases[] = {
        {"a part of clip 1", 0.25, 0.6, both},
        {"clip 1 whole", 0.0, 1.0, neither},
        {"an empty range", 0.5, 0.5, neither},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Clip k begins at k times the pitch, so 0.25 of clip 1 is at 1.25 pitches and 0.6 is at
        // 1.6.
        overlay.mouseStartPoint = {pitch * (1 + c.start), 0};
        overlay.mouseEndPoint = {pitch * (1 + c.end), 0};
        EXPECT_EQ(offers(1), c.onClip1);
        EXPECT_EQ(offers(0), neither);
        EXPECT_EQ(offers(2), neither);
    }
    // The precision editor needs no range.
    EXPECT_TRUE(itemTitled(w.clips.clipMenuItems(0), "Precision Editor...").enabled);
}

TEST(ClipCommands, TheMenuAndButtonsDoNothingWhileBusyOrEditsOff)
{
    CommandWindow w(3);
    // State 0 is busy with mouse events accepted; state 1 is idle with them refused. Each
    // condition must block the menu by itself.
    for (int state = 0; state < 2; ++state) {
        w.clips.setVideoCompositionIsWorking(state == 0);
        w.clips.setVideoControllerAcceptsMouseEvents(state == 1 ? false : true);
        w.clips.imageBrowserCellWasRightClickedAtIndex(w.strip, 1, nullptr);
        EXPECT_FALSE(w.clips.itemMenu());
        // A refused click must not leave an index behind either, as later commands act on it.
        EXPECT_EQ(w.clips.indexOfMenuItem(), VideoCompositionController::NotFound);
    }
    w.clips.setVideoCompositionIsWorking(false);
    w.clips.setVideoControllerAcceptsMouseEvents(true);
    w.clips.imageBrowserCellWasRightClickedAtIndex(w.strip, 1, nullptr);
    ASSERT_TRUE(w.clips.itemMenu());
    EXPECT_EQ(w.clips.itemMenu()->title(), "Item Menu");
    EXPECT_EQ(w.clips.indexOfMenuItem(), 1);

    // With nothing selected Trim works on clip 0; with its popover open, Speed acts on the
    // selected clip in its place.
    w.clips.trimVideoButtonFrom(nullptr);
    // The right-click had set index 1, and the button replaces it: it goes by the strip's
    // selection, not by the last menu.
    EXPECT_EQ(w.clips.indexOfMenuItem(), 0);
    EXPECT_TRUE(w.clips.popovers().popover()->isVisible());
    w.strip->setSelectionIndexes({2}, false);
    w.clips.scaleVideoButtonFrom(nullptr);
    EXPECT_EQ(w.clips.indexOfMenuItem(), 2);
    // Opening one edit popover closes the other.
    EXPECT_FALSE(w.clips.popovers().popover()->isVisible());
    EXPECT_TRUE(w.clips.popovers().scalePopover()->isVisible());
    // An empty list: the commands find no clip and open nothing.
    CommandWindow none(0);
    none.clips.trimVideoButtonFrom(nullptr);
    EXPECT_FALSE(none.clips.popovers().popover()->isVisible());
}

// Each item of the clip menu runs the command it carries: the one its title names.
TEST(ClipCommands, EachMenuItemRunsItsOwnCommand)
{
    // The predicates look at what the command leaves behind. Both fades use one popover, so for
    // them the type is compared too: 0 for in, 1 for out.
    const struct
    {
        const char *title;
        std::function<bool(CommandWindow &)> ran;
    } cases[] = {
        {"Trim...", [](CommandWindow &w) { return w.clips.popovers().popover()->isVisible(); }},
        {"Speed...", [](CommandWindow &w) { return w.clips.popovers().scalePopover()->isVisible(); }},
        {"Transition...", [](CommandWindow &w) { return w.clips.popovers().transitionPopover()->isVisible(); }},
        {"Fade In...", [](CommandWindow &w) { return w.clips.popovers().fadeInOutPopover()->isVisible() && w.clips.popovers().fadeInOutType() == 0; }},
        {"Fade Out...", [](CommandWindow &w) { return w.clips.popovers().fadeInOutPopover()->isVisible() && w.clips.popovers().fadeInOutType() == 1; }},
        {"Go to Start Time", [](CommandWindow &w) { return w.host->seeks == QList<QPair<double, bool>>{{0, true}}; }},
        {"Go to End Time", [](CommandWindow &w) { return w.host->seeks.size() == 1 && w.host->seeks.front().first > 0; }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title);
        // A new window for each case, so that a popover or a seek from the case before cannot make
        // this one pass.
        CommandWindow w(3);
        w.clips.setVideoControllerAcceptsMouseEvents(true);
        // Clip 0 of three has a clip after it, which the transition item needs; trigger() does
        // nothing on a disabled action.
        w.clips.imageBrowserCellWasRightClickedAtIndex(w.strip, 0, nullptr);
        ASSERT_TRUE(w.clips.itemMenu());
        const QList<QAction *> actions = w.clips.itemMenu()->actions();
        // The '&' that marks a keyboard shortcut may be part of an action's text, so it is removed
        // before comparing.
        const auto action = std::find_if(actions.begin(), actions.end(),
                                         [&](QAction *a) { return a->text().remove('&') == c.title; });
        // The iterator is dereferenced next, so a missing item has to end the test here.
        ASSERT_NE(action, actions.end());
        (*action)->trigger();
        EXPECT_TRUE(c.ran(w));
    }
}

TEST(ClipCommands, TimelineCommandsRunOneTurnLaterTheCutEditorAtOnce)
{
    CommandWindow w(3);
    FakeTimeline timeline;
    w.clips.setIndexOfMenuItem(1);
    w.clips.runClipCommandFromTimeline(ClipCommand::ShowTransitionPopover, &timeline);
    EXPECT_FALSE(w.clips.popovers().transitionPopover()->isVisible());
    // The command was only queued until now; ending the turn lets it run, and the index set before
    // the call is still the one it uses.
    w.endTurn();
    EXPECT_TRUE(w.clips.popovers().transitionPopover()->isVisible());
    // The timeline's sender anchors it at the bottom area's controls.
    EXPECT_EQ(qobject_cast<Popover *>(w.clips.popovers().transitionPopover())->anchorView(), w.controls);
}

TEST(ClipCommands, GoToSeeksToAClipsStartEndOrTransition)
{
    CommandWindow w(2);
    // Clip 0 plays for 10 / 2 = 5 seconds, so clip 1 begins at 5.
    w.clip(0)->currentDuration = 10;
    w.clip(0)->scaleFactor = 2;
    w.clip(1)->currentDuration = 6;
    w.clip(1)->transitionEndDuration = 1.5;
    w.clips.setIndexOfMenuItem(1);
    w.clips.goToSelectedStartTime(nullptr);
    w.clips.goToSelectedEndTime(nullptr);
    w.clips.goToTransitionStart(nullptr);
    // Clip 0 has no transition and index 5 has no clip, so neither of the next two commands adds a
    // seek.
    w.clips.setIndexOfMenuItem(0);
    w.clips.goToTransitionStart(nullptr);
    w.clips.setIndexOfMenuItem(5);
    w.clips.goToSelectedStartTime(nullptr);
    // Clip 1 starts at 5 and ends at 5 + 6 = 11, and its transition begins at 11 - 1.5 = 9.5. The
    // flag differs on purpose: true for the clip's edges, false for the transition.
    EXPECT_EQ(w.host->seeks, (QList<QPair<double, bool>>{{5, true}, {11, true}, {9.5, false}}));

    // A transition the build shortened (to what the neighbours hold) starts where it was
    // built, not the stored length back from the clip's end; the clip's fade is not it.
    w.host->seeks.clear();
    auto tables = std::make_shared<TransitionTables>();
    TransitionTableEntry fade;
    fade.clip = w.clip(1);
    fade.frameTransition = TransitionTableEntry::FadeIn;
    fade.timeRange = TimeRange{MediaTime::makeWithSeconds(5, 600), MediaTime::makeWithSeconds(1, 600)};
    TransitionTableEntry built = fade;
    built.frameTransition = TransitionTableEntry::BetweenClips;
    // The built transition runs from 10.25 to 11, shorter than the stored 1.5 seconds, which would
    // lead to 9.5.
    built.timeRange = TimeRange{MediaTime::makeWithSeconds(10.25, 600), MediaTime::makeWithSeconds(0.75, 600)};
    // The fade comes first and belongs to the same clip, so a search by clip alone would stop at
    // it and seek to 5.
    tables->entries = {fade, built};
    const GLVideoLayerInstructionRef transition = GLVideoLayerInstruction::layerInstruction();
    transition->setTables(tables);
    w.player.setBuiltLayers(2, transition);
    w.clips.setIndexOfMenuItem(1);
    w.clips.goToTransitionStart(nullptr);
    // Tables without the clip's transition (its neighbour too short for one): the stored length.
    w.clip(1)->transitionEndDuration = 0.5;
    auto fadeOnly = std::make_shared<TransitionTables>();
    fadeOnly->entries = {fade};
    // The player holds this same instruction, so new tables on it are enough and the layers need
    // not be set again.
    transition->setTables(fadeOnly);
    w.clips.goToTransitionStart(nullptr);
    // First the built start, 10.25. Then, with only the fade in the tables, the stored length
    // counts back from the end: 11 - 0.5 = 10.5.
    EXPECT_EQ(w.host->seeks, (QList<QPair<double, bool>>{{10.25, false}, {10.5, false}}));
}

TEST(ClipCommands, PopoversOpenPrefilledAndAnchoredByTheirRules)
{
    CommandWindow w(2);
    VideoImage &c = *w.clip(1);
    c.startTime = 2;
    c.endTime = 12.5;
    c.duration = 12;
    c.scaleFactor = 0.5;
    w.clips.setIndexOfMenuItem(1);
    w.clips.popovers().showPopoverVideoCompositionWithIndex(nullptr);
    // The label shows the plain difference, 12.5 - 2 = 10.50, without the speed of 0.5. The end
    // field is held to the clip's duration and shows 12 instead of 12.5.
    EXPECT_EQ(w.clips.popovers().durationLabel()->text(), "10.50 / 12.00 s");
    EXPECT_EQ(w.clips.popovers().startTimeTextField()->text(), "2");
    EXPECT_EQ(w.clips.popovers().endTimeTextField()->text(), "12");
    auto *trim = qobject_cast<Popover *>(w.clips.popovers().popover());
    EXPECT_EQ(trim->anchorView(), w.strip->viewport());
    // The strip gives the cell's frame in its own coordinates, so it is converted to the
    // viewport's, the widget the popover is anchored to.
    EXPECT_EQ(trim->anchorRect(), w.strip->viewportRectOf(w.strip->itemFrameAtIndex(1)));
    c.startTime = -1;
    w.clips.popovers().showPopoverVideoCompositionWithIndex(nullptr);
    // A start before the movie is shown as 0. Opening the popover again also refills its fields.
    EXPECT_EQ(w.clips.popovers().startTimeTextField()->text(), "0");

    // Rule R1 with the clip strip out of sight: the bottom area's controls.
    w.clipScrollView->hide();
    // The trim popover is still open here, and this call has to close it as well.
    w.clips.popovers().showPopoverVideoCompositionScaleWithIndex(nullptr);
    EXPECT_FALSE(trim->isVisible());
    EXPECT_EQ(w.clips.popovers().scaleLabel()->text(), "Speed: 0.50 x");
    EXPECT_EQ(w.clips.popovers().scaleTextField()->text(), "0.5");
    EXPECT_EQ(qobject_cast<Popover *>(w.clips.popovers().scalePopover())->anchorView(), w.controls);
    // Rule R2 ignores the strip's visibility: a menu item anchors at the cell.
    c.transitionEndDuration = 1.25;
    c.transitionType = 7;
    c.transitionFadeOutDuration = 0.75;
    c.transitionFadeOutType = 3;
    w.clips.popovers().showPopoverVideoCompositionTransitionWithIndex(nullptr);
    // The fields show the clip's stored numbers and the list selects its stored type by index, so
    // the order of the list's entries must match the type numbers.
    EXPECT_EQ(w.clips.popovers().transitionEndTimeTextField()->text(), "1.25");
    EXPECT_EQ(w.clips.popovers().transitionTypePopUpButton()->currentIndex(), 7);
    EXPECT_EQ(w.clips.popovers().transitionTypePopUpButton()->count(), 41);
    EXPECT_EQ(qobject_cast<Popover *>(w.clips.popovers().transitionPopover())->anchorView(), w.strip->viewport());
    w.clips.popovers().popoverFadeOut(nullptr);
    EXPECT_EQ(w.clips.popovers().fadeInOutType(), 1u);
    // Fade out reads the clip's own fade-out duration and type, not those of the transition set
    // beside them.
    EXPECT_EQ(w.clips.popovers().fadeInOutTimeTextField()->text(), "0.75");
    EXPECT_EQ(w.clips.popovers().fadeInOutTypePopUpButton()->currentIndex(), 3);

    // The empty-track popover stays shut while the window's activity reports work. Once it opens,
    // it offers 30 as its preset.
    w.activity.setControllerIsWorking(true);
    w.clips.popovers().showPopoverVideoCompositionEmptyTrack();
    EXPECT_FALSE(w.clips.popovers().emptyTrackPopover()->isVisible());
    w.activity.setControllerIsWorking(false);
    w.clips.popovers().showPopoverVideoCompositionEmptyTrack();
    EXPECT_TRUE(w.clips.popovers().emptyTrackPopover()->isVisible());
    EXPECT_EQ(w.clips.popovers().emptyTrackTextField()->text(), "30");
}

// The trim, speed, transition and fade popovers open with their first field focused and its
// value selected: what is typed replaces it at once, without a click in the field.
TEST(ClipCommands, TheEditPopoversTakeTypingInTheirFirstFieldAtOnce)
{
    CommandWindow w(2);
    w.clips.setIndexOfMenuItem(0);
    // Each row names the call that opens a popover, the popover and its first field as member
    // pointers, so one loop checks them all the same way.
    const struct
    {
        const char *what;
        void (CompositionPopovers::*open)(QObject *);
        QWidget *(CompositionPopovers::*popover)() const;
        QLineEdit *(CompositionPopovers::*field)() const;
    } cases[] = {
        {"trim", &CompositionPopovers::showPopoverVideoCompositionWithIndex, &CompositionPopovers::popover,
         &CompositionPopovers::startTimeTextField},
        {"speed", &CompositionPopovers::showPopoverVideoCompositionScaleWithIndex,
         &CompositionPopovers::scalePopover, &CompositionPopovers::scaleTextField},
        {"transition", &CompositionPopovers::showPopoverVideoCompositionTransitionWithIndex,
         &CompositionPopovers::transitionPopover, &CompositionPopovers::transitionStartTimeTextField},
        {"fade in", &CompositionPopovers::popoverFadeIn, &CompositionPopovers::fadeInOutPopover,
         &CompositionPopovers::fadeInOutTimeTextField},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        CompositionPopovers &popovers = w.clips.popovers();
        (popovers.*c.open)(nullptr);
        QWidget *popover = (popovers.*c.popover)();
        QLineEdit *field = (popovers.*c.field)();
        ASSERT_TRUE(popover->isVisible());
        EXPECT_EQ(popover->focusWidget(), field);
        // The key goes to the popup's window, not to the field, so it reaches the field only
        // through the focus, as real typing does. The text is exactly "3" only if the old value
        // was selected; otherwise the digit would be added to it.
        QTest::keyClick(popover->windowHandle(), '3');
        EXPECT_EQ(field->text(), "3");
        // Closed before the next row, so that each popover is opened with no other one in place.
        popover->close();
    }
}

// The popover opens with its field unfocused, but the user's click puts the caret there, and
// what is typed then (the keys go to the open popup's focused widget) is the duration read.
TEST(ClipCommands, TheEmptyTrackFieldTakesTypingOnceClicked)
{
    CommandWindow w(1);
    w.clips.popovers().showPopoverVideoCompositionEmptyTrack();
    QWidget *popover = w.clips.popovers().emptyTrackPopover();
    QLineEdit *field = w.clips.popovers().emptyTrackTextField();
    ASSERT_TRUE(popover->isVisible());
    EXPECT_NE(popover->focusWidget(), field);
    QTest::mouseClick(field, Qt::LeftButton);
    EXPECT_EQ(popover->focusWidget(), field);
    // Selects the preset first, so that the 5 replaces it instead of being added to it.
    QTest::keyClick(popover->windowHandle(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(popover->windowHandle(), '5');
    EXPECT_EQ(field->text(), "5");
}

TEST(ClipCommands, FieldsRefuseAMinusAndSendOnReturnOrTabOnly)
{
    CommandWindow w(1);
    w.clips.setIndexOfMenuItem(0);
    w.clips.popovers().showPopoverVideoCompositionScaleWithIndex(nullptr);
    QLineEdit *field = w.clips.popovers().scaleTextField();
    field->clear();
    // The field drops the minus and keeps the digit, so "-2" leaves 2.
    QTest::keyClicks(field, "-2");
    EXPECT_EQ(field->text(), "2");
    // Leaving the field sends nothing.
    field->clearFocus();
    // Ends the turn before looking, so that a value sent late would be caught too.
    w.endTurn();
    EXPECT_EQ(w.clip(0)->scaleFactor, 1);
    QTest::keyClick(field, Qt::Key_Tab);
    EXPECT_EQ(w.clip(0)->scaleFactor, 2);
    field->setText("4");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(w.clip(0)->scaleFactor, 4);
    // One rebuild for Tab and one for Return; the loss of focus caused none.
    EXPECT_EQ(w.host->rebuilds, 2);
}
