// The frames strip's controller: its cells, the markers it owns (kept sorted, found near a
// click, named, removed, undone from the timeline by identity), the "Time Menu" and the
// application's markers submenu, the handles moved to a marker, and the stored form.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>

#include <functional>

#include "composition/ImageBrowserForegroundLayer.h"
#include "composition/ImageBrowserView.h"
#include "composition/VideoCompositionController.h"
#include "controls/Popover.h"
#include "model/TimeDisplayMode.h"
#include "model/WindowActivity.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UndoManager.h"
#include "support/FakeClock.h"
#include "support/FakeTransport.h"
#include "support/TestEnvironment.h"
#include "timeline/ImageBrowserController.h"
#include "timeline/TimelineThumbnails.h"

namespace framesstriptest {

// A strip of 100 cells over one clip of 100 seconds: cell i starts at second i. The clip
// list holds the marker-name popover; the precision editor's popover is a plain window.
struct Strip
{
    // Wires the controller to its neighbours and views first and loads the cells last, so each
    // test starts from a filled strip whose frame version is still 0.
    Strip()
    {
        auto clip = std::make_shared<VideoImage>();
        clip->duration = clip->endTime = clip->currentDuration = 100;
        clip->scaleFactor = 1;
        clips.setVideoImages({clip});
        clips.popovers().buildEditPopovers(&window);
        clips.popovers().setAccurateCompositionPopover(&accurate);
        // The table holds as many pictures as the strip gets cells below, all in one group for the
        // one clip.
        thumbnails.table().imagesArray = QList<ClipPicture>(100);
        thumbnails.table().groupsArray = {100};
        controller.setThumbnails(&thumbnails);
        controller.setUndoManager(&undo);
        timelineButton.setCheckable(true);
        ImageBrowserViews v;
        v.clips = &clips;
        v.timelineBackgroundView = &timelineArea;
        // The lambda captures this, so a Strip has to stay where it was built; the tests keep it
        // as a local variable and never move it.
        v.scrollViewInWindow = [this] { return &scrollViewInWindow; };
        v.timelineButton = &timelineButton;
        v.videoSlider = &slider;
        v.gotoTimePopover = &gotoPopover;
        v.gotoTimeLabel = &gotoLabel;
        v.gotoTimeTextField = &gotoField;
        controller.setViews(v);
        activity.setViewControlsEnabled(true);
        // The size of the cells follows the view's height, so this height decides the pitch that
        // x() multiplies by.
        view.resize(800, 90);
        controller.setImageBrowserView(&view, nullptr);
        QList<ClipPicture> images;
        QList<MediaTime> times;
        // Whole seconds are exact at a scale of 600, so cell i starts at i seconds with no
        // rounding.
        for (int i = 0; i < 100; ++i) {
            QImage picture(16, 9, QImage::Format_RGB32);
            picture.fill(Qt::gray);
            images << ClipPicture(picture);
            times << MediaTime::makeWithSeconds(i, 600);
        }
        controller.updateDataSourceWithArray(images, times);
    }
    // The strip x of a time on it.
    double x(double seconds) const { return seconds / 100 * double(view.numberOfColumns()) * view.pitch(); }
    // The times between the handles (to the millisecond).
    std::pair<double, double> handles()
    {
        // Turning an x back into a time leaves floating-point noise. Rounding to the millisecond
        // lets the tests compare the pairs with EXPECT_EQ: 29.9999999 reads as 30.
        const auto ms = [this](double x) { return std::round(controller.timeForStripX(x) * 1000) / 1000; };
        return {ms(overlay().mouseStartPoint.x), ms(overlay().mouseEndPoint.x)};
    }
    // The marker-name popover: the name in its field and the view it opened at (null while
    // hidden).
    std::pair<QString, QWidget *> naming() const
    {
        // The cast gives null when the stored widget is not a Popover, and the result then reads
        // as hidden.
        auto *popover = qobject_cast<Popover *>(clips.popovers().markerNamePopover());
        return {clips.popovers().markerTextField()->text(), popover && popover->isVisible() ? popover->anchorView() : nullptr};
    }
    QList<double> values() const
    {
        // Values come in the controller's own order, unsorted here, so comparing them also checks
        // the order of the markers.
        QList<double> v;
        for (const MarkerRecord &m : controller.markersArray())
            v << m.markerValue;
        return v;
    }
    SelectionHandleOverlay &overlay() { return *view.overlay(); }

