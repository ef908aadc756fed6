// The timeline's context menus: the clip menu's rows for the clip clicked, the markers near
// the click and in the clip's span, the removal of a marker, the cut/split inversion, and
// the filter menu's time commands handed to the filter time blocks.

#include <gtest/gtest.h>

#include "TimelineFixture.h"
#include <QLineEdit>
#include <QMimeData>
#include <QTest>

#include "model/EffectTraits.h"
#include "model/KeyFrame.h"
#include "model/capabilities/KeyframedFilter.h"
#include "platform/image/FilterRegistry.h"
#include "timeline/EffectVideoViews.h"
#include "support/TestEnvironment.h"

namespace timelinemenustest {

// Two points a second: 512 s over 1024 points.
struct MenuFixture : TimelineFixture
{
    // The duration is fixed at 512 whatever the clip lengths add up to. With {128, 128, 256} the
    // clips fill it and stand at 0 to 256, 256 to 512 and 512 to 1024 points; the click positions
    // in the tests rely on this layout.
    explicit MenuFixture(const QList<double> &seconds) : TimelineFixture(seconds)
    {
        timeline->setTimelineDuration(512);
        timeline->resize(1024, 400);
    }
};

// An effect with a video of its own: its frames, and whether it redraws for keyframes.
class OwnVideoEffect : public FakeFramesEffect, public KeyframedFilter
{
public:
    // Holds the last value passed to the setter, so a test can set it by hand and then see whether
    // a command changed it.
    bool needsKeyframes = false;
    void setFilterNeedsKeyframes(bool needs) override { needsKeyframes = needs; }
};

struct RecordingVideoViews : EffectVideoViews
{
    // One string per call, in call order, with the row index first; the flag of the drawing call
    // is written as 1 or 0.
    QStringList calls;
    void showFilterFramesAtIndex(qsizetype i) override { calls << QStringLiteral("frames %1").arg(i); }
    void showFilterVideoPanelAtIndex(qsizetype i) override { calls << QStringLiteral("panel %1").arg(i); }
    void updateAllowsFilterFramesDrawingAtIndex(qsizetype i, bool on) override
    {
        calls << QStringLiteral("drawing %1 %2").arg(i).arg(on);
    }
};

// Has to run before a row of this effect is added, since the row is asked for by the registered
// name and the test casts the result to OwnVideoEffect. The registrations are process-wide, so a
// static local's initialiser makes them once, however often this is called.
void registerOwnVideoEffect()
{
    static const bool once = [] {
        FilterRegistry::registerFilterName(QStringLiteral("OwnVideoEffect"),
                                           [] { return std::unique_ptr<Filter>(new OwnVideoEffect); }, {});
        EffectTraits traits;
        // This trait, not the C++ type, is what marks the registered name as an effect that reads
        // its own video.
        traits.traits = EffectTraits::ReadsOwnVideo;
        EffectTraits::registerClass(QStringLiteral("OwnVideoEffect"), traits);
        return true;
    }();
    (void)once;
}

} // namespace timelinemenustest

using namespace timelinemenustest;

