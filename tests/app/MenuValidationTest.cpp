/*
 * Checks which menu commands of a document window may run, and what some of them do once
 * triggered. A fixture builds a document around a fake player and controllers that record the
 * calls made on them, so a test can set a state, run a command and read back the arguments it
 * produced. The enabling rules are a table: each row describes a window state, and one
 * parameterised test applies it and asks the document to validate the item. The other tests run
 * single commands from the menu item or the document's own method to their visible result, waiting
 * on the event loop where the work finishes later.
 */
#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QLineEdit>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <gtest/gtest.h>
#include "support/ClipFixtures.h"
#include "model/WindowActivity.h"

#include "DocumentTestSupport.h"
#include "app/PreferencesWindow.h"
#include "composition/CutCompositionController.h"
#include "timeline/FilterTimesView.h"
#include "timeline/ImageBrowserController.h"
#include "app/WindowAssembly.h"
#include "model/TimeDisplayMode.h"
#include "timeline/TimelineView.h"
#include "composition/VideoCompositionController.h"
#include "platform/foundation/UndoManager.h"
#include "platform/media/Asset.h"

using namespace doctest;

namespace {

// Stands in for the clip composition: it notes what would be added and leaves the clip list alone,
// so a test can compare the request with the clips it set itself.
class RecordingComposition : public VideoCompositionController
{
public:
    QList<QPair<qsizetype, QVariantList>> added; // index of the drop, arguments
    bool addVideo(const QVariantList &arguments) override
    {
        // The drop index is read during the call, because it belongs to the controller's state and
        // is not among the arguments. A test that read it later could see a value changed by the
        // steps that follow.
        added << qMakePair(indexOfDroppedItem(), arguments);
        // Loaded at once: what makes room for black frames runs as their placing runs it.
        if (const std::function<void()> placing = loading().blackFramesPlacing())
            placing();
        // Clearing the flag comes after the placing callback has run and marks the load as
        // finished, as nothing is really loaded here.
        loading().setVideoIsBlackFrames(false);
        return true;
    }
    // Both permissions are granted outright, so a disabled command in the rules table is disabled
    // by the state in its row and not by these two answers.
    bool canAddClips() const override { return true; }
    bool canCutReverseAndRemoveClips() const override { return true; }
};

// Allows markers in the rules table, where the marker command is expected to be enabled even with
// the controls off and the window working. The test of commands that stay disabled does not use
// this class, so there the window's own strip answers.
class RecordingFramesStrip : public ImageBrowserController
{
public:
    using ImageBrowserController::ImageBrowserController;
    int markers = 0;
    void addPlayerTimeMarkerFrom(QObject *) override { ++markers; }
    bool canAddMarkers() const override { return true; }
};

// Records the cut and performs none. The clip list therefore keeps its length after a split, and
// the index at which black frames are then added has to come from the command itself.
class RecordingCut : public CutCompositionController
{
public:
    QList<QPair<double, qsizetype>> splits; // cutSplitEnd, lastCutSplitBlock at the split
    void splitVideoTimeline(const CutSplitBand &band) override
    {
        // Both values are copied at the moment of the cut. By the time the black-frames test
        // looks, the timeline's own band holds 1.0 and NotFound again, so reading it afterwards
        // would not show where the cut was made.
        splits << qMakePair(band.cutSplitEnd, band.lastCutSplitBlock);
    }
};

// Shared base of the menu tests. The recorders are reached through its pointers, which always
// refer to the document made last.
class MenuTest : public DocumentFixture
{
protected:
    // Replaces three controllers of the fake-player set before the document is constructed, since
    // the document receives them as a group. An empty URL gives a window without a medium.
    Document *make(const QUrl &url = QUrl())
    {
        Document::Controllers controllers = withFakePlayer();
        controllers.videoCompositionController = composition = new RecordingComposition;
        controllers.cutCompositionController = cut = new RecordingCut;
        // The strip is built from the playback, display mode and activity of the same video
        // controller that goes into the document, so both look at one state.
        controllers.imagesBrowserController = new RecordingFramesStrip(controllers.videoController->playback(), controllers.videoController->playback(),
                                 controllers.videoController->assembly().timeDisplayMode(),
                                 controllers.videoController->assembly().activity());
        return track(new Document(url, controllers));
    }
    // Null until make() has run. A test that constructs its Document directly leaves both pointers
    // null and must not use them.
    RecordingComposition *composition = nullptr;
    RecordingCut *cut = nullptr;
};

// The window's state for one row of the enabling rules.
struct State
{
    // The defaults describe an idle window: controls on, two clips, nothing selected, nothing
    // playing or working. A row names only what differs from this.
    bool controls = true, playing = false, working = false, compositionWorking = false;
    int clips = 2;
    bool selected = false, timeline = false, cutSplit = false, popover = false, canUndo = false;
    // A range marked on the first clip of the timeline; the precision editor on an effect's video.
    bool range = false, editorOnEffect = false;
    bool clipClipboard = false, filterClipboard = false, filterSelected = false, filterRows = false;
    // The selected clip's file is missing.
    bool offline = false;
};

// One line of the rules table: the action's name, the window state, and whether the item must then
// be enabled.
struct Row
{
    const char *action;
    State state;
    bool enabled;
};

class ValidateMenuItem : public MenuTest, public ::testing::WithParamInterface<Row>
{
};

// Puts a fresh window into the row's state piece by piece, then validates the item without
// triggering it. The state is written straight into the controllers and outlets, so no user
// gesture has to be imitated.
TEST_P(ValidateMenuItem, FollowsTheWindowsState)
{
    const Row row = GetParam();
    const State &s = row.state;
    Document *document = make();
    GLVideoController *controller = document->videoController();
    controller->setViewControlsEnabled(s.controls);
    // Playing is expressed only through the fake player's rate: 1.0 counts as running and 0.0 as
    // stopped.
    fakePlayer(document)->rate = s.playing ? 1.0 : 0.0;
    controller->assembly().activity().setControllerIsWorking(s.working);
    composition->setVideoCompositionIsWorking(s.compositionWorking);
    composition->setVideoImages(ClipFixtures::clipsOfPart(s.clips, 2.0, 1.0));
    if (s.selected)
        composition->setSelectionIndexes({0});
    // Needs at least one clip, because it takes the first. The rows that set offline keep the
    // default of two.
    if (s.offline)
        composition->videoImages().first()->isOffline = true;
    controller->outlets().timelineButton->setEnabled(true);
    controller->outlets().timelineButton->setChecked(s.timeline);
    controller->outlets().timelineView->drag().isCutSplit = s.cutSplit;
    // A marked range needs all three values: the clip's index and the two ends as fractions of
    // that clip, here 0.2 to 0.6 of clip 0. The cutSplit flag set above is only the tool, and a
    // row may have either without the other.
    if (s.range) {
        controller->outlets().timelineView->drag().lastCutSplitBlock = 0;
        controller->outlets().timelineView->drag().cutSplitStart = 0.2;
        controller->outlets().timelineView->drag().cutSplitEnd = 0.6;
    }
    cut->setVideoFramesRelativeToFilter(s.editorOnEffect);
    if (s.popover) {
        // The popover is a child of the document, so deleting the document at the end of the test
        // deletes it too.
        composition->popovers().setAccurateCompositionPopover(new QWidget(document, Qt::Popup));
        composition->popovers().accurateCompositionPopover()->show();
    }
    if (s.canUndo) {
        // The registered step does nothing; only its presence on the undo stack matters. The event
        // loop then runs once, so that anything the registration posted is handled before the item
        // is validated.
        document->undoManager()->registerUndoWithTarget(document, [](const QVariant &) {}, QVariant());
        testenv::spin(0);
    }
    if (s.clipClipboard)
        composition->clipboard().setPasteboardVideoImages({QVariantMap{{"clip", 1}}});
    if (s.filterClipboard)
        composition->clipboard().setPasteboardVideoFilters({QVariantMap{{"filter", 1}}});
    // Set in both cases, because 0 is a valid index: no selection has to be written as NotFound.
    controller->outlets().timelineView->drag().indexOfSelectedFilter = s.filterSelected ? 0 : TimelineView::NotFound;
    if (s.filterRows)
        controller->outlets().filterTimesView->filterObjects = {1};

    QAction *item = document->menuItem(row.action);
    ASSERT_NE(item, nullptr) << row.action;
    EXPECT_EQ(document->validateMenuItem(item), row.enabled) << row.action;
    delete document;
}

State idle() { return {}; }
// Builds a row's state by changing a default one. For example, setting selected and clips = 1
// gives an idle window whose only clip is selected.
State with(std::function<void(State &)> change)
{
    State s;
    change(s);
    return s;
}

// Rows for one action often differ in a single field, which shows the condition that decides. With
// a clip selected, removeVideoFrom is enabled for 2 clips and disabled for 1, so the last clip
// stays. With the controls off, addVideoToCompositionFrom is enabled for 0 clips and disabled for
// 2. Undo with the controls off is enabled only in the row that is playing. When a rule changes,
// add the pair of rows on either side of it.
INSTANTIATE_TEST_SUITE_P(
    Rules, ValidateMenuItem,
    ::testing::Values(
        Row{"undoWithValidation", with([](State &s) { s.canUndo = true; }), true},
        Row{"undoWithValidation", idle(), false},
        Row{"undoWithValidation", with([](State &s) { s.canUndo = true; s.controls = false; s.playing = true; }), true},
        Row{"undoWithValidation", with([](State &s) { s.canUndo = true; s.controls = false; }), false},
        Row{"undoWithValidation", with([](State &s) { s.canUndo = true; s.compositionWorking = true; }), false},
        Row{"redoWithValidation", idle(), false},
        Row{"copyVideoFrom", with([](State &s) { s.selected = true; }), true},
        Row{"copyVideoFrom", idle(), false},
        Row{"invertVideoFrom", with([](State &s) { s.selected = true; s.working = true; }), false},
        // A clip whose file is missing can be neither copied, duplicated nor reversed.
        Row{"invertVideoFrom", with([](State &s) { s.selected = true; s.offline = true; }), false},
        Row{"copyVideoFrom", with([](State &s) { s.selected = true; s.offline = true; }), false},
        Row{"addDuplicateVideoFrom", with([](State &s) { s.selected = true; }), true},
        Row{"addDuplicateVideoFrom", with([](State &s) { s.selected = true; s.offline = true; }), false},
        Row{"addDuplicateVideoWithCurrentTrimFrom", with([](State &s) { s.selected = true; s.offline = true; }), false},
        Row{"removeVideoFrom", with([](State &s) { s.selected = true; s.offline = true; }), true},
        // The timeline does not duplicate clips yet: in timeline mode the commands wait for it.
        Row{"addDuplicateVideoFrom", with([](State &s) { s.selected = true; s.timeline = true; }), false},
        Row{"addDuplicateVideoWithCurrentTrimFrom", with([](State &s) { s.selected = true; s.timeline = true; }), false},
        Row{"copyFilterFrom", with([](State &s) { s.filterSelected = true; }), true},
        Row{"copyFilterFrom", idle(), false},
        Row{"pasteVideoFrom", idle(), false},
        Row{"pasteVideoFrom", with([](State &s) { s.clipClipboard = true; }), true},
        Row{"pasteFilterFrom", with([](State &s) { s.filterClipboard = true; }), true},
        Row{"removeVideoFrom", with([](State &s) { s.selected = true; }), true},
        Row{"removeVideoFrom", with([](State &s) { s.selected = true; s.clips = 1; }), false},
        Row{"removeAndReplaceWithEmptyTrackFrom", with([](State &s) { s.selected = true; s.clips = 1; }), false},
        Row{"addVideoToCompositionFrom", with([](State &s) { s.clips = 0; s.controls = false; }), true},
        Row{"addVideoToCompositionFrom", with([](State &s) { s.controls = false; }), false},
        Row{"saveDocument", idle(), true},
        Row{"saveDocument", with([](State &s) { s.compositionWorking = true; }), false},
        Row{"importImageToLibrary", with([](State &s) { s.controls = false; s.playing = true; }), false},
        Row{"addBlackFramesToCurrentTimelineTimeFrom", idle(), false},
        Row{"addBlackFramesToCurrentTimelineTimeFrom", with([](State &s) { s.timeline = true; }), true},
        Row{"cutVideoDocumentFrom", idle(), false},
        Row{"cutVideoDocumentFrom", with([](State &s) { s.popover = true; }), true},
        // The editor on an effect's own video trims it; it has no clip to cut.
        Row{"cutVideoDocumentFrom", with([](State &s) { s.popover = true; s.editorOnEffect = true; }), false},
        Row{"splitVideoDocumentFrom", with([](State &s) { s.timeline = true; s.popover = true; }), false},
        // The range tool alone is not a range: the commands wait for one to be marked.
        Row{"splitVideoDocumentFrom", with([](State &s) { s.timeline = true; s.cutSplit = true; }), false},
        Row{"splitVideoDocumentFrom", with([](State &s) { s.timeline = true; s.cutSplit = true; s.range = true; }), true},
        Row{"cutVideoDocumentFrom", with([](State &s) { s.timeline = true; s.range = true; }), false},
        Row{"addBlackFramesToStartCompositionFrom", idle(), true},
        Row{"addPlayerTimeKeyFrameToDocumentFrom", with([](State &s) { s.timeline = true; }), false},
        Row{"addPlayerTimeKeyFrameToDocumentFrom", with([](State &s) { s.timeline = true; s.filterRows = true; }), true},
        // The bottom area's effect rows choose the effect as the timeline's do.
        Row{"addPlayerTimeKeyFrameToDocumentFrom", with([](State &s) { s.filterRows = true; }), true},
        Row{"addPlayerTimeMarkerToDocumentFrom", with([](State &s) { s.controls = false; s.working = true; }), true}));

// Triggers the same action twice, first without and then with a selection. The clip's direction
// tells whether the command ran, so the test covers the check made on triggering and not just
// validateMenuItem.
TEST_F(MenuTest, AShortcutRunsTheSameRuleBeforeItsCommand)
{
    Document *document = make();
    document->videoController()->setViewControlsEnabled(true);
    // A clip whose reversed copy is attached: the command only flips its direction.
    const VideoImageRef clip = ClipFixtures::clipWithPart(2.0, 1.0);
    // Any file stands for the copy: the flip does not read it.
    clip->reversedAsset = Asset::assetWithURL(QUrl::fromLocalFile(QCoreApplication::applicationFilePath()));
    // Without an attached asset the command would have more to do than flip the flag, so the test
    // stops here if the asset could not be made.
    ASSERT_NE(clip->reversedAsset, nullptr);
    composition->setVideoImages({clip});
    QAction *reverse = document->menuItem("invertVideoFrom");
    reverse->trigger(); // nothing selected
    EXPECT_FALSE(clip->isReversed);
    ASSERT_NE(composition->imageBrowserView(), nullptr);
    // The browser view has to load its items before index 0 can be selected in it.
    composition->imageBrowserView()->reloadData();
    composition->setVideoControllerAcceptsMouseEvents(true);
    composition->imageBrowserView()->setSelectionIndexes({0}, false);
    // The selection is set on the view and on the controller, so that both agree when the command
    // looks for its clip.
    composition->setSelectionIndexes({0});
    reverse->trigger();
    EXPECT_TRUE(clip->isReversed);
    delete document;
}

TEST_F(MenuTest, EveryWindowsFileMenuOpensThePreferences)
{
    // The application's own menu bar is not shown on this platform: without the window's
    // item the preferences could not be reached at all.
    Document *document = make();
    QAction *item = document->menuItem("openPreferencesWindowFrom");
    ASSERT_NE(item, nullptr);
    QMenu *file = document->menuBar()->actions().first()->menu();
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(file->actions().contains(item));
    EXPECT_EQ(item->shortcut(), QKeySequence("Ctrl+,"));
    // The window must be hidden beforehand, otherwise its being visible after the trigger would
    // prove nothing.
    ASSERT_FALSE(delegate.preferencesWindow()->isVisible());
    item->trigger();
    EXPECT_TRUE(delegate.preferencesWindow()->isVisible());
    // The preferences window is reached through the delegate and not the document, so it is closed
    // separately.
    delegate.preferencesWindow()->close();
    delete document;
}

TEST_F(MenuTest, CommandsWhoseWorkHasNotLandedStayDisabled)
{
    // The window's own neighbours, which keep no markers yet, in a window without a medium,
    // which has no frame to write and nothing to export (the black-frames and empty-track
    // commands add clips, and the library imports files).
    auto *document = new Document(QUrl(), withFakePlayer());
    GLVideoController *controller = document->videoController();
    controller->setViewControlsEnabled(true);
    controller->outlets().timelineButton->setEnabled(true);
    controller->outlets().timelineButton->setChecked(true);
    // Saving is allowed, so the window is not busy. The disabled items below are then disabled for
    // their own reasons and not by a general block.
    ASSERT_TRUE(document->validateAction("saveDocument")) << "the window is idle";
    for (const char *action :
         {"exportDocumentAs", "saveDocumentWithCurrentTimeRange", "writeFrameToURLFrom",
          "addSnapshotToCompositionFrom", "addPlayerTimeMarkerToDocumentFrom"}) {
        SCOPED_TRACE(action);
        QAction *item = document->menuItem(action);
        ASSERT_NE(item, nullptr);
        EXPECT_FALSE(document->validateMenuItem(item));
    }
    for (const char *action : {"importVideoToLibrary", "importAudioToLibrary", "importImageToLibrary",
                               "addBlackFramesToStartCompositionFrom", "addBlackFramesToEndCompositionFrom",
                               "addBlackFramesToCurrentTimelineTimeFrom", "showEmptyTrackPopoverFrom"})
        EXPECT_TRUE(document->validateMenuItem(document->menuItem(action))) << action;
    // A shortcut meets the same rule: Save Frame shows no panel.
    document->menuItem("writeFrameToURLFrom")->trigger();
    // Gives a panel time to appear if one were opened late; checking at once could miss it.
    testenv::spin(20);
    EXPECT_EQ(document->findChild<QFileDialog *>(), nullptr);
    delete document;
}

// The clips last 4, 2 and 6 seconds on the timeline, so they start at 0, 4 and 6 and end at 12. At
// 4.06 the time is just 0.06 s into clip 1, so the frames go before it at index 1. At 5.94 it is
// 0.06 s from its end, so they go after it at 2. At 5.0 the clip is cut at (5 - 4) / 2 = 0.5 and
// the frames go between the halves, again at 2. A time of 12.5 lies past the end and adds nothing.
TEST_F(MenuTest, BlackFramesGoBeforeAfterOrBetweenTheHalvesOfTheClipAtTheCurrentTime)
{
    struct Case {
        double time;
        // The index expected for the black frames, or -1 when nothing may be added.
        qsizetype index;
        bool split;
    };
    // Clips of 4, 2 and 6 seconds (the first at double speed: 8 s of medium).
    const Case cases[] = {{4.06, 1, false}, {5.94, 2, false}, {5.0, 2, true}, {4.0, 1, false}, {12.5, -1, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.time);
        Document *document = make();
        GLVideoController *controller = document->videoController();
        FakePlayer *player = fakePlayer(document);
        composition->setVideoImages(ClipFixtures::clipsWithParts({{8.0, 2.0}, {2.0, 1.0}, {6.0, 1.0}}));
        player->now = c.time;
        // A ready player item.
        const QString movie = folder.filePath("m.wav");
        writeWave(movie);
        ASSERT_TRUE(player->setupVideoPlayerWithURL(QUrl::fromLocalFile(movie), nullptr));
        document->addBlackFramesToCurrentTimelineTimeFrom();
        // In the case that adds nothing the wait is bound to run out, so it is kept to 50 ms. The
        // others return as soon as the clip is recorded and may take up to 5 s.
        testenv::waitUntil([&] { return !composition->added.isEmpty(); }, c.index < 0 ? 50 : 5000);
        if (c.index < 0) {
            EXPECT_TRUE(composition->added.isEmpty());
        } else {
            ASSERT_EQ(composition->added.size(), 1);
            EXPECT_EQ(composition->added.first().first, c.index);
            const QVariantList arguments = composition->added.first().second;
            EXPECT_TRUE(arguments.at(0).toUrl().toLocalFile().endsWith("/Black Frames.mov"));
            EXPECT_EQ(arguments.at(1).toBool(), false);
            // The third argument is true here, while an ordinary movie appended by the add-video
            // command is passed with false in this place.
            EXPECT_EQ(arguments.at(2).toBool(), true);
        }
        EXPECT_EQ(cut->splits.size(), c.split ? 1 : 0);
        if (c.split) {
            EXPECT_DOUBLE_EQ(cut->splits.first().first, 0.5);
            EXPECT_EQ(cut->splits.first().second, 1);
            EXPECT_EQ(composition->indexOfMenuItem(), 1);
            // After the cut the timeline's band is back to an end of 1.0 and no clip, so the
            // command's temporary cut position is not left behind as a marked range.
            EXPECT_EQ(controller->outlets().timelineView->drag().cutSplitEnd, 1.0);
            EXPECT_EQ(controller->outlets().timelineView->drag().lastCutSplitBlock, TimelineView::NotFound);
        }
        delete document;
    }
}

// The first five titles map to their position in the list, so "70 %" gives 2 and "100 %" gives 4.
// The last one, "90 %", is not a known value and must leave the setting as it was.
TEST_F(MenuTest, LibraryZoomItemsSetTheirValueAndIndex)
{
    Document *document = make();
    QMenu zoom;
    const QStringList titles = {"30 %", "50 %", "70 %", "80 %", "100 %", "90 %"};
    for (const QString &title : titles)
        zoom.addAction(title)->setCheckable(true);
    for (int i = 0; i < titles.size(); ++i) {
        SCOPED_TRACE(titles.at(i).toStdString());
        // 7 lies outside the valid indexes 0 to 4, so a value left unchanged can be told from one
        // that was set.
        delegate.setLibraryZoom(7);
        document->updateLibraryZoom(zoom.actions().at(i));
        const bool known = i < 5;
        EXPECT_EQ(delegate.libraryZoom(), known ? unsigned(i) : 7u);
        for (int j = 0; j < titles.size(); ++j)
            if (known) {
                // Known values are checked exclusively: after "50 %" only item 1 carries the mark,
                // and the one from the round before has lost it.
                EXPECT_EQ(zoom.actions().at(j)->isChecked(), j == i);
            }
    }
    delete document;
}

// Compares the chooser of each import action with the table. Only the three library imports accept
// several files; the commands that add to the composition take exactly one.
TEST_F(MenuTest, ImportChoosersHaveTheirTitlesTypesAndChoice)
{
    struct Case {
        const char *action, *title, *message;
        bool multiple;
        const char *filterContains;
    };
    const Case cases[] = {
        {"addVideoToCompositionFrom", "Select Video", "Select the video you want to import.", false, "*.mov"},
        {"addAudioMixToCompositionFrom", "Select Audio File", "Select the audio file you want to import.", false, "*.wav"},
        {"addVideoMixToCompositionFrom", "Select Video File", "Select the video you want to import.", false, "*.mp4"},
        {"addLUTFrom", "Select LUT", "Select the 3D cube LUT you want to import.", false, "*.cube"},
        {"addGreenScreenVideoMixToComposition", "Select Video with green/blue background.",
         "Select a video with green/blue background.", false, "*.mov"},
        {"addCompositingFilterFrom", "Select Image", "Select the image you want to import.", false, "*.png"},
        {"addAnimatedCompositingFilterFrom", "Select Image", "Select the image you want to import.", false, "*.jpg"},
        {"importVideoToLibrary", "Select Video File(s)", "Select the video(s) you want to import.", true, "*.mov"},
        {"importAudioToLibrary", "Select Audio File(s)", "Select the audio file(s) you want to import.", true, "*.wav"},
        {"importImageToLibrary", "Select Image(s)", "Select the image(s) you want to import.", true, "*.png"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.action);
        std::unique_ptr<QFileDialog> panel(Document::makeImportPanel(c.action));
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->windowTitle(), c.title);
        EXPECT_EQ(panel->findChild<QLabel *>("panelMessage")->text(), c.message);
        EXPECT_EQ(panel->labelText(QFileDialog::Accept), "Import");
        EXPECT_EQ(panel->fileMode(), c.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
        // The filters are joined first, so the pattern may stand in whichever of them the panel
        // lists.
        EXPECT_TRUE(panel->nameFilters().join(' ').contains(c.filterContains)) << panel->nameFilters().join(' ').toStdString();
    }
    // An action that imports nothing has no chooser, and a caller must expect null for it.
    EXPECT_EQ(Document::makeImportPanel("saveDocument"), nullptr);
}

// The same command has two results, depending on whether the window holds clips. Without any, the
// file becomes the document's own medium and no clip is added; with one, the file is passed to
// addVideo.
TEST_F(MenuTest, AddVideoMakesTheMovieTheMediumOfAWindowWithoutClips)
{
    const QString movie = folder.filePath("first.wav");
    writeWave(movie);
    Document *document = make();
    document->show();
    document->windowControllerDidLoadNib();
    GLVideoController *controller = document->videoController();
    controller->outlets().projectSettingsWindow->reject();
    // A change is counted before the import, and the document must nevertheless read as not edited
    // once the movie has become its medium.
    document->updateChangeCount(true);
    document->runImportCommand("addVideoToCompositionFrom", QList<QUrl>{QUrl::fromLocalFile(movie)});
    ASSERT_TRUE(testenv::waitUntil([&] { return controller->outlets().importingVideoWindow->isVisible(); }));
    // Both waits are needed, in this order. The sheet is also hidden before the import starts, so
    // waiting only for it to be hidden would succeed too early.
    ASSERT_TRUE(testenv::waitUntil([&] { return !controller->outlets().importingVideoWindow->isVisible(); }));
    EXPECT_EQ(document->fileURL(), QUrl::fromLocalFile(movie));
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_TRUE(composition->added.isEmpty());

    // With clips the movie is appended instead.
    composition->setVideoImages(ClipFixtures::clipsWithParts({{2.0, 1.0}}));
    document->runImportCommand("addVideoToCompositionFrom", QList<QUrl>{QUrl::fromLocalFile(movie)});
    ASSERT_TRUE(testenv::waitUntil([&] { return !composition->added.isEmpty(); }));
    EXPECT_EQ(composition->added.first().second, (QVariantList{QUrl::fromLocalFile(movie), false, false}));
    document->closeDocument();
}

TEST_F(MenuTest, AddVideoRefusedByTheControllerShowsNoSheet)
{
    Document *document = make();
    document->show();
    document->windowControllerDidLoadNib();
    GLVideoController *controller = document->videoController();
    controller->outlets().projectSettingsWindow->reject();
    // Has to be set before the command runs, since the refusal happens while the player is given
    // the movie.
    fakePlayer(document)->refuse = true;
    const QString movie = folder.filePath("refused.wav");
    writeWave(movie);
    document->runImportCommand("addVideoToCompositionFrom", QList<QUrl>{QUrl::fromLocalFile(movie)});
    // The alert marks the end of the failed attempt. Only after it do the hidden sheet and the
    // empty file URL show that nothing was taken over.
    ASSERT_TRUE(testenv::waitUntil([&] { return !alerts.shown.isEmpty(); }));
    EXPECT_FALSE(controller->outlets().importingVideoWindow->isVisible());
    EXPECT_TRUE(document->fileURL().isEmpty());
    document->closeDocument();
}

TEST_F(MenuTest, TheFramePanelProposesTheMediumsNameAsATiff)
{
    const QString movie = folder.filePath("beach.wav");
    writeWave(movie);
    Document *document = make(QUrl::fromLocalFile(movie));
    document->show();
    document->windowControllerDidLoadNib();
    std::unique_ptr<QFileDialog> panel(document->makeFramePanel());
    // The unique_ptr owns the panel, so Qt must not also delete it when it closes.
    panel->setAttribute(Qt::WA_DeleteOnClose, false);
    // The proposed name is the medium's without its extension, plus a suffix: beach.wav gives
    // beach_FRAME. The tiff ending is not part of the text and comes from the default suffix.
    EXPECT_EQ(panel->findChild<QLineEdit *>("fileNameEdit")->text(), "beach_FRAME");
    EXPECT_EQ(panel->defaultSuffix(), "tiff");
    EXPECT_NE(panel->findChild<QLineEdit *>("tagsField"), nullptr);
    // The panel goes before the document is closed, so the pointer cannot be left holding a panel
    // destroyed along with its window.
    panel.reset();
    document->closeDocument();
}

} // namespace