    FakeClock player;
    // The composition's and the medium's 100 s.
    FakeTransport transport = [] {
        FakeTransport t;
        t.D = t.asset = 100;
        return t;
    }();
    ImageBrowserView view;
    TimeDisplayMode timeDisplay;
    WindowActivity activity;
    // The window's views the strip reaches: the timeline's button, and the position slider
    // with the go-to-time popover under it.
    QPushButton timelineButton;
    QSlider slider;
    QWidget gotoPopover;
    QLabel gotoLabel;
    QLineEdit gotoField;
    QWidget window, accurate, timelineArea;
    QScrollArea scrollViewInWindow;
    VideoCompositionController clips;
    TimelineThumbnails thumbnails;
    UndoManager undo;
    // Declared last because it is built from references to player, transport, timeDisplay and
    // activity: members are constructed in order of declaration, and the controller is destroyed
    // before what it refers to.
    ImageBrowserController controller{player, transport, timeDisplay, activity};
};

} // namespace framesstriptest

using namespace framesstriptest;

// The controller gets no view, clips or undo manager here, so the cells, their titles and the
// version have to work without them. The version counts replacements: empty to empty and empty to
// filled leave it at 0, filled to filled makes it 1.
TEST(FramesStrip, CellsAreTitledByTimeAndANewVersionOnlyReplacesAFilledStrip)
{
    FakeClock player;
    FakeTransport transport;
    TimeDisplayMode timeDisplay;
    WindowActivity activity;
    ImageBrowserController c(player, transport, timeDisplay, activity);
    const ClipPicture picture(QImage(8, 8, QImage::Format_RGB32));
    c.updateDataSourceWithArray({}, {});
    EXPECT_EQ(c.frameVersion(), 0u);
    // 75.56 s tells the two title forms apart: seconds are rounded to one decimal (75.6), while
    // the clock drops the fraction (00:01:15, where rounding would give 00:01:16).
    c.updateDataSourceWithArray({picture, picture}, {MediaTime::makeWithSeconds(75.56, 600), MediaTime::makeWithSeconds(3, 600)});
    EXPECT_EQ(c.frameVersion(), 0u) << "an empty strip keeps its version";
    ASSERT_EQ(c.frameCount(), 2);
    EXPECT_EQ(c.frameImage(0)->imageTitle(), QStringLiteral("75.6 s"));
    // Both cells share one picture, so their identifiers cannot come from the picture alone.
    EXPECT_NE(c.frameImage(0)->imageUID(), c.frameImage(1)->imageUID());
    c.setFrameImagesTimeIsInMinutes(true);
    EXPECT_EQ(c.frameImage(0)->imageTitle(), QStringLiteral("00:01:15"));
    // The strip is filled by now, so this load is a replacement, and the new cell carries the new
    // version.
    c.updateDataSourceWithArray({picture}, {MediaTime::makeWithSeconds(1, 600)});
    EXPECT_EQ(c.frameVersion(), 1u);
    EXPECT_EQ(c.frameCount(), 1);
    EXPECT_EQ(c.frameImage(0)->imageVersion(), 1u);
}

// The observer is added after Strip has loaded its cells, so the count covers only the rebuild
// made in the test, and that rebuild has to notify exactly once.
TEST(FramesStrip, TheRebuildTellsTheWindowWithTheStripView)
{
    Strip s;
    QObject observer;
    int told = 0;
    // Passing the view as the sender limits the observer to notifications posted for this strip.
    NotificationCenter::defaultCenter().addObserver(&observer, QStringLiteral("updateVideoFramesCompleted"), &s.view,
                                                    [&](const Notification &) { ++told; });
    s.controller.updateDataSourceWithArray({ClipPicture(QImage(4, 4, QImage::Format_RGB32))},
                                           {MediaTime::makeWithSeconds(2, 600)});
    EXPECT_EQ(told, 1);
    EXPECT_EQ(s.view.itemCount(), 1);
    EXPECT_DOUBLE_EQ(s.controller.frameImage(0)->frameTime, 2.0);
    // The default center is shared by the whole process and the callback refers to the local
    // counter, so it is taken out before that counter goes.
    NotificationCenter::defaultCenter().removeObserver(&observer);
}