// Builds the menu for the first clip in cut/split mode and for the last one out of it, comparing
// row titles, then runs commands taken from the same menu. The click position passed to
// clipMenuItems is in points, while markers are kept in seconds.
TEST(TimelineMenus, TheClipMenuOffersWhatTheClipAllows)
{
    MenuFixture f({128, 128, 256});
    // Main track is the condition under test for the missing Remove row: the last clip, which is
    // not marked so, gets that row further down.
    f.clip(0)->isMainTrack = true;
    f.timeline->drag().isCutSplit = true;
    QStringList first = contextMenuTitles(f.timeline->clipMenuItems(0, 10));
    for (const char *title : {"Cut", "Split", "Precision Editor...", "Invert selection", "Transition..."})
        EXPECT_TRUE(first.contains(title)) << title;
    EXPECT_FALSE(first.contains("Remove")) << "the main track stays";
    EXPECT_FALSE(first.contains("Go to marker"));

    f.timeline->drag().isCutSplit = false;
    // Both times lie in the last clip, which spans 256 to 512 s. At two points a second they stand
    // at 600 and 620 points, so a click at 615 is 15 points from the first and 5 from the second.
    f.markers.list = {{300, QStringLiteral("Chorus")}, {310, QString()}};
    const ContextMenuItems last = f.timeline->clipMenuItems(2, 615);
    const QStringList titles = contextMenuTitles(last);
    EXPECT_FALSE(titles.contains("Cut"));
    EXPECT_FALSE(titles.contains("Transition...")) << "the last clip";
    EXPECT_TRUE(titles.contains("Remove"));
    EXPECT_TRUE(titles.contains("Rename marker...")) << "a marker 5 points from the click";
    const ContextMenuItem *goTo = findContextMenuItem(last, QStringLiteral("Go to marker"));
    ASSERT_TRUE(goTo);
    // The submenu lists the markers within the clip's span, near the click or not. A named marker
    // shows its name before the time, an unnamed one the time alone.
    EXPECT_EQ(contextMenuTitles(goTo->submenu), (QStringList{"Chorus - 300.00 s", "310.00 s"}));
    // Farther than 10 points: no renaming or removal.
    EXPECT_FALSE(contextMenuTitles(f.timeline->clipMenuItems(2, 700)).contains("Remove marker"));

    // Muting and unmuting the clicked clip.
    f.timeline->drag().currentSelectedBlock = 2;
    // The command carries no data, so the clip to mute comes from currentSelectedBlock, which must
    // be set beforehand.
    f.timeline->runMenuCommand(TimelineView::MuteAudioTrack, {});
    EXPECT_EQ(f.transport.muted, QList<std::shared_ptr<VideoImage>>{f.clip(2)});
    // The same clip and click now give the opposite row, so the title follows the transport's
    // muted list at the moment the menu is built.
    EXPECT_TRUE(contextMenuTitles(f.timeline->clipMenuItems(2, 700)).contains("Unmute audio track"));
    f.timeline->runMenuCommand(TimelineView::UnmuteAudioTrack, {});
    EXPECT_TRUE(f.transport.muted.isEmpty());

    // The later of two candidates is removed; going to a marker seeks within the piece.
    f.timeline->runMenuCommand(TimelineView::RemoveMarkerFromTimeline, 615.0);
    // Index 1 is the marker at 310 s, the one 5 points from the click.
    EXPECT_EQ(f.markers.removed, QList<qsizetype>{1});
    f.timeline->runMenuCommand(TimelineView::GoToCutSplitMarkerTime, 900.0);
    // 900 lies past the end of the 512 s piece, so the seek is held to 512.
    EXPECT_EQ(f.transport.seeks.last(), 512);
}

// The range is a pair of fractions of the clip, 0 to 1. A range touching one edge is swapped for
// the rest of the clip; the others stay as they are.
TEST(TimelineMenus, InvertingTheCutSplitRangeTakesTheOtherSideOfTheClip)
{
    MenuFixture f({128, 128, 256});
    struct Case
    {
        // The range before the inversion, then the range expected after it.
        double s, e, s2, e2;
    };
    // {0.3, 1} becomes {0, 0.3} and {0, 0.4} becomes {0.4, 1}. What lies outside {0.2, 0.6} is two
    // pieces, which one range cannot hold, and outside {0, 1} nothing is left, so both of these
    // stay unchanged.
    for (const Case c : {Case{0.3, 1, 0, 0.3}, Case{0, 0.4, 0.4, 1}, Case{0.2, 0.6, 0.2, 0.6}, Case{0, 1, 0, 1}}) {
        f.timeline->drag().lastCutSplitBlock = 1;
        f.timeline->drag().cutSplitStart = c.s;
        f.timeline->drag().cutSplitEnd = c.e;
        f.timeline->invertSelectionVideo();
        EXPECT_DOUBLE_EQ(f.timeline->drag().cutSplitStart, c.s2) << c.s << " " << c.e;
        EXPECT_DOUBLE_EQ(f.timeline->drag().cutSplitEnd, c.e2);
    }
}

