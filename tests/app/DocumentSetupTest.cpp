#include <QAbstractButton>
#include <QCoreApplication>
#include <QEvent>
#include <QScrollArea>
#include <QAbstractSlider>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include "support/ClipFixtures.h"
#include "model/WindowActivity.h"

#include "DocumentTestSupport.h"
#include "controls/ElidingLabel.h"
#include "app/BottomAreaLayout.h"
#include "chain/ProjectState.h"
#include "app/AppDelegate.h"
#include "timeline/FilterTimesView.h"
#include "store/LibraryBrowserController.h"
#include "controls/PlayPauseButton.h"
#include "composition/VideoCompositionController.h"
#include "controls/Popover.h"
#include "overlay/DrawingControls.h"
#include "overlay/MouseEventsView.h"
#include "platform/foundation/AppFolders.h"
#include "platform/foundation/BookmarkData.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "support/PlaceholderResource.h"
#include "platform/media/SampleBuffer.h"
#include "platform/mediaview/SampleBufferDisplayLayer.h"
#include "support/TestEnvironment.h"
#include "playback/PlaybackEngine.h"
#include "playback/PreviewDisplay.h"

using namespace doctest;

namespace {

// Gives the document a library folder chosen by the test and keeps every list of URLs it is
// handed, so that both the number of deliveries and their content can be checked.
class FakeLibrary : public LibraryBrowserController
{
public:
    QString folder;
    QList<QList<QUrl>> handed;
    QString getAppSupportMediaLibraryPath() const override { return folder; }
    void updateDataSourceWithURLsArray(const QList<QUrl> &urls) override { handed << urls; }
};

class DocumentSetupTest : public DocumentFixture
{
};

// Each case archives a project, disturbs either the medium or the archive, and opens the result.
// The checks then cover the message, the settings read, and what the project file holds
// afterwards.
TEST_F(DocumentSetupTest, ProjectsOpenTheirMediumAndReadTheirSettings)
{
    const QString movie = folder.filePath("medium.wav");
    const QString project = folder.filePath("project.ombrelfx");

    struct Case {
        const char *name;
        QVariantMap settings;        // besides "fileURL"
        // What is done after the archive has been written. Replace and Delete act on the medium,
        // while Truncate cuts the project file and leaves the medium alone.
        enum { Keep, Replace, Delete, Truncate } medium;
        bool opens;
        // A null pointer leaves the second text of the message unchecked; the first text is
        // compared for all cases that do not open.
        const char *informative;      // of the message, when it closes
        // An empty optional means that the controller must hold no value for the setting, which is
        // different from holding zero.
        std::optional<double> fps;
        std::optional<unsigned> width, height;
        bool wantsCustom;
        bool hasColor;
    };
    // The height is stored under "preferecensHeight", and that spelling is the key that is read.
    // Changing it would lose the height of projects already saved.
    const QVariantMap full = {{"preferencesWantsCustomSettings", true}, {"preferencesFPS", 25.0},
                              {"preferencesWidth", 1280}, {"preferecensHeight", 720},
                              {"preferencesColor", QVariantList{1.0, 0.5, 0.0}}, {"preferencesColorSpace", 2}};
    // Settings are judged one at a time: a wrong type drops that setting and the others stay, so
    // the height of 720 survives here. In the colour one bad component is enough to make the whole
    // colour invalid.
    QVariantMap wrongTypes = full;
    wrongTypes["preferencesFPS"] = QStringLiteral("thirty");
    wrongTypes["preferencesWidth"] = QVariantList{1280};
    wrongTypes["preferencesColor"] = QVariantList{1.0, QStringLiteral("half"), 0.0};
    // The flag decides over all the others. Without it no frame rate, size or colour is taken from
    // the project, though they are all there.
    QVariantMap noFlag = full;
    noFlag.remove("preferencesWantsCustomSettings");
    QVariantMap correctlySpelled = full;
    correctlySpelled.remove("preferecensHeight");
    correctlySpelled["preferencesHeight"] = 720;

    const Case cases[] = {
        {"fresh", full, Case::Keep, true, nullptr, 25.0, 1280u, 720u, true, true},
        {"stale: rewritten", full, Case::Replace, true, nullptr, 25.0, 1280u, 720u, true, true},
        {"deleted medium", full, Case::Delete, false, nullptr, {}, {}, {}, false, false},
        {"truncated archive", full, Case::Truncate, false,
         "“project.ombrelfx” is damaged or cannot be read. Its contents are damaged.", {}, {}, {}, false, false},
        {"wrong-typed settings read as absent", wrongTypes, Case::Keep, true, nullptr, {}, {}, 720u, true, false},
        {"no custom-settings flag: no settings at all", noFlag, Case::Keep, true, nullptr, {}, {}, {}, false, false},
        {"the height key keeps its written spelling", correctlySpelled, Case::Keep, true, nullptr, 25.0, 1280u, {},
         true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        alerts.shown.clear();
        // Written afresh in each round, because an earlier case may have replaced or deleted the
        // medium.
        writeWave(movie, 100);
        // The bookmark has to be taken while the first medium is still in place. Replacing the
        // file afterwards is what makes it stale.
        const QByteArray bookmark = BookmarkData::bookmarkDataWithPath(movie);
        QVariantMap dictionary = c.settings;
        dictionary["fileURL"] = bookmark;
        ASSERT_TRUE(KeyedArchiver::archiveRootObjectToFile(dictionary, project));
        if (c.medium == Case::Replace)
            writeWave(movie, 200); // another file at the path: the bookmark is stale
        if (c.medium == Case::Delete)
            QFile::remove(movie);
        if (c.medium == Case::Truncate) {
            QFile file(project);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(file.resize(file.size() / 2));
        }

        Document *document = open(QUrl::fromLocalFile(project));
        ASSERT_TRUE(settled(document));
        // Lets late messages and deletions arrive, so that the counts below are final.
        testenv::spin(20);
        EXPECT_EQ(!gone.contains(document), c.opens);
        if (!c.opens) {
            ASSERT_EQ(alerts.shown.size(), 1);
            EXPECT_EQ(alerts.shown.first().first, "The video could not be opened.");
            if (c.informative) {
                EXPECT_EQ(alerts.shown.first().second, c.informative);
            }
            // The window has been deleted at this point, so nothing after this line may use
            // `document` for these cases.
            continue;
        }
        EXPECT_TRUE(alerts.shown.isEmpty());
        GLVideoController *controller = document->videoController();
        EXPECT_TRUE(controller->videoURLIsFromDocument());
        // The player is set up exactly once, and with the medium the bookmark leads to, not with
        // the project file.
        EXPECT_EQ(fakePlayer(document)->setupURLs(), QList<QUrl>{QUrl::fromLocalFile(movie)});
        EXPECT_EQ(controller->projectSettings().preferencesWantsCustomSettings, c.wantsCustom);
        EXPECT_EQ(controller->projectSettings().preferencesFPS, c.fps);
        EXPECT_EQ(controller->projectSettings().preferencesWidth, c.width);
        EXPECT_EQ(controller->projectSettings().preferencesHeight, c.height);
        EXPECT_EQ(controller->projectSettings().preferencesColor.isValid(), c.hasColor);

        // Reads the project back from disk. Whatever happened to the medium, the stored bookmark
        // must now lead to it without being stale, and the controller must hold the same bytes as
        // the file.
        bool stale = false;
        const QVariantMap stored = KeyedUnarchiver::unarchiveObjectWithFile(project).toMap();
        EXPECT_EQ(BookmarkData::resolve(stored.value("fileURL").toByteArray(), &stale), QFileInfo(movie).absoluteFilePath());
        EXPECT_FALSE(stale);
        EXPECT_EQ(controller->projectState().playerBookmarkData(), stored.value("fileURL").toByteArray());
        // Only a stale bookmark is a reason to rewrite the project: the stored bytes differ from
        // the original ones in the Replace case and are equal in the others that open.
        EXPECT_EQ(stored.value("fileURL").toByteArray() != bookmark, c.medium == Case::Replace);
        document->closeDocument();
        ASSERT_TRUE(deleted(document));

        if (c.medium == Case::Replace) {
            // Fresh the next time: the file is left as it is.
            const QByteArray before = [&] { QFile f(project); f.open(QIODevice::ReadOnly); return f.readAll(); }();
            Document *again = open(QUrl::fromLocalFile(project));
            ASSERT_TRUE(settled(again));
            QFile f(project);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), before);
            again->closeDocument();
            ASSERT_TRUE(deleted(again));
        }
    }
}