TEST(FramesStrip, RenameAndRemoveTakeTheLatestMarkerWithinASecond)
{
    Strip s;
    s.controller.setMarkersArray({{10.0, QStringLiteral("A")}, {10.8, QStringLiteral("B")}, {40, QString()}});
    // 10.5 s is 0.5 s from A and 0.3 s from B, so both are within reach; B, the later one, is
    // chosen.
    s.controller.renameMarkerFrom(s.x(10.5));
    EXPECT_EQ(s.controller.currentSelectedMarker(), 1);
    EXPECT_EQ(s.naming(), std::make_pair(QStringLiteral("B"), static_cast<QWidget *>(&s.slider)));

    // Farther than a second from every marker: nothing named, nothing removed.
    s.clips.popovers().markerNamePopover()->hide();
    // The popover was hidden just above, so a null anchor afterwards means that this call did not
    // open it again.
    s.controller.renameMarkerFrom(s.x(20));
    EXPECT_EQ(s.naming().second, nullptr);
    s.controller.removeMarkerVideo(s.x(20));
    EXPECT_EQ(s.values(), (QList<double>{10.0, 10.8, 40}));

    // Again both A and B are within a second, and only the later one goes: one call removes one
    // marker.
    s.controller.removeMarkerVideo(s.x(10.5));
    EXPECT_EQ(s.values(), (QList<double>{10.0, 40}));
    // The popover named the removed marker: its name goes nowhere.
    EXPECT_EQ(s.controller.currentSelectedMarker(), ImageBrowserController::NotFound);
    // Index 1 now belongs to the marker at 40 s. Since the removal cleared the selection instead
    // of keeping the number, a name arriving late is refused and cannot land on that neighbour.
    EXPECT_FALSE(s.controller.renameSelectedMarker(QStringLiteral("late")));
    EXPECT_EQ(s.controller.markersArray().first().markerName, QStringLiteral("A"));
}

// The selection is held as an index but has to follow its marker, so every insertion or removal
// before that marker must shift it. The test keeps aiming at the marker at 50 s while others
// appear and vanish around it.
TEST(FramesStrip, TheNamedMarkerStaysTheSameWhileOthersComeAndGo)
{
    Strip s;
    s.controller.setMarkersArray({{5, QString()}, {50, QString()}});
    s.controller.renameMarkerFrom(s.x(50));
    ASSERT_EQ(s.controller.currentSelectedMarker(), 1);
    // Removing 5 moves the marker at 50 from index 1 to index 0.
    s.controller.removeMarkerVideo(s.x(5));
    s.controller.addMarkerVideo(s.x(70)); // names the new one
    // Adding selects the new marker, here 70 at index 1, so the selection is put back on 50 by
    // hand.
    s.controller.setCurrentSelectedMarker(0);
    s.controller.addMarkerVideo(s.x(1));
    s.controller.setCurrentSelectedMarker(1); // 50, between 1 and 70
    // The list goes from {1, 50, 70} to {50, 70}. The selected index has to drop from 1 to 0; left
    // at 1, the name below would go to 70.
    s.controller.removeMarkerVideo(s.x(1));
    EXPECT_TRUE(s.controller.renameSelectedMarker(QStringLiteral("Outro")));
    EXPECT_EQ(s.controller.markersArray(), (QList<MarkerRecord>{{50, QStringLiteral("Outro")}, {70, QString()}}));
}