// Uses the middle clip, 128 to 256 s, for the trims and the last clip for the cut/split range. The
// same two commands serve both; isCutSplit decides whether they change the clip's own times or the
// range's fractions.
TEST(TimelineMenus, ClipEdgesGoToAMarkerLeavingHalfASecond)
{
    MenuFixture f({128, 128, 256});
    // 200 s is inside the middle clip and stands at 400 points, exactly where the menu is opened.
    f.markers.list = {{200, QString()}};
    const ContextMenuItems items = f.timeline->clipMenuItems(1, 400);
    const ContextMenuItem *toStart = findContextMenuItem(items, QStringLiteral("Set start time to marker"));
    ASSERT_TRUE(toStart);
    ASSERT_EQ(toStart->submenu.size(), 1);
    EXPECT_EQ(toStart->submenu.first().command, TimelineView::UpdateStartToMarkerTime);
    EXPECT_TRUE(toStart->submenu.first().enabled);

    // The trim: a marker before the clip trims nothing off; one 0.2 s before its end leaves
    // half a second.
    f.timeline->drag().isCutSplit = false;
    // The trim applies to the selected block, the cut/split branch below to lastCutSplitBlock.
    f.timeline->drag().currentSelectedBlock = 1;
    f.timeline->updateStartToMarkerTime(100);
    EXPECT_DOUBLE_EQ(f.clip(1)->startTime, 0);
    f.timeline->updateStartToMarkerTime(255.8);
    // 255.8 s is 127.8 s into the clip, which would leave 0.2 s. The start is held at 128 - 0.5 =
    // 127.5.
    EXPECT_NEAR(f.clip(1)->startTime, 127.5, 1e-9);
    EXPECT_NEAR(f.transport.seeks.last(), 128, 1e-9) << "the player at the clip's start";
    // Puts the start back to 0 so that the end trim is tried on the whole clip.
    f.undo.undo();
    EXPECT_DOUBLE_EQ(f.clip(1)->startTime, 0);
    f.timeline->updateEndToMarkerTime(192);
    // Clip times count from the clip's own beginning: 192 - 128 = 64.
    EXPECT_NEAR(f.clip(1)->endTime, 64, 1e-9);

    // The cut/split range of the clip being cut.
    f.timeline->drag().isCutSplit = true;
    f.timeline->drag().lastCutSplitBlock = 2;
    f.timeline->drag().cutSplitStart = 0;
    f.timeline->drag().cutSplitEnd = 1;
    // Read from the timeline rather than written as 256, because the end trim above has shortened
    // the clip before this one.
    const double c = f.timeline->clipBlocks().startSeconds(2);
    f.timeline->updateStartToMarkerTime(c + 64);
    // 64 s into a clip of 256 s is 64 / 256 = 0.25.
    EXPECT_DOUBLE_EQ(f.timeline->drag().cutSplitStart, 0.25);
    f.timeline->updateEndToMarkerTime(c + 64.1);
    // The marker is 0.1 s after the range's start, too close, so the end goes to half a second
    // after the start. As a fraction of this clip that is 0.5 / 256.
    EXPECT_DOUBLE_EQ(f.timeline->drag().cutSplitEnd, 0.25 + 0.5 / 256);
    EXPECT_EQ(f.timeline->drag().movingCutSplitEnd, 0);
}