// A window made where a closed one stood is not taken for the closed one: the fixture's waits
// would otherwise end at once and find it "gone" before it has opened.
TEST_F(DocumentSetupTest, AWindowAtAClosedWindowsAddressCountsAsOpen)
{
    const QString movie = folder.filePath("medium.wav");
    writeWave(movie, 100);
    // The allocator reuses a freed address as it likes: windows until one gets an earlier one's.
    QList<Document *> closed;
    for (int attempt = 0; attempt < 20; ++attempt) {
        Document *next = open(QUrl::fromLocalFile(movie));
        // The pointers in `closed` belong to deleted windows. They may be compared but not
        // dereferenced.
        const bool reused = closed.contains(next);
        // Checked before the window has settled as well as after, since an entry left from the
        // closed window would be in `gone` from the start.
        EXPECT_FALSE(gone.contains(next));
        ASSERT_TRUE(settled(next));
        EXPECT_FALSE(gone.contains(next));
        next->closeDocument();
        ASSERT_TRUE(deleted(next));
        if (reused)
            return;
        closed << next;
    }
    // Without a repeated address the rule was not put to the test, so the result is a skip and not
    // a pass.
    GTEST_SKIP() << "no address was given twice";
}

TEST_F(DocumentSetupTest, AnUntitledWindowWaitsForItsProjectSettingsWithEverythingDisabled)
{
    // The preferences are set before the window is opened, because its settings sheet is filled
    // from them.
    delegate.setPreferencesWantsCustomSettings(true);
    delegate.setPreferencesFPS(30.0);
    delegate.setPreferencesWidth(1920u);
    delegate.setPreferencesHeight(1080u);
    delegate.setPreferencesColorSpace(4u);
    const PlaceholderResource placeholder;
    ASSERT_TRUE(placeholder.saved);
    Document *document = open(QUrl());
    GLVideoController *controller = document->videoController();

    // Counts buttons, combo boxes and sliders in the whole content view, so that a control added
    // later is covered without being listed here.
    int enabled = 0;
    for (QWidget *widget : document->contentView()->findChildren<QWidget *>())
        if ((qobject_cast<QAbstractButton *>(widget) || qobject_cast<QComboBox *>(widget)
             || qobject_cast<QAbstractSlider *>(widget))
            && widget->isEnabled())
            ++enabled;
    EXPECT_EQ(enabled, 0);
    EXPECT_TRUE(controller->outlets().playPauseButton->isPause());
    EXPECT_FALSE(controller->outlets().playPauseButton->isPlay());
    EXPECT_TRUE(controller->outlets().fastForwardButton->isFastForward());
    EXPECT_TRUE(controller->outlets().rewindButton->isRewind());

    // The sheet comes after the set-up has returned.
    EXPECT_FALSE(controller->outlets().projectSettingsWindow->isVisible());
    ASSERT_TRUE(testenv::waitUntil([&] { return controller->outlets().projectSettingsWindow->isVisible(); }));
    // Window modality blocks the sheet's own document window and leaves other documents usable.
    EXPECT_EQ(controller->outlets().projectSettingsWindow->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(controller->outlets().projectSettingsAsPreferencesCheck->isChecked());
    EXPECT_FALSE(controller->outlets().projectSettingsWantsCustomSettingsCheck->isChecked()); // custom wanted: off
    // A whole frame rate is shown without decimals, so 30.0 reads "30". The colour space 4 appears
    // below as the entry with index 4.
    EXPECT_EQ(controller->outlets().projectsSettingsFPSTextField->text(), "30");
    EXPECT_EQ(controller->outlets().projectsSettingsWidthTextField->text(), "1920");
    EXPECT_EQ(controller->outlets().projectSettingsColorSpacePopUpButton->currentIndex(), 4);
    // While the sheet follows the preferences its own fields are locked. The check box that turns
    // this off is the one control of the group that must stay enabled, or the user could not leave
    // the mode.
    for (QWidget *control : {static_cast<QWidget *>(controller->outlets().projectSettingsWantsCustomSettingsCheck),
                             static_cast<QWidget *>(controller->outlets().projectsSettingsFPSTextField),
                             static_cast<QWidget *>(controller->outlets().projectsSettingsWidthTextField),
                             static_cast<QWidget *>(controller->outlets().projectsSettingsHeightTextField),
                             controller->outlets().projectsSettingsColorWell.data(),
                             static_cast<QWidget *>(controller->outlets().projectSettingsColorSpacePopUpButton)})
        EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
    EXPECT_TRUE(controller->outlets().projectSettingsAsPreferencesCheck->isEnabled());
    EXPECT_EQ(controller->projectSettings().preferencesFPS, 30.0);
    // The preview shows the placeholder picture.
    EXPECT_TRUE(testenv::waitUntil([&] {
        // The layer may have no buffer yet, or one without an image, so each link is tested before
        // the size is read. The size of 120 by 68 tells the placeholder from other pictures.
        const SampleBufferRef shown = controller->assembly().display().videoLayer()->currentSampleBuffer();
        return shown && shown->imageBuffer() && shown->imageBuffer()->width() == 120
            && shown->imageBuffer()->height() == 68;
    }));

    // A first medium (dropped, say) ends the first thumbnail pass with the window's controls
    // enabled again, the effects' Reset button among them: it was never given to the
    // window's outlets and stayed disabled.
    controller->verifyInWindowControls();
    // Looked up by object name in the widget tree and then compared with the outlet, because the
    // enabling works through the outlets: a button that is in the window but not in them would be
    // passed over.
    auto *reset = document->contentView()->findChild<QAbstractButton *>(QStringLiteral("resetFiltersButton"));
    ASSERT_NE(reset, nullptr);
    EXPECT_EQ(controller->outlets().resetButton, reset);
    EXPECT_TRUE(reset->isEnabled());
    EXPECT_TRUE(controller->outlets().presetsButton->isEnabled());
    document->closeDocument();
}

// A first medium (dropped, say) on an untitled window ends its first thumbnail pass with the
// clip area's "Frames" and "Cut/Split" buttons and the tracking's "?" enabled with the other
// controls: the window gave neither the strip button nor "?" to the enabling, and Cut/Split
// was left out, so all three stayed disabled. In timeline mode the clip area's buttons stay off.
// The presets window is a tool window of the document window, so that it stays above it.
TEST_F(DocumentSetupTest, AnUntitledWindowsFirstMediumEnablesTheClipAreaButtonsAndHelp)
{
    Document *document = open(QUrl());
    GLVideoController *controller = document->videoController();
    VideoCompositionController *clips = controller->outlets().videoCompositionController;
    QWidget *content = document->contentView();
    auto *frames = content->findChild<QAbstractButton *>(QStringLiteral("editorButton"));
    auto *cut = content->findChild<QAbstractButton *>(QStringLiteral("cutButton"));
    auto *help = content->findChild<QAbstractButton *>(QStringLiteral("trackingHowToUseButton"));
    ASSERT_TRUE(frames && cut && help);
    // The clip controller and the window's outlets must refer to the very buttons that are on
    // screen; the strip button is reached through both.
    EXPECT_EQ(clips->editorButton(), frames);
    EXPECT_EQ(clips->cutButton(), cut);
    EXPECT_EQ(controller->outlets().editorCompositionButton, frames);
    EXPECT_EQ(controller->outlets().presetsWindow->parentWidget(), document);
    EXPECT_EQ(controller->outlets().presetsWindow->windowType(), Qt::Tool);

    QAbstractButton *timeline = controller->outlets().timelineButton;
    ASSERT_NE(timeline, nullptr);
    // The order matters for what follows: the second round ends with the timeline off and both
    // clip buttons enabled.
    for (const bool timelineShown : {true, false}) {
        SCOPED_TRACE(timelineShown ? "timeline shown" : "clip strip shown");
        // All three are switched off first, so that an enabled button below can only be the work
        // of `verifyInWindowControls()`.
        for (QAbstractButton *button : {frames, cut, help})
            button->setEnabled(false);
        timeline->setChecked(timelineShown);
        timeline->setEnabled(true);
        controller->verifyInWindowControls();
        EXPECT_TRUE(help->isEnabled());
        EXPECT_EQ(frames->isEnabled(), !timelineShown);
        EXPECT_EQ(cut->isEnabled(), !timelineShown);
    }
    // The frames strip installed (the strip button reads "Editor"): Cut/Split stays off.
    frames->setText(QStringLiteral("Editor"));
    cut->setEnabled(false);
    controller->verifyInWindowControls();
    EXPECT_TRUE(frames->isEnabled());
    EXPECT_FALSE(cut->isEnabled());
    frames->setText(QStringLiteral("Frames"));
    timeline->setChecked(false);
    document->closeDocument();
}

// The title bar's information labels show a long text whole or cut at its end with the whole
// text in a tooltip, at the window's default width: the colour-space label of an HLG movie
// showed "ec. 2020 HLG (HDR", both ends cut off.
TEST_F(DocumentSetupTest, TheTitleBarsLabelsShowTheirTextWholeOrElidedWithATooltip)
{
    // Made directly and not through `open()`, so the test deletes the window itself at the end.
    auto *document = new Document(QUrl(), withFakePlayer());
    document->show();
    GLVideoController *c = document->videoController();
    const QString texts[] = {QStringLiteral("Rec. 2020 HLG (HDR)"), QStringLiteral("P3D65 PQ (HDR)"),
                             QStringLiteral("3840 x 2160 , mov"), QStringLiteral("59.94 fps , 48000 Hz")};
    for (QLabel *label : {c->outlets().colorSpaceTextField, c->outlets().videoInfoTextField, c->outlets().additionalVideoInfoTextField}) {
        ASSERT_TRUE(label);
        for (const QString &text : texts) {
            SCOPED_TRACE((label->objectName() + QStringLiteral(": ") + text).toStdString());
            label->setText(text);
            // The picture is thrown away. Grabbing makes the label lay out and paint itself now,
            // so that the shortened text and the tooltip are up to date for the checks.
            label->grab();
            // Whether a text fits depends on the fonts of the machine, so this is measured and not
            // assumed. Only a text wider than the label needs a tooltip and the eliding class.
            const bool fits = label->fontMetrics().horizontalAdvance(text) <= label->contentsRect().width();
            if (fits)
                continue;
            EXPECT_EQ(label->toolTip(), text);
            auto *eliding = qobject_cast<ElidingLabel *>(label);
            ASSERT_TRUE(eliding);
            // The first three characters must survive: for "Rec. 2020 HLG (HDR)" the shown text
            // has to begin with "Rec", which rules out a cut on the left.
            EXPECT_TRUE(eliding->shownText().startsWith(text.left(3))) << eliding->shownText().toStdString();
        }
    }
    delete document;
}

TEST_F(DocumentSetupTest, AMovieTheControllerRefusesClosesItsWindowWithTheReason)
{
    // The maker is static and serves the documents opened from here on. It is put back right after
    // the opening, ahead of the checks, so that a failing ASSERT cannot leave the refusing player
    // to later tests.
    Document::setControllersMaker([] {
        Document::Controllers controllers = withFakePlayer();
        auto *player = static_cast<FakePlayer *>(controllers.opener);
        player->refuse = true;
        player->refusalReason = QStringLiteral("It has no video track.");
        return controllers;
    });
    const QString movie = folder.filePath("sound.wav");
    writeWave(movie);
    // A refused movie gives no document at all. The reason set on the player has to come through
    // as the second text of the message.
    EXPECT_EQ(Document::completeOpeningOfDocumentURL(QUrl::fromLocalFile(movie)), nullptr);
    Document::setControllersMaker(nullptr);
    ASSERT_EQ(alerts.shown.size(), 1);
    EXPECT_EQ(alerts.shown.first(), qMakePair(QString("The video could not be opened."), QString("It has no video track.")));
}

TEST_F(DocumentSetupTest, TheLibraryListingReachesTheBrowserOnceWhenTheWindowFirstBecomesKey)
{
    const QString movie = folder.filePath("m.wav");
    writeWave(movie);
    QDir(folder.path()).mkdir("library");
    const QString library = folder.filePath("library");
    // An "index" file and a subfolder alone make up an empty library: there is nothing to hand
    // over, and becoming key must not deliver an empty list.
    writeFile(library + "/index", "index");
    QDir(library).mkdir("sub");

    auto *onlyIndex = new FakeLibrary;
    // The folder is set before the window opens, because the listing is made during opening and is
    // waiting when `open()` returns.
    onlyIndex->folder = library;
    Document *first = open(QUrl::fromLocalFile(movie), onlyIndex);
    EXPECT_FALSE(first->documentNeedsUpdateMediaLibrary());
    first->windowDidBecomeKey();
    EXPECT_TRUE(onlyIndex->handed.isEmpty());
    first->closeDocument();

    writeFile(library + "/a.mov", "a");
    writeFile(library + "/b.png", "b");
    auto *items = new FakeLibrary;
    items->folder = library;
    Document *second = open(QUrl::fromLocalFile(movie), items);
    EXPECT_TRUE(second->documentNeedsUpdateMediaLibrary());
    // The three are "index", "a.mov" and "b.png": once there is something else to list, the index
    // file is counted too.
    EXPECT_EQ(second->tempMediaArray().size(), 3); // files only, the subfolder stays out
    second->windowDidBecomeKey();
    // Becoming main after becoming key must not deliver the list a second time. The first delivery
    // empties the waiting list.
    second->windowDidBecomeMain();
    ASSERT_EQ(items->handed.size(), 1);
    EXPECT_EQ(items->handed.first().size(), 3);
    EXPECT_TRUE(second->tempMediaArray().isEmpty());
    second->closeDocument();
}

// A window counts as busy when its controls are disabled or when the controller or the composition
// is working. Busy alone does not keep it open; there must also be clips, so a window still
// loading its first medium can be closed.
TEST_F(DocumentSetupTest, ABusyWindowClosesOnlyWithoutClips)
{
    const QString movie = folder.filePath("m.wav");
    writeWave(movie);
    struct Case {
        const char *name;
        bool controlsEnabled, working, compositionWorking;
        int clips;
        bool closes;
    };
    const Case cases[] = {
        {"idle", true, false, false, 3, true},
        {"playing, with clips", false, false, false, 2, false},
        {"controller working, with clips", true, true, false, 1, false},
        {"composition working, with clips", true, false, true, 1, false},
        {"busy without clips (still loading)", false, true, true, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Document *document = open(QUrl::fromLocalFile(movie));
        ASSERT_TRUE(settled(document));
        GLVideoController *controller = document->videoController();
        // These states are set only after the window has settled, since opening changes them
        // itself.
        controller->setViewControlsEnabled(c.controlsEnabled);
        controller->assembly().activity().setControllerIsWorking(c.working);
        document->videoCompositionController()->setVideoCompositionIsWorking(c.compositionWorking);
        document->videoCompositionController()->setVideoImages(ClipFixtures::clipsOfPart(c.clips, 2.0, 1.0));
        EXPECT_EQ(document->windowShouldClose(), c.closes);
        // Takes the way of the title bar's close button, through the close event, so a refusal
        // must be honoured there as well as in `windowShouldClose()`.
        static_cast<QMainWindow *>(document)->close();
        EXPECT_EQ(document->isClosing(), c.closes);
        // `closeDocument()` does not ask and closes even a busy window, which keeps refused
        // windows from piling up over the cases.
        if (!c.closes)
            document->closeDocument();
        ASSERT_TRUE(deleted(document));
    }
}

TEST_F(DocumentSetupTest, ClosingTearsDownItsOwnWindowOnly)
{
    const QString movie = folder.filePath("m.wav");
    writeWave(movie);
    Document *first = open(QUrl::fromLocalFile(movie));
    Document *second = open(QUrl::fromLocalFile(movie));
    ASSERT_TRUE(settled(first));
    ASSERT_TRUE(settled(second));
    const QString firstTemp = first->getAppSupportTempFilesPath();
    const QString secondTemp = second->getAppSupportTempFilesPath();
    ASSERT_NE(firstTemp, secondTemp);
    // One file lies directly in the first window's folder, one in a subfolder of it and one in the
    // other window's folder. Only the first of them may be removed by closing.
    writeFile(firstTemp + "/render.mov", "x");
    QDir(firstTemp).mkdir("keep");
    writeFile(firstTemp + "/keep/inner", "x");
    writeFile(secondTemp + "/other.mov", "y");

    GLVideoController *controller = first->videoController();
    FakePlayer *player = fakePlayer(first);
    player->rate = 1.0;
    auto *popover = new QWidget(first, Qt::Popup);
    first->videoCompositionController()->popovers().setAccurateCompositionPopover(popover);
    popover->show();
    first->closeDocument();

    // The window is deleted later, from the event loop, so the controller and its outlets can
    // still be read here. These checks have to come before the wait for the deletion.
    EXPECT_TRUE(controller->assembly().activity().windowIsClosing());
    EXPECT_EQ(player->pauses, 1);
    EXPECT_FALSE(popover->isVisible());
    EXPECT_FALSE(controller->player());
    // The timeline view points back to the controller without owning it, so the pointer has to be
    // cleared before the controller goes.
    EXPECT_EQ(controller->outlets().filterTimesView->videoController, nullptr);
    EXPECT_FALSE(QFile::exists(firstTemp + "/render.mov"));
    EXPECT_TRUE(QFile::exists(firstTemp + "/keep/inner"));
    EXPECT_TRUE(QFile::exists(secondTemp + "/other.mov"));
    second->closeDocument();
    ASSERT_TRUE(deleted(first) && deleted(second));
}

// The drawing tools' popovers are clip popovers like the others: while one is shown the clip
// commands that wait for a closed popover wait, and it closes with the others.
TEST_F(DocumentSetupTest, TheDrawingToolsPopoversCountAmongTheClipPopovers)
{
    const QString movie = folder.filePath("m.wav");
    writeWave(movie);
    Document *document = open(QUrl::fromLocalFile(movie));
    ASSERT_TRUE(settled(document));
    auto *view = qobject_cast<MouseEventsView *>(document->videoController()->outlets().videoView.data());
    ASSERT_TRUE(view);
    const DrawingControls &tools = view->controls();
    CompositionPopovers &popovers = document->videoCompositionController()->popovers();
    for (Popover *popover : {tools.pathNamePopover.data(), tools.pathOptionsPopover.data(), tools.maskNamePopover.data(),
                             tools.maskOptionsPopover.data(), tools.trackingNamePopover.data(),
                             tools.trackingOptionsPopover.data()}) {
        ASSERT_TRUE(popover);
        SCOPED_TRACE(popover->objectName().toStdString());
        // Checked before each popover is shown, so that a true answer afterwards can come only
        // from this one.
        EXPECT_FALSE(popovers.verifyOpenPopUp());
        popover->show();
        EXPECT_TRUE(popovers.verifyOpenPopUp());
        EXPECT_TRUE(popovers.verifyOpenPopUpForCutOperation());
        popovers.closeVideoPopovers();
        EXPECT_FALSE(popover->isVisible());
        // Shown again because there are two ways of closing the popovers, and each must cover the
        // drawing tools' ones.
        popover->show();
        popovers.closeVideoPopoversForAccurateComposition();
        EXPECT_FALSE(popover->isVisible());
    }
    // Closing the window closes a shown one too.
    QPointer<Popover> shown = tools.maskOptionsPopover.data();
    shown->show();
    document->closeDocument();
    EXPECT_TRUE(!shown || !shown->isVisible());
    ASSERT_TRUE(deleted(document));
}

TEST_F(DocumentSetupTest, AWindowClosedWhileItsProjectLoadsIsDeletedOnlyAfterwards)
{
    const QString movie = folder.filePath("m.wav");
    const QString project = folder.filePath("p.ombrelfx");
    writeWave(movie);
    ASSERT_TRUE(KeyedArchiver::archiveRootObjectToFile(
        QVariantMap{{"fileURL", BookmarkData::bookmarkDataWithPath(movie)}}, project));
    // There is deliberately no wait for the window to settle here: the close has to arrive while
    // the bookmark is still being resolved. The deletion then has to wait for that work, and
    // giving up the opening must not show a message.
    Document *document = open(QUrl::fromLocalFile(project));
    document->closeDocument(); // before the bookmark queue has had its turn
    ASSERT_TRUE(deleted(document));
    EXPECT_TRUE(alerts.shown.isEmpty());
}

TEST_F(DocumentSetupTest, TheClipStripAndLibraryEndAtTheWindowsLowerEdgeAtEverySize)
{
    // The menu bar takes its share of the window as it first shows; the bottom regions must
    // still end where the content does, then and after every resize.
    const QString movie = folder.filePath("m.wav");
    writeWave(movie);
    Document *document = open(QUrl::fromLocalFile(movie));
    // The menu bar takes its height only when the window is really shown, so measuring earlier
    // would miss the change this is about.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(document));
    GLVideoController *controller = document->videoController();
    QWidget *content = document->contentView();
    // The empty size is invalid and stands for no resize: the first round measures the window as
    // it first appears.
    for (const QSize size : {QSize(), QSize(1200, 700), QSize(1400, 900), QSize(1270, 740)}) {
        SCOPED_TRACE(size.height());
        if (size.isValid())
            document->resize(size);
        QCoreApplication::processEvents();
        ASSERT_LT(content->height(), document->height() - 1); // the menu bar is inside the window
        // `QRect::bottom()` is the last row inside the rectangle, one less than top plus height,
        // hence the added one.
        EXPECT_EQ(controller->outlets().scrollViewInWindow->geometry().bottom() + 1, content->height());
        EXPECT_EQ(controller->outlets().libraryView->geometry().bottom() + 1, content->height());
        EXPECT_EQ(controller->outlets().scrollViewInWindow->width(), controller->outlets().videoView->width());
    }
    document->closeDocument();
}

TEST_F(DocumentSetupTest, AShortWindowKeepsTheVideoAtLeastAHundredPointsHigh)
{
    const QString movie = folder.filePath("m.wav");
    writeWave(movie);
    struct Case {
        int content;
        int timeline, video;
        bool meterRemoved;
    };
    // The title takes 30 and the controls 40. With 700 there are 630 left, so the timeline gets
    // 530 and the video 100. With 450 there are 380 left, and a video of 100 would leave the
    // timeline 280; it stops at 325 instead, the video gets the remaining 55, and the meter is
    // removed.
    const Case cases[] = {{700, 530, 100, false}, {450, 325, 55, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.content);
        Document *document = open(QUrl::fromLocalFile(movie));
        GLVideoController *controller = document->videoController();
        QWidget *content = document->contentView();
        // The geometry is laid out by hand so that the numbers do not depend on the screen or menu
        // bar. The video starts only 20 high and the timeline takes all below the controls, 610 or
        // 360, so the resize has to take height from the timeline.
        content->setGeometry(0, 0, 1000, c.content);
        controller->outlets().timelineButton->setEnabled(true);
        // The timeline has to be the shown part of the bottom area for this division of the height
        // to apply.
        controller->outlets().timelineButton->setChecked(true);
        controller->outlets().videoTitleView->setGeometry(0, 0, 700, 30);
        controller->outlets().videoView->setGeometry(0, 30, 700, 20);
        controller->outlets().videoControlsView->setGeometry(0, 50, 700, 40);
        controller->outlets().timelineBackgroundView->setGeometry(0, 90, 700, c.content - 90);
        // Guarded because removing the meter may delete it. The check below accepts a deleted
        // meter as well as one taken out of its parent.
        QPointer<QWidget> meter = controller->outlets().audioMeteringBackgroundView;
        // Start-up leaves metering off; switched on, only the meter's removal clears it.
        controller->playback().audioTapSwitches().notifyAudioMetering = true;
        document->windowDidResize();

        EXPECT_EQ(controller->outlets().timelineBackgroundView->geometry(), QRect(0, c.content - c.timeline, 700, c.timeline));
        EXPECT_EQ(controller->outlets().videoView->geometry(), QRect(0, 30, 700, c.video));
        EXPECT_EQ(controller->outlets().videoControlsView->y(), c.content - c.timeline - 40);
        // The zoom is the timeline's height relative to 325: exactly 1 in the short window and 530
        // / 325, about 1.63, in the taller one.
        EXPECT_DOUBLE_EQ(BottomAreaLayout::timelineVerticalZoomValue(controller->outlets().timelineVerticalZoomSlider), c.timeline / 325.0);
        EXPECT_EQ(controller->playback().audioTapSwitches().notifyAudioMetering.load(), !c.meterRemoved);
        EXPECT_EQ(meter && meter->parentWidget() == controller->outlets().timelineBackgroundLeftView, !c.meterRemoved);
        document->closeDocument();
    }
}

} // namespace