TEST(FramesStrip, AddingKeepsTheOrderNamesTheFirstEqualMarkerAndPlacesItsNamingPopover)
{
    Strip s;
    // Without a ready item there is no player time to mark, so the command adds nothing and
    // canAddMarkers reports the same state.
    s.player.ready = false;
    s.controller.addPlayerTimeMarkerFrom(nullptr);
    EXPECT_TRUE(s.controller.markersArray().isEmpty()) << "no ready item, no marker";
    EXPECT_FALSE(s.controller.canAddMarkers());

    s.player.ready = true;
    s.controller.setMarkersArray({{3, QString()}, {30, QStringLiteral("X")}});
    // 12 falls between 3 and 30, so the marker is inserted at index 1 and not appended.
    s.player.now = 12;
    s.controller.addPlayerTimeMarkerFrom(nullptr);
    EXPECT_EQ(s.values(), (QList<double>{3, 12, 30}));
    EXPECT_EQ(s.controller.currentSelectedMarker(), 1);
    // A second marker at the same time is allowed: 3 is stored twice, and the selection goes to
    // index 0 of the equal pair.
    s.player.now = 3;
    s.controller.addPlayerTimeMarkerFrom(nullptr);
    EXPECT_EQ(s.values(), (QList<double>{3, 3, 12, 30}));
    EXPECT_EQ(s.controller.currentSelectedMarker(), 0) << "the first equal record is named";

    // Where the naming popover opens, emptied: under the position slider, or above the
    // timeline's area or the scroll view in the window while the precision editor is open.
    QWidget *slider = &s.slider, *timeline = &s.timelineArea, *scroll = &s.scrollViewInWindow;
    // The three flags are the inputs of the choice: whether the precision editor's popover is
    // visible, whether the timeline button is checked, and whether the marker comes from the
    // player's time or from a point of the strip.
    struct Case
    {
        bool accurate, timeline, fromPlayer;
        QWidget *anchor;
    };
    // With the editor closed the slider is the anchor. With it open, the timeline's area is used
    // only when the button is checked and the marker comes from the player; the other two open
    // cases use the scroll view.
    const Case cases[] = {{false, true, true, slider},
                          {true, true, true, timeline},
                          {true, false, true, scroll},
                          {true, true, false, scroll},
                          {false, false, false, slider}};
    // The cases share one strip, so markers pile up from case to case; only the popover's state is
    // reset.
    for (const Case &c : cases) {
        s.accurate.setVisible(c.accurate);
        s.timelineButton.setChecked(c.timeline);
        s.clips.popovers().markerNamePopover()->hide();
        // Leftover text shows that adding a marker empties the field: without that, "old" would
        // appear in the result.
        s.clips.popovers().markerTextField()->setText(QStringLiteral("old"));
        if (c.fromPlayer)
            s.controller.addPlayerTimeMarkerFrom(nullptr);
        else
            s.controller.addMarkerVideo(s.x(60));
        EXPECT_EQ(s.naming(), std::make_pair(QString(), c.anchor)) << c.accurate << c.timeline << c.fromPlayer;
    }
    // The two cases that add from the strip both mark 60 s, later than all the others, so sorting
    // puts them last.
    EXPECT_EQ(s.values().last(), 60);
}