// Tries the guard with each of its two conditions missing in turn, a selected clip block and a
// clip list that accepts mouse events, and then with both met. The speed popover is asked for with
// neither the caller nor the test checking the guard first, so the command has to refuse by
// itself.
TEST(TimelineMenus, GuardedClipCommandsAndTheClipNamePopover)
{
    MenuFixture f({128, 128});
    QWidget window;
    window.resize(600, 400);
    window.show();
    // The popovers must exist before scalePopover() is asked for, and they are built on a shown
    // window so that visibility can be tested.
    f.clips.popovers().buildEditPopovers(&window);
    f.clips.setIndexOfMenuItem(1);
    QWidget *speed = f.clips.popovers().scalePopover();
    ASSERT_TRUE(speed);
    EXPECT_FALSE(f.timeline->canDuplicateClips()) << "no clip block selected";
    f.timeline->showPopoverVideoCompositionScaleWithIndexFrom(nullptr);
    // The turn is ended before looking, here as in the granted case below, so that a popover
    // opening late would be noticed.
    f.endTurn();
    EXPECT_FALSE(speed->isVisible());
    f.timeline->drag().currentSelectedBlock = 1;
    f.clips.setVideoControllerAcceptsMouseEvents(false);
    EXPECT_FALSE(f.timeline->canDuplicateClips());
    f.clips.setVideoControllerAcceptsMouseEvents(true);
    ASSERT_TRUE(f.timeline->canDuplicateClips());
    f.timeline->showPopoverVideoCompositionScaleWithIndexFrom(nullptr);
    f.endTurn();
    EXPECT_TRUE(speed->isVisible());
    speed->close();

    // Naming: the field emptied and the popover under the position slider.
    QWidget slider(&window);
    // The slider is a stack object with a stack parent. Declared after the window, it is destroyed
    // first, and the window does not try to delete it.
    slider.resize(300, 20);
    // The set of neighbours is copied, changed in one place and handed back, so the other
    // neighbours stay connected.
    TimelineNeighbours n = f.timeline->neighbours();
    n.videoSlider = &slider;
    f.timeline->setNeighbours(n);
    // Text is put in first, as an already empty field could not show that the command clears it.
    f.clips.popovers().videoCustomNameTextField()->setText(QStringLiteral("old"));
    f.timeline->runMenuCommand(TimelineView::AssignCustomNameToVideo, {});
    EXPECT_TRUE(f.clips.popovers().videoCustomNameTextField()->text().isEmpty());
    EXPECT_TRUE(f.clips.popovers().videoCustomNamePopover()->isVisible());
    f.clips.popovers().videoCustomNamePopover()->close();
}

// Runs commands from two menus of the same row, one built before the clipboard was filled and one
// after, and reads the results from the recorded row commands.
TEST(TimelineMenus, TheFilterMenuHandsItsTimeCommandsToTheFilterTimeBlocks)
{
    MenuFixture f({128, 128, 256});
    f.addRow(QStringLiteral("CIColorControls"), 0.25, 0.5);
    f.markers.list = {{100, QString()}};
    FilterTimesView::Neighbours rows;
    rows.markers = &f.markers;
    rows.rowCommands = &f.rowCommands;
    f.rows->setNeighbours(rows);
    const ContextMenuItems items = f.timeline->filterMenuItems(0);
    const QStringList titles = contextMenuTitles(items);
    for (const char *title : {"Edit time...", "Set time to total duration", "Set end time to current time",
                              "Set start time to marker", "Set end time to marker"})
        EXPECT_TRUE(titles.contains(title)) << title;
    // The titles are joined because the paste row's title goes on with the effect's name, so a
    // search for an exact title would miss it.
    EXPECT_FALSE(titles.join(' ').contains("Paste filter")) << "an empty clipboard";
    // Another window copied an effect: its clipboard came here.
    f.clips.clipboard().setPasteboardVideoFilters({QVariantMap{{"filterPasteboardName", "Sepia Tone"}}});
    const ContextMenuItems withClipboard = f.timeline->filterMenuItems(0);
    const ContextMenuItem *paste = findContextMenuItem(withClipboard, QStringLiteral("Paste filter: Sepia Tone"));
    ASSERT_TRUE(paste);
    // Each item is run with its own representedObject, as a chosen menu row would be.
    f.timeline->runMenuCommand(paste->command, paste->representedObject);
    const ContextMenuItem *copy = findContextMenuItem(withClipboard, QStringLiteral("Copy selected filter"));
    f.timeline->runMenuCommand(copy->command, copy->representedObject);
    EXPECT_EQ(f.rowCommands.pastes, 1);
    EXPECT_EQ(f.rowCommands.copies, QList<qsizetype>{0});
    const ContextMenuItem *total = findContextMenuItem(items, QStringLiteral("Set time to total duration"));
    ASSERT_TRUE(total);
    f.rows->updateMovingRectToIndex(0);
    f.timeline->runMenuCommand(total->command, total->representedObject);
    // The command puts its work off: nothing has changed when runMenuCommand returns, and the
    // range is set once the event loop has run. Checking the row straight after the command would
    // find the old times.
    EXPECT_TRUE(f.rowCommands.ranges.isEmpty()) << "after the menu has closed";
    testenv::spin(10);
    ASSERT_EQ(f.rowCommands.ranges.size(), 1);
    // Row times are fractions of the whole duration, so 0.25 to 0.5 has become 0 to 1.
    EXPECT_EQ(f.row(0), std::make_pair(0.0, 1.0));
}