TEST(FramesStrip, TheTimeMenuListsMarkersWithTheirTitles)
{
    Strip s;
    // Without markers the menu ends after the two commands that add one; the entries that act on a
    // marker appear once the list has something in it.
    const QStringList four = {"Go to time...", "-", "Add marker at current time...", "Add marker at current point..."};
    EXPECT_EQ(contextMenuTitles(s.controller.timeMenuItems(s.x(10))), four);

    s.controller.setMarkersArray({{75.5, QStringLiteral("Intro")}, {80, QString()}});
    const ContextMenuItems items = s.controller.timeMenuItems(s.x(10));
    const QStringList ten = four + QStringList{"-", "Go to marker", "Set start time to marker", "Set end time to marker",
                                               "Rename marker...", "Remove marker"};
    EXPECT_EQ(contextMenuTitles(items), ten);
    // Each submenu entry carries the marker's time as its object, not its index, so the command
    // can seek without looking the marker up. An unnamed marker shows its time alone.
    const ContextMenuItem *goTo = findContextMenuItem(items, QStringLiteral("Go to marker"));
    ASSERT_TRUE(goTo);
    EXPECT_EQ(contextMenuTitles(goTo->submenu), (QStringList{"Intro - 75.50 s", "80.00 s"}));
    EXPECT_EQ(goTo->submenu.first().representedObject, QVariant(75.5));
    EXPECT_EQ(goTo->submenu.first().command, ImageBrowserController::GoToMarkerTime);
    // Marker times read as the first clip's times do.
    s.clips.videoImages().first()->videoTimeIsInMinutes = true;
    // As in the cell titles, the clock form drops the fraction: 75.5 s reads 00:01:15.
    EXPECT_EQ(s.controller.markerTitle({75.5, QStringLiteral("Intro")}), QStringLiteral("Intro - 00:01:15"));
    EXPECT_EQ(s.controller.markerTitle({75.5, QString()}), QStringLiteral("00:01:15"));

    // The menu's commands carry their point or marker.
    s.controller.runCommand(findContextMenuItem(items, QStringLiteral("Remove marker"))->command,
                            findContextMenuItem(items, QStringLiteral("Remove marker"))->representedObject);
    EXPECT_EQ(s.values(), (QList<double>{75.5, 80})) << "10 s is not near a marker";
    // The composition lasts 100 s, so 250 is cut to 100 while 20 passes unchanged. Both seeks are
    // recorded, in order.
    s.controller.runCommand(ImageBrowserController::GoToMarkerTime, 250.0);
    s.controller.runCommand(ImageBrowserController::GoToMarkerTime, 20.0);
    EXPECT_EQ(s.transport.seeks, (QList<double>{100, 20})) << "clamped to the composition";
    EXPECT_TRUE(s.transport.sliderMark) << "the slider follows";
    // The field is filled from the player's time with two decimals, and the label from the 100 s
    // length.
    s.player.now = 12.5;
    s.controller.runCommand(ImageBrowserController::GotoTimeVideo, {});
    EXPECT_TRUE(s.gotoPopover.isVisible());
    EXPECT_EQ(s.gotoLabel.text(), QStringLiteral("Duration: 100.00 s"));
    EXPECT_EQ(s.gotoField.text(), QStringLiteral("12.50"));
    // The popover is still open, so running the command again must not overwrite what the user has
    // typed.
    s.gotoField.setText(QStringLiteral("3"));
    s.controller.runCommand(ImageBrowserController::GotoTimeVideo, {});
    EXPECT_EQ(s.gotoField.text(), QStringLiteral("3")) << "not refilled while open";
}

// An empty list still gives one entry, disabled and with command 0, so the submenu is not blank
// and its entry has no command to run. With markers, the entries use the same command as the
// strip's own "Go to marker".
TEST(FramesStrip, TheApplicationSubmenuSaysWhenThereAreNoMarkers)
{
    Strip s;
    ContextMenuItems items = s.controller.appMenuItemsForMarkers();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items.first().title, QStringLiteral("No markers"));
    EXPECT_FALSE(items.first().enabled);
    EXPECT_EQ(items.first().command, 0);
    s.controller.setMarkersArray({{1, QStringLiteral("A")}, {2, QString()}});
    items = s.controller.appMenuItemsForMarkers();
    EXPECT_EQ(contextMenuTitles(items), (QStringList{"A - 1.00 s", "2.00 s"}));
    EXPECT_EQ(items.last().command, ImageBrowserController::GoToMarkerTime);
}

TEST(FramesStrip, HandlesGoToAMarkerByTheirRules)
{
    // From a selection of [20, 60]: a start or end handle to the marker's time.
    const struct
    {
        bool start;
        double marker;
        std::pair<double, double> handles;
    } cases[] = {
        {true, 30, {30, 60}},
        {true, 70, {70, 100}}, // at or after the end handle: to the medium's end
        {true, 100, {20, 60}}, // at the end: nothing
        {false, 50, {20, 50}},
        {false, 10, {0, 10}}, // before the start handle: from 0
        {false, 0, {20, 60}},
    };
    for (const auto &c : cases) {
        // A new strip for each case, so that each starts from 20 to 60 and not from the previous
        // result.
        Strip s;
        s.overlay().mouseStartPoint = Point{s.x(20), 0};
        s.overlay().mouseEndPoint = Point{s.x(60), 0};
        if (c.start)
            s.controller.updateFramesStartToMarkerTime(c.marker);
        else
            s.controller.updateFramesEndToMarkerTime(c.marker);
        EXPECT_EQ(s.handles(), c.handles) << c.start << " " << c.marker;
        // The rows' "selected time range" reads the same handles.
        const TimeRange range = s.controller.currentSelectedTimeRange();
        // The range is stored as a start and a duration, so the end handle is checked through the
        // difference: 30 to 60 has to read as start 30, duration 30.
        EXPECT_NEAR(range.start.seconds(), c.handles.first, 1e-3);
        EXPECT_NEAR(range.duration.seconds(), c.handles.second - c.handles.first, 1e-3);
    }
}

// B and C share the time 9, so time alone cannot tell which one was removed; undo has to restore C
// itself, at its old place after B, together with its selection.
TEST(FramesStrip, TheTimelinesRemovalIsUndoneAndRedoneOnTheSameMarker)
{
    Strip s;
    s.controller.setMarkersArray({{5, QStringLiteral("A")}, {9, QStringLiteral("B")}, {9, QStringLiteral("C")}});
    // Both markers at 9 are equally near, so this tie shows that the last one in the list wins.
    s.controller.renameMarkerFrom(s.x(9)); // the latest near 9: C
    ASSERT_EQ(s.controller.currentSelectedMarker(), 2);
    ASSERT_TRUE(s.controller.removeMarkerWithUndo(2));
    EXPECT_EQ(s.controller.markersArray().size(), 2);
    EXPECT_EQ(s.controller.currentSelectedMarker(), ImageBrowserController::NotFound);
    s.undo.undo();
    ASSERT_EQ(s.controller.markersArray().size(), 3);
    EXPECT_EQ(s.controller.markersArray().last().markerName, QStringLiteral("C"));
    EXPECT_EQ(s.controller.currentSelectedMarker(), 2) << "the very marker is back";
    // Redo takes C out again and leaves B, the other marker at 9.
    s.undo.redo();
    EXPECT_EQ(s.values(), (QList<double>{5, 9}));
    s.undo.undo();
    // The rename succeeds only if the second undo has also brought the selection back to C.
    EXPECT_TRUE(s.controller.renameSelectedMarker(QStringLiteral("C2")));
    EXPECT_EQ(s.controller.markersArray().last().markerName, QStringLiteral("C2"));
    // The list holds three markers, so index 7 is out of range: the call returns false instead of
    // removing something.
    EXPECT_FALSE(s.controller.removeMarkerWithUndo(7));
}