namespace timelinemenustest {

// The clip list recording the clips it is asked to add.
class RecordingClips : public VideoCompositionController
{
public:
    using VideoCompositionController::VideoCompositionController;
    QList<QVariantList> added;
    // Does not call the base class, so no file is opened and the paths used in the test need not
    // exist.
    bool addVideo(const QVariantList &request) override
    {
        added << request;
        return true;
    }
};

} // namespace timelinemenustest

// Swaps in a recording clip list, drops a mix of web and local addresses, and then repeats the
// drop with unsuitable data and with a busy list.
TEST(TimelineMenus, ADroppedFileBecomesTheLastClip)
{
    MenuFixture f({10});
    NamedImageTable names;
    RecordingClips clips(names);
    // Without this the drop would be refused, as the last checks show.
    clips.setVideoControllerAcceptsMouseEvents(true);
    TimelineNeighbours n = f.timeline->neighbours();
    n.clips = &clips;
    f.timeline->setNeighbours(n);
    QMimeData data;
    // The web address comes first on purpose: it is passed over, the first local file is taken,
    // and the second local file is left out.
    data.setUrls({QUrl(QStringLiteral("https://example.org/a.mp4")), QUrl::fromLocalFile(QStringLiteral("/tmp/b.mov")),
                  QUrl::fromLocalFile(QStringLiteral("/tmp/c.mov"))});
    EXPECT_EQ(f.timeline->draggingEntered(&data), 1u);
    EXPECT_TRUE(f.timeline->performDragOperation(&data));
    ASSERT_EQ(clips.added.size(), 1);
    EXPECT_EQ(clips.added.first(),
              (QVariantList{QUrl::fromLocalFile(QStringLiteral("/tmp/b.mov")), false, false}));

    // Busy, or no file at all: refused.
    QMimeData text;
    text.setText(QStringLiteral("not a file"));
    EXPECT_EQ(f.timeline->draggingEntered(&text), 0u);
    EXPECT_FALSE(f.timeline->performDragOperation(&text));
    clips.setVideoControllerAcceptsMouseEvents(false);
    // The data is the same as in the accepted drop, so the refusal comes from the list not
    // accepting mouse events.
    EXPECT_EQ(f.timeline->draggingEntered(&data), 0u);
    EXPECT_FALSE(f.timeline->performDragOperation(&data));
    // Still the single clip from the first drop: neither refused drop reached addVideo.
    EXPECT_EQ(clips.added.size(), 1);
}

// Follows the pointer in, along, out of the clip band and out of the view, counting seeks at each
// step.
TEST(TimelineMenus, TheHoverShowsTheFrameUnderThePointerAndGoesBackOnLeaving)
{
    MenuFixture f({128, 128, 256});
    f.scroll->show();
    f.scroll->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.scroll.get()));
    // The time the player has to return to when the hover ends.
    f.transport.now = 3;
    const double y = 10; // in the clip band

    // Off (the preference, or a busy window such as one exporting): nothing seeks.
    f.timeline->hoverEntered({200, y});
    EXPECT_TRUE(f.transport.seeks.isEmpty());

    // The command is a switch: it turns the preference on here, having started off.
    f.timeline->runMenuCommand(TimelineView::MouseMovedUpdateFrame, {});
    ASSERT_TRUE(f.settings.preferencesTimelineMouseMoved);
    f.timeline->hoverEntered({200, y});
    ASSERT_EQ(f.transport.seeks.size(), 1);
    // 200 points at two points a second are 100 s; 300 points below are 150 s.
    EXPECT_DOUBLE_EQ(f.transport.seeks.last(), 100);
    f.timeline->hoverMoved({300, y});
    EXPECT_DOUBLE_EQ(f.transport.seeks.last(), 150);
    f.timeline->hoverMoved({300, f.timeline->frameHeight() + 20}); // out of the band: back
    EXPECT_DOUBLE_EQ(f.transport.seeks.last(), 3);
    f.timeline->hoverExited(); // already back: nothing more
    // The three seeks are 100, 150 and the return to 3. Leaving the band has already ended the
    // hover, so leaving the view must not seek again.
    EXPECT_EQ(f.transport.seeks.size(), 3);
    const ContextMenuItems items = f.timeline->clipMenuItems(0, 10);
    const ContextMenuItem *hover = findContextMenuItem(items, QStringLiteral("Change frame by moving mouse"));
    ASSERT_TRUE(hover);
    EXPECT_TRUE(hover->checked);
}

// Two keyframes at 2 s and 6 s, with opposite angle directions, go through the filter menu's
// keyframe commands. The player's time decides which segment the direction rows act on.
TEST(TimelineMenus, KeyFramesComeOffAndBackInOrderAndThePlayedSegmentTurnsAsChosen)
{
    MenuFixture f({128, 128, 256});
    Filter *effect = f.addRow(QStringLiteral("CIColorControls"), 0, 1);
    const auto make = [&](double t, bool interpolated, qint64 direction) {
        auto k = std::make_shared<KeyFrame>();
        k->filterKeyFrameFilter = effect;
        k->filterKeyFrameTime = MediaTime::makeWithSeconds(t, 600);
        k->filterKeyFrameInterpolated = interpolated;
        k->filterKeyFrameAngleDirection = direction;
        return k;
    };
    const KeyFrameRef k2 = make(2, true, 0), k6 = make(6, true, 1);
    f.chain.setKeyFrames({k2, k6}, effect);

    // Playing between 2 s and 6 s: the 6 s keyframe's direction is shown and becomes the one
    // new keyframes take; choosing the other turns that segment.
    f.transport.now = 4;
    ContextMenuItems items = f.timeline->filterMenuItems(0);
    const ContextMenuItem *angle = findContextMenuItem(items, QStringLiteral("Current interpolation - angle direction"));
    ASSERT_TRUE(angle);
    ASSERT_EQ(angle->submenu.size(), 2);
    EXPECT_TRUE(angle->submenu.at(1).checked);
    // No command has run yet: building the menu by itself copies the 6 s keyframe's direction into
    // the chain, so filterMenuItems is more than a read.
    EXPECT_EQ(f.chain.angleInterpolationDirection(), 1);
    f.timeline->runMenuCommand(angle->submenu.at(0).command, angle->submenu.at(0).representedObject);
    EXPECT_EQ(k6->filterKeyFrameAngleDirection, 0);
    EXPECT_EQ(f.chain.angleInterpolationDirection(), 0);
    // After the last keyframe: only the default shows, and no keyframe changes.
    f.transport.now = 7;
    // Made to differ from the 6 s keyframe's 0, so that a tick on the second row can come from the
    // chain's default and not from that keyframe.
    f.chain.setAngleInterpolationDirection(1);
    items = f.timeline->filterMenuItems(0);
    // Looked up again because the list that held the earlier item has just been replaced.
    angle = findContextMenuItem(items, QStringLiteral("Current interpolation - angle direction"));
    EXPECT_TRUE(angle->submenu.at(1).checked);
    f.timeline->runMenuCommand(angle->submenu.at(1).command, angle->submenu.at(1).representedObject);
    EXPECT_EQ(k6->filterKeyFrameAngleDirection, 0);

    // The interpolation switch follows the last keyframe.
    const ContextMenuItem *interpolate = findContextMenuItem(items, QStringLiteral("Interpolate key frame values"));
    ASSERT_TRUE(interpolate);
    EXPECT_TRUE(interpolate->checked);
    f.timeline->runMenuCommand(interpolate->command, interpolate->representedObject);
    // One command switches both keyframes, not just the last one that the tick was read from.
    EXPECT_FALSE(k2->filterKeyFrameInterpolated);
    EXPECT_FALSE(k6->filterKeyFrameInterpolated);

    // Removed, undone, redone: the same record, back in time order.
    const ContextMenuItem *remove = findContextMenuItem(items, QStringLiteral("Remove key frame"));
    ASSERT_TRUE(remove);
    ASSERT_EQ(remove->submenu.size(), 2);
    // The submenu has a row for each keyframe, and the first is the one at 2 s.
    f.timeline->runMenuCommand(remove->submenu.first().command, remove->submenu.first().representedObject);
    EXPECT_EQ(f.chain.filterKeyFrames(), (QList<KeyFrameRef>{k6}));
    f.endTurn();
    f.undo.undo();
    // The lists hold shared pointers, so equality here means the very same records and not equal
    // copies.
    EXPECT_EQ(f.chain.filterKeyFrames(), (QList<KeyFrameRef>{k2, k6}));
    f.undo.redo();
    EXPECT_EQ(f.chain.filterKeyFrames(), (QList<KeyFrameRef>{k6}));

    // The capture goes to the chain's editor with the row.
    const ContextMenuItem *capture = findContextMenuItem(items, QStringLiteral("Set parameters to current time (key frame)"));
    ASSERT_TRUE(capture);
    EXPECT_EQ(capture->representedObject.toInt(), 0);
}