TEST(FramesStrip, EveryMarkerEditIsOneUndoStep)
{
    // Each edit from markers {10 "A", 40}, then undone and redone as one step; naming the
    // selected marker with the name it has is no step at all.
    const QList<MarkerRecord> before{{10, QStringLiteral("A")}, {40, QString()}};
    // The edit text only labels a failure through SCOPED_TRACE; run performs the edit, and after
    // is the full list expected both from the edit and from its redo.
    struct Case
    {
        const char *edit;
        std::function<void(Strip &)> run;
        QList<MarkerRecord> after;
    };
    const Case cases[] = {
        {"add at the player's time", [](Strip &s) { s.controller.addPlayerTimeMarkerFrom(nullptr); },
         {{10, QStringLiteral("A")}, {25, QString()}, {40, QString()}}},
        {"add at a point of the strip", [](Strip &s) { s.controller.addMarkerVideo(s.x(60)); },
         {{10, QStringLiteral("A")}, {40, QString()}, {60, QString()}}},
        {"name", [](Strip &s) {
             // Opening the popover on a marker and then naming it are two calls but one undo step,
             // so choosing the marker must not register anything by itself.
             s.controller.renameMarkerFrom(s.x(40));
             s.controller.renameSelectedMarker(QStringLiteral("Outro"));
         },
         {{10, QStringLiteral("A")}, {40, QStringLiteral("Outro")}}},
        {"rename", [](Strip &s) {
             // An empty name is accepted like any other: it clears the name A and can be undone.
             s.controller.renameMarkerFrom(s.x(10));
             s.controller.renameSelectedMarker(QString());
         },
         {{10, QString()}, {40, QString()}}},
        {"remove from the strip", [](Strip &s) { s.controller.removeMarkerVideo(s.x(10.5)); }, {{40, QString()}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.edit);
        Strip s;
        s.player.ready = true;
        // 25 lies between the markers at 10 and 40, so the added marker has to land in the middle
        // of the list.
        s.player.now = 25;
        s.controller.setMarkersArray(before);
        c.run(s);
        // Lets events queued by the edit run once before the undo state is read, so that a step
        // finished in the event loop is counted.
        testenv::spin(0);
        EXPECT_EQ(s.controller.markersArray(), c.after);
        ASSERT_TRUE(s.undo.canUndo());
        s.undo.undo();
        EXPECT_EQ(s.controller.markersArray(), before);
        // One undo empties the stack, which also shows that setMarkersArray, used to prepare the
        // list, registers no step of its own.
        EXPECT_FALSE(s.undo.canUndo()) << "one step";
        s.undo.redo();
        EXPECT_EQ(s.controller.markersArray(), c.after);
    }
    Strip s;
    s.controller.setMarkersArray(before);
    s.controller.renameMarkerFrom(s.x(10));
    // Renaming A to A reports success, since a marker was selected, yet the undo stack stays
    // empty.
    EXPECT_TRUE(s.controller.renameSelectedMarker(QStringLiteral("A")));
    testenv::spin(0);
    EXPECT_FALSE(s.undo.canUndo());
}

TEST(FramesStrip, StoredMarkersKeepTheirValuesAndOrderExactly)
{
    FakeClock player;
    FakeTransport transport;
    TimeDisplayMode timeDisplay;
    WindowActivity activity;
    ImageBrowserController c(player, transport, timeDisplay, activity);
    // The times 1.25, 0.30000000000000004 and 7 are out of order on purpose: sorting on load would
    // swap the first two. 0.1 + 0.2 is not the same double as 0.3, so any rounding on the way
    // through would show.
    const QVariantList stored = {QVariantMap{{"markerValue", 1.25}, {"markerName", "Chorus"}},
                                 QVariantMap{{"markerValue", 0.1 + 0.2}, {"markerName", ""}},
                                 QVariantMap{{"markerValue", 7.0}}};
    c.setStoredMarkers(stored);
    const QVariantList back = c.storedMarkers();
    ASSERT_EQ(back.size(), 3);
    EXPECT_EQ(back.at(0), stored.at(0)) << "as read, not re-sorted";
    EXPECT_EQ(back.at(1).toMap().value("markerValue").toDouble(), 0.1 + 0.2);
    EXPECT_EQ(back.at(2).toMap().value("markerName"), QVariant(QString())) << "a missing name is empty";
}

TEST(FramesStrip, TheSelectionIsTheHandlesTimesAndAProjectsOneComesBackExactly)
{
    // With a strip 400 wide standing for 40 s, a time is x / 400 * 40, so 100 gives 10 and 200
    // gives 20. The fraction is held between 0 and 1: 520 / 400 = 1.3 counts as 1 and gives 40.
    // The smaller time comes out as the start, whichever handle it belongs to.
    const struct {
        const char *name;
        double startX, endX;
        double start, end;
    } cases[] = {
        {"a quarter to a half", 100, 200, 10, 20},
        {"dragged right to left", 200, 100, 10, 20},
        {"a handle past the end counts as 1", 100, 520, 10, 40},
        {"a handle before the start counts as 0", -30, 200, 0, 20},
        {"not a number counts as 0", qQNaN(), 200, 0, 20},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        const auto [start, end] = ImageBrowserController::timesForHandles(k.startX, k.endX, 400, 40);
        EXPECT_DOUBLE_EQ(start, k.start);
        EXPECT_DOUBLE_EQ(end, k.end);
    }

    // A project's selection, placed at the player's time scale: its times come back as read.
    Strip s;
    // Neither time is a multiple of 1/600. 12.3456789 s is 7407.4 units, so a handle placed at
    // 7407 units reads back as 12.345; the exact figures survive only if the controller remembers
    // them.
    const double read[2] = {12.3456789, 45.6789012};
    s.controller.setSelectedTimes(read[0], read[1]);
    // Saved before the load has placed the handles, or after a rebuild reset them: as read.
    EXPECT_EQ(s.controller.selectedTimes(), std::make_pair(read[0], read[1]));
    // Both handles at 0 stand for a strip whose handles are not placed yet, not for an empty
    // selection, so the remembered times are still returned.
    s.overlay().setMouseStartPoint(Point{0, 0});
    s.overlay().setMouseEndPoint(Point{0, 0});
    EXPECT_EQ(s.controller.selectedTimes(), std::make_pair(read[0], read[1]));
    // Gives the x where a time lands after rounding to the 600 scale. Handles standing there are
    // recognised as the remembered selection, which is returned unrounded.
    const auto placed = [&](double seconds) { return s.x(MediaTime::makeWithSeconds(seconds, 600).seconds()); };
    s.overlay().setMouseStartPoint(Point{placed(read[0]), 0});
    s.overlay().setMouseEndPoint(Point{placed(read[1]), 0});
    EXPECT_EQ(s.controller.selectedTimes(), std::make_pair(read[0], read[1]));
    // A handle moved by a cell is read from where it stands.
    s.overlay().setMouseEndPoint(Point{s.x(47), 0});
    const auto moved = s.controller.selectedTimes();
    // Once one handle has moved, the other may also be read from its position, so the start is
    // allowed an error of one 600th of a second, while the moved end has to be 47.
    EXPECT_NEAR(moved.first, read[0], 1.0 / 600);
    EXPECT_NEAR(moved.second, 47, 1e-9);

    // New cells make the strip narrower: the handles keep their times.
    s.overlay().setMouseStartPoint(Point{s.x(20), 0});
    s.overlay().setMouseEndPoint(Point{s.x(60), 0});
    // The strip's full width before the rebuild, kept as the measure for the two narrowings below.
    const double wide = s.x(100);
    QList<ClipPicture> images;
    QList<MediaTime> times;
    // Half as many cells, two seconds apart, still cover 100 s: only the width changes, not the
    // time the strip stands for.
    for (int i = 0; i < 50; ++i) {
        images << ClipPicture(QImage(16, 9, QImage::Format_RGB32));
        times << MediaTime::makeWithSeconds(2 * i, 600);
    }
    s.controller.updateDataSourceWithArray(images, times);
    // Stops the test if the width did not shrink, since the handle checks below would then prove
    // nothing.
    ASSERT_LT(s.x(100), wide);
    // x() uses the new column count, so the handle has to have moved: 20 s was 20 cells from the
    // left and is now 10.
    EXPECT_NEAR(s.overlay().mouseStartPoint.x, s.x(20), 1e-9);
    EXPECT_EQ(s.controller.selectedTimes(), std::make_pair(20.0, 60.0));
    // And so does a strip made lower, with smaller cells.
    s.view.show();
    // The view is shown first because Qt holds back a hidden widget's resize event until it is
    // shown.
    s.view.resize(800, 40);
    // Delivers events already posted, so that a layout left for the event loop is done before the
    // widths are compared.
    QApplication::sendPostedEvents();
    // Going from 100 to 50 cells accounts for exactly half the width, so anything below half means
    // that the cells themselves became smaller.
    ASSERT_LT(s.x(100), wide / 2);
    EXPECT_NEAR(s.overlay().mouseEndPoint.x, s.x(60), 1e-9);
    EXPECT_EQ(s.controller.selectedTimes(), std::make_pair(20.0, 60.0));
}