// Compares the menus of an ordinary effect in row 0 and one with its own video in row 1. Opening a
// filter menu also sets the precision editor's filter, so the order of the menu calls matters to
// the editor checks.
TEST(TimelineMenus, AnEffectsOwnVideoHasItsToolsAndRedrawsOnlyWithKeyFrames)
{
    registerOwnVideoEffect();
    MenuFixture f({128});
    RecordingVideoViews views;
    TimelineNeighbours n = f.timeline->neighbours();
    n.effectVideos = &views;
    f.timeline->setNeighbours(n);
    f.addRow(QStringLiteral("CIColorControls"), 0, 1);
    auto *own = static_cast<OwnVideoEffect *>(f.addRow(QStringLiteral("OwnVideoEffect"), 0, 1));

    // Frames not there yet: no tools, and the precision editor set on nothing.
    own->available = false;
    EXPECT_FALSE(contextMenuTitles(f.timeline->filterMenuItems(1)).contains("Trim & Edit..."));
    // The editor gives out a weak reference, and an expired one means that no filter is set.
    EXPECT_TRUE(f.cutEditor.currentFilter().expired());
    own->available = true;
    const ContextMenuItems items = f.timeline->filterMenuItems(1);
    const QStringList titles = contextMenuTitles(items);
    const qsizetype trim = titles.indexOf("Trim & Edit...");
    ASSERT_GE(trim, 0);
    // Taking three titles from the first one's position also checks that the rows are adjacent and
    // in this order.
    EXPECT_EQ(titles.mid(trim, 3), (QStringList{"Trim & Edit...", "Show video panel", "Show video frames"}));
    EXPECT_EQ(f.cutEditor.currentFilter().lock().get(), own);
    const ContextMenuItem *drawing = findContextMenuItem(items, QStringLiteral("Show video frames"));
    EXPECT_TRUE(drawing->checked);
    for (const char *title : {"Trim & Edit...", "Show video panel", "Show video frames"}) {
        const ContextMenuItem *i = findContextMenuItem(items, QString::fromLatin1(title));
        f.timeline->runMenuCommand(i->command, i->representedObject);
    }
    // Each call carries row 1. The drawing row was ticked, so choosing it passes the opposite, 0.
    EXPECT_EQ(views.calls, (QStringList{"frames 1", "panel 1", "drawing 1 0"}));
    EXPECT_FALSE(contextMenuTitles(f.timeline->filterMenuItems(0)).contains("Trim & Edit..."));
    // Opening the menu of the ordinary effect has cleared the filter that the previous menu set.
    EXPECT_TRUE(f.cutEditor.currentFilter().expired());

    // Taking its last keyframe away turns its redraw off; undo turns it on again.
    auto k = std::make_shared<KeyFrame>();
    k->filterKeyFrameFilter = own;
    k->filterKeyFrameTime = MediaTime::makeWithSeconds(3, 600);
    f.chain.setKeyFrames({k}, own);
    // Set by hand so that the change to false below can be seen.
    own->needsKeyframes = true;
    f.timeline->removeFilterParametersToKeyFrame(k);
    EXPECT_FALSE(own->needsKeyframes);
    f.undo.undo();
    EXPECT_TRUE(own->needsKeyframes);
}
