/*
 * Drives the application delegate without its main program and checks preferences, start-up
 * folders, the open panel, document opening and the markers submenu. The preference tests set a
 * control, send its action by hand, then compare three places: the delegate's property, the
 * control and the stored settings. Settings, the movies folder, the shared document controller and
 * the visible panels outlive a single delegate, so the fixture clears settings and folder before a
 * test and closes leftover panels after it. Panel tests let the event loop run before they count,
 * because the launch check and the opening of a chosen file are queued.
 */
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

#include "controls/Alert.h"
#include "app/AppDelegate.h"
#include "DocumentTestSupport.h"
#include "app/DocumentController.h"
#include "app/GLVideoController.h"
#include "app/WindowAssembly.h"
#include "timeline/ImageBrowserController.h"
#include "app/PreferencesWindow.h"
#include "platform/foundation/AppFolders.h"
#include "platform/foundation/AppIdentity.h"
#include "support/TestEnvironment.h"

// Named after the file: unity builds compile it together with its neighbours.
namespace appdelegatetest {

namespace {

// Finds panels by looking through the application's top-level widgets, since the delegate hands
// out no pointer to them. The window title is the only thing that tells this panel from another
// file dialog, so a changed title makes the list come back empty.
QList<QFileDialog *> visibleOpenPanels()
{
    QList<QFileDialog *> panels;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *dialog = qobject_cast<QFileDialog *>(widget);
        // The visibility test matters because a closed dialog can stay among the top-level widgets
        // until it is deleted.
        if (dialog && dialog->isVisible() && dialog->windowTitle() == QLatin1String("Select a Video"))
            panels << dialog;
    }
    return panels;
}

void closeOpenPanels()
{
    // The loop runs over a list built beforehand, so a panel leaving the screen during reject()
    // cannot disturb it.
    for (QFileDialog *panel : visibleOpenPanels())
        panel->reject();
    // Lets the event loop run, so that what the rejection queued is done before the caller counts
    // panels again.
    testenv::spin(20);
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened gives an empty array, the same result as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Returns void because ASSERT_TRUE needs that. A failed open ends this helper only; the calling
// test runs on with the failure recorded.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Sets a control as the user would and sends its action.
void typeInto(AppDelegate &delegate, QLineEdit *field, const QString &text)
{
    // QLineEdit::setText does not emit editingFinished as real typing followed by Return would, so
    // the action is sent explicitly in the next step.
    field->setText(text);
    delegate.updatePreferencesFrom(field);
}

void choose(AppDelegate &delegate, QComboBox *popUp, int index)
{
    // An index of -1 is allowed and clears the selection, which one of the tests uses.
    popUp->setCurrentIndex(index);
    delegate.updatePreferencesFrom(popUp);
}

void click(AppDelegate &delegate, QCheckBox *check, bool on)
{
    // setChecked emits toggled but not clicked, so the delegate is told separately. The state has
    // to be set first, as the delegate reads it from the control.
    check->setChecked(on);
    delegate.updatePreferencesFrom(check);
}

// An untitled document window with a player that plays nothing and the given markers, in
// the shared document controller's list while it lives.
std::unique_ptr<Document> openDocumentWithMarkers(const QList<MarkerRecord> &markers = {})
{
    // The fake player's controllers come first because the marker list is built from their
    // playback, time display mode and activity.
    Document::Controllers controllers = doctest::withFakePlayer();
    GLVideoController &window = *controllers.videoController;
    auto *markerList =
        new ImageBrowserController(window.playback(), window.playback(), window.assembly().timeDisplayMode(),
                                   window.assembly().activity());
    markerList->setMarkersArray(markers);
    controllers.imagesBrowserController = markerList;
    // The empty URL is what makes the document untitled. The marker list is already in the
    // controllers by then, so the document is built with its markers in place.
    auto document = std::make_unique<Document>(QUrl(), controllers);
    // Registration makes the document visible to the delegate's checks without showing a window.
    // Callers must keep the returned pointer for as long as the document should count as open.
    document->registerWithDocumentController();
    return document;
}

// Gives each test the state of a first launch: no stored preferences and no folder of earlier
// movies.
class AppDelegateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A default QSettings addresses the same store that the delegate's values are checked in
        // later, and sync() writes the clearing out before a delegate is made.
        QSettings defaults;
        defaults.clear();
        defaults.sync();
        // Deletes the application's whole folder below the movies location, so the start-up test
        // sees its folders and movies being made and not left over. A folder that does not exist
        // is no error.
        QDir(QStandardPaths::writableLocation(QStandardPaths::MoviesLocation) + '/' + AppIdentity::bundleIdentifier())
            .removeRecursively();
    }
    // A panel left open would be counted by the next test, so closing happens here even when a
    // test stopped early at a failed assertion.
    void TearDown() override { closeOpenPanels(); }
};

// Checks the values of an empty store. The first two are read before
// applicationWillFinishLaunching and so must come from construction; the preferences are read
// after it.
TEST_F(AppDelegateTest, FirstLaunchHasTheDefaultPreferences)
{
    AppDelegate delegate;
    EXPECT_FALSE(delegate.openFile());
    EXPECT_EQ(delegate.libraryZoom(), 2u);
    delegate.applicationWillFinishLaunching();
    PreferencesWindow *window = delegate.preferencesWindow();

    EXPECT_EQ(delegate.outputVideoFormat(), 0u);
    EXPECT_EQ(delegate.outputVideoSize(), 0u);
    EXPECT_EQ(delegate.videoQuality(), 1u);
    EXPECT_EQ(delegate.audioQuality(), 2u);
    EXPECT_EQ(delegate.outputColorSpace(), 0u);
    // The pop-ups use their index as the stored value, so quality 1 must show as index 1.
    // Reordering a pop-up's items would change the meaning of stored settings.
    EXPECT_EQ(window->outputFormatPopUp()->currentIndex(), 0);
    EXPECT_EQ(window->outputSizePopUp()->currentIndex(), 0);
    EXPECT_EQ(window->outputVideoQualityPopUp()->currentIndex(), 1);
    EXPECT_EQ(window->outputAudioQualityPopUp()->currentIndex(), 2);
    EXPECT_EQ(window->outputColorSpacePopUp()->currentIndex(), 0);

    // No custom settings: the check box is on and the custom controls are off, at 0 and black.
    EXPECT_EQ(delegate.preferencesWantsCustomSettings(), false);
    // The check box is the inverse of the property: checked means that no custom settings are
    // wanted.
    EXPECT_TRUE(window->wantsCustomSettingsCheck()->isChecked());
    // The casts give the braced list one element type; without them the differing control types
    // could not be deduced.
    for (QWidget *control : {static_cast<QWidget *>(window->customFPSTextField()),
                             static_cast<QWidget *>(window->customWidthTextField()),
                             static_cast<QWidget *>(window->customHeightTextField()),
                             static_cast<QWidget *>(window->customColor()),
                             static_cast<QWidget *>(window->customColorSpacePopUpButton())})
        EXPECT_FALSE(control->isEnabled()) << control->metaObject()->className();
    EXPECT_EQ(window->customFPSTextField()->text(), "0");
    EXPECT_EQ(window->customWidthTextField()->text(), "0");
    EXPECT_EQ(window->customHeightTextField()->text(), "0");
    // The frame rate and the sizes are optionals. Comparing with 0 also proves that a number is
    // present, since an empty optional is unequal to 0.
    EXPECT_EQ(delegate.preferencesFPS(), 0.0);
    EXPECT_EQ(delegate.preferencesWidth(), 0u);
    EXPECT_EQ(delegate.preferencesHeight(), 0u);
    EXPECT_EQ(delegate.preferencesColor(), QColor(Qt::black));
    EXPECT_EQ(window->customColorValue(), QColor(Qt::black));
    EXPECT_EQ(delegate.preferencesColorSpace(), 0u);

    EXPECT_EQ(delegate.preferencesPreviewMaxSize(), 0u);
    EXPECT_EQ(window->preferencesPreviewMaxSizePopUp()->currentIndex(), 0);
    EXPECT_EQ(delegate.preferencesTimelineMouseMoved(), false);
    EXPECT_FALSE(window->timelineMouseMovedCheck()->isChecked());
}

// Uses two delegates in turn. The first is destroyed at the end of its block, so what the second
// shows can only have come through the stored settings.
TEST_F(AppDelegateTest, PreferencesAreStoredWhenChangedAndReadBackAtTheNextLaunch)
{
    {
        AppDelegate delegate;
        delegate.applicationWillFinishLaunching();
        PreferencesWindow *window = delegate.preferencesWindow();
        choose(delegate, window->outputFormatPopUp(), 1);
        choose(delegate, window->outputSizePopUp(), 4);
        choose(delegate, window->outputVideoQualityPopUp(), 3);
        choose(delegate, window->outputAudioQualityPopUp(), 0);
        choose(delegate, window->outputColorSpacePopUp(), 7);
        // Unchecking has to come before the custom values are entered, because this check box
        // resets them whichever way it is switched.
        click(delegate, window->wantsCustomSettingsCheck(), false);
        EXPECT_TRUE(window->customFPSTextField()->isEnabled());
        typeInto(delegate, window->customFPSTextField(), "29.97");
        typeInto(delegate, window->customWidthTextField(), "1280");
        typeInto(delegate, window->customHeightTextField(), "720");
        // Setting the colour well does not count as the user's action here; the delegate takes the
        // colour over when it is told of the control.
        window->setCustomColorValue(QColor::fromRgbF(0.25f, 0.5f, 0.75f));
        delegate.updatePreferencesFrom(window->customColor());
        choose(delegate, window->customColorSpacePopUpButton(), 2);
        choose(delegate, window->preferencesPreviewMaxSizePopUp(), 1);
        click(delegate, window->timelineMouseMovedCheck(), true);
        // No applicationWillTerminate: the program may end any way it likes.
    }
    AppDelegate next;
    next.applicationWillFinishLaunching();
    PreferencesWindow *window = next.preferencesWindow();
    EXPECT_EQ(next.outputVideoFormat(), 1u);
    EXPECT_EQ(next.outputVideoSize(), 4u);
    EXPECT_EQ(next.videoQuality(), 3u);
    EXPECT_EQ(next.audioQuality(), 0u);
    EXPECT_EQ(next.outputColorSpace(), 7u);
    EXPECT_EQ(window->outputColorSpacePopUp()->currentIndex(), 7);
    // The property is true while the box is unchecked, so the inversion has to survive storing and
    // loading as well.
    EXPECT_EQ(next.preferencesWantsCustomSettings(), true);
    EXPECT_FALSE(window->wantsCustomSettingsCheck()->isChecked());
    EXPECT_TRUE(window->customWidthTextField()->isEnabled());
    // Stops the test before the dereference below if no frame rate was read back.
    ASSERT_TRUE(next.preferencesFPS().has_value());
    EXPECT_DOUBLE_EQ(*next.preferencesFPS(), 29.97);
    EXPECT_EQ(window->customFPSTextField()->text(), "29.97");
    EXPECT_EQ(next.preferencesWidth(), 1280u);
    EXPECT_EQ(next.preferencesHeight(), 720u);
    EXPECT_EQ(window->customHeightTextField()->text(), "720");
    // QColor keeps 16 bits per component, so 0.25 becomes 16384 / 65535, about 0.250004. The
    // tolerance allows for that rounding.
    EXPECT_NEAR(next.preferencesColor().redF(), 0.25, 1e-4);
    EXPECT_NEAR(next.preferencesColor().greenF(), 0.5, 1e-4);
    EXPECT_NEAR(next.preferencesColor().blueF(), 0.75, 1e-4);
    EXPECT_EQ(window->customColorValue(), next.preferencesColor());
    EXPECT_EQ(next.preferencesColorSpace(), 2u);
    EXPECT_EQ(window->customColorSpacePopUpButton()->currentIndex(), 2);
    EXPECT_EQ(next.preferencesPreviewMaxSize(), 1u);
    EXPECT_EQ(next.preferencesTimelineMouseMoved(), true);
    EXPECT_TRUE(window->timelineMouseMovedCheck()->isChecked());
}

// Writes raw values straight into the store, as a damaged or partial settings file would hold
// them, and expects defaults in place of half-read values.
TEST_F(AppDelegateTest, StoredValuesThatAreMissingOrUnreadableGiveTheDefaults)
{
    // One store content with the colour and video quality expected from it; each case checks both,
    // so a bad colour must not disturb the quality or the other way round.
    struct Case {
        const char *name;
        QVariantMap stored;
        QColor color;
        unsigned videoQuality;
    };
    const QColor black(Qt::black);
    // A colour counts only when its three components are numbers. Red 1 and green 1 without blue
    // give black, not yellow. A quality of -2 must give the default 1 and not wrap round to a huge
    // unsigned value.
    const Case cases[] = {
        {"all three components", {{"customColorRed", 1.0}, {"customColorGreen", 0.0}, {"customColorBlue", 0.5}},
         QColor::fromRgbF(1.0f, 0.0f, 0.5f), 1},
        {"blue missing", {{"customColorRed", 1.0}, {"customColorGreen", 1.0}}, black, 1},
        {"red missing", {{"customColorGreen", 1.0}, {"customColorBlue", 1.0}}, black, 1},
        {"a component that is no number", {{"customColorRed", "x"}, {"customColorGreen", 1.0}, {"customColorBlue", 1.0}},
         black, 1},
        {"quality stored", {{"outputVideoQuality", 3}}, black, 3},
        {"quality that is no number", {{"outputVideoQuality", "high"}}, black, 1},
        {"negative quality", {{"outputVideoQuality", -2}}, black, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The block ends this settings object before the delegate is made, and clear() keeps a
            // case from seeing the keys of the one before.
            QSettings defaults;
            defaults.clear();
            for (auto it = c.stored.begin(); it != c.stored.end(); ++it)
                defaults.setValue(it.key(), it.value());
            defaults.sync();
        }
        AppDelegate delegate;
        delegate.applicationWillFinishLaunching();
        EXPECT_NEAR(delegate.preferencesColor().redF(), c.color.redF(), 1e-4);
        EXPECT_NEAR(delegate.preferencesColor().greenF(), c.color.greenF(), 1e-4);
        EXPECT_NEAR(delegate.preferencesColor().blueF(), c.color.blueF(), 1e-4);
        // No opacity is stored, so a colour read back has to be fully opaque.
        EXPECT_EQ(delegate.preferencesColor().alphaF(), 1.0);
        EXPECT_EQ(delegate.videoQuality(), c.videoQuality);
    }
}

// Width and height form a pair: when one of them becomes 0 or unreadable, the other goes to 0 too,
// so a half-given size cannot remain.
TEST_F(AppDelegateTest, ACustomSizeIsTwoNonZeroValuesOrNone)
{
    struct Case {
        const char *name;
        bool typeWidth;  // else the height field
        QString text;
        // An empty optional means that the text gave no usable number, which differs from a typed
        // 0.
        std::optional<unsigned> width, height;
        QString widthText, heightText;
    };
    // Each case starts at 1280 x 720. Typing "wide" as the width leaves no width, keeps that text
    // in the field and sets the height to 0; typing 1920 leaves the height at 720.
    const Case cases[] = {
        {"width 0 clears the height", true, "0", 0u, 0u, "0", "0"},
        {"height 0 clears the width", false, "0", 0u, 0u, "0", "0"},
        {"unreadable width clears the height", true, "wide", std::nullopt, 0u, "wide", "0"},
        {"negative height clears the width", false, "-5", 0u, std::nullopt, "0", "-5"},
        {"a new width keeps the height", true, "1920", 1920u, 720u, "1920", "720"},
        {"a new height keeps the width", false, "1080", 1280u, 1080u, "1280", "1080"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AppDelegate delegate;
        delegate.applicationWillFinishLaunching();
        PreferencesWindow *window = delegate.preferencesWindow();
        // Also resets the custom values, so the previous case's size, still in the store, does not
        // leak into this one.
        click(delegate, window->wantsCustomSettingsCheck(), false);
        typeInto(delegate, window->customWidthTextField(), "1280");
        // Width and height are entered one after the other, so a width typed while the height is
        // still 0 has to be kept.
        typeInto(delegate, window->customHeightTextField(), "720");

        typeInto(delegate, c.typeWidth ? window->customWidthTextField() : window->customHeightTextField(), c.text);
        EXPECT_EQ(delegate.preferencesWidth(), c.width);
        EXPECT_EQ(delegate.preferencesHeight(), c.height);
        EXPECT_EQ(window->customWidthTextField()->text(), c.widthText);
        EXPECT_EQ(window->customHeightTextField()->text(), c.heightText);
        // A value without a number is not stored and reads back as 0.
        AppDelegate next;
        // The first delegate is still alive here, so the value must have been stored when the
        // field changed, not when the delegate went away.
        next.applicationWillFinishLaunching();
        EXPECT_EQ(next.preferencesWidth(), c.width.value_or(0));
        EXPECT_EQ(next.preferencesHeight(), c.height.value_or(0));
    }
}

// Checks the property and the presence of its key together: a number is stored, and anything else
// removes the key.
TEST_F(AppDelegateTest, AFrameRateThatIsNoUsableNumberIsNotStored)
{
    struct Case {
        QString text;
        std::optional<double> fps;
    };
    // The order matters, since the cases share one store. "0" leaves the key present, so "-30"
    // passes only if the key is really removed. 23.976 is rounded to two decimals, 23.98, and 0
    // counts as a number.
    const Case cases[] = {{"24", 24.0}, {"23.976", 23.98}, {"0", 0.0}, {"-30", std::nullopt}, {"", std::nullopt},
                          {"fast", std::nullopt}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        AppDelegate delegate;
        delegate.applicationWillFinishLaunching();
        click(delegate, delegate.preferencesWindow()->wantsCustomSettingsCheck(), false);
        typeInto(delegate, delegate.preferencesWindow()->customFPSTextField(), c.text);
        EXPECT_EQ(delegate.preferencesFPS(), c.fps);
        EXPECT_EQ(QSettings().contains("customFPS"), c.fps.has_value());
    }
}

// Fills the custom values first, so that the defaults seen afterwards prove a reset.
TEST_F(AppDelegateTest, TheCustomSettingsCheckBoxResetsEveryCustomValue)
{
    AppDelegate delegate;
    delegate.applicationWillFinishLaunching();
    PreferencesWindow *window = delegate.preferencesWindow();
    click(delegate, window->wantsCustomSettingsCheck(), false);
    typeInto(delegate, window->customFPSTextField(), "25");
    typeInto(delegate, window->customWidthTextField(), "640");
    typeInto(delegate, window->customHeightTextField(), "480");
    window->setCustomColorValue(Qt::red);
    delegate.updatePreferencesFrom(window->customColor());
    choose(delegate, window->customColorSpacePopUpButton(), 5);
    EXPECT_EQ(delegate.preferencesFPS(), 25.0);

    // The first pass resets the entered values; the second shows that switching custom settings on
    // again starts from defaults and does not bring back 25 or 640 x 480. The controls are enabled
    // only in the second pass.
    for (bool on : {true, false}) {
        SCOPED_TRACE(on ? "turned on" : "turned off again");
        click(delegate, window->wantsCustomSettingsCheck(), on);
        EXPECT_EQ(delegate.preferencesWantsCustomSettings(), !on);
        EXPECT_EQ(window->customFPSTextField()->isEnabled(), !on);
        EXPECT_EQ(window->customColorSpacePopUpButton()->isEnabled(), !on);
        EXPECT_EQ(delegate.preferencesFPS(), 0.0);
        EXPECT_EQ(delegate.preferencesWidth(), 0u);
        EXPECT_EQ(delegate.preferencesHeight(), 0u);
        EXPECT_EQ(delegate.preferencesColor(), QColor(Qt::black));
        EXPECT_EQ(delegate.preferencesColorSpace(), 0u);
        EXPECT_EQ(window->customFPSTextField()->text(), "0");
        EXPECT_EQ(window->customWidthTextField()->text(), "0");
        EXPECT_EQ(window->customHeightTextField()->text(), "0");
        EXPECT_EQ(window->customColorValue(), QColor(Qt::black));
        EXPECT_EQ(window->customColorSpacePopUpButton()->currentIndex(), 0);
    }
}

// An index of -1 turned into an unsigned quality would be a huge number, so such an action has to
// be ignored.
TEST_F(AppDelegateTest, APopUpWithoutSelectionChangesNothing)
{
    AppDelegate delegate;
    delegate.applicationWillFinishLaunching();
    QComboBox *quality = delegate.preferencesWindow()->outputVideoQualityPopUp();
    choose(delegate, quality, -1);
    EXPECT_EQ(delegate.videoQuality(), 1u);
    // The missing key also shows that launching alone does not write the default quality to the
    // store.
    EXPECT_FALSE(QSettings().contains("outputVideoQuality"));
}

// Termination writes defaults the user never touched, unlike a plain launch. An empty frame rate
// is set first to cover the one property that may have no key.
TEST_F(AppDelegateTest, TerminationWritesEveryKey)
{
    AppDelegate delegate;
    delegate.applicationWillFinishLaunching();
    delegate.setPreferencesFPS(std::nullopt);
    delegate.applicationWillTerminate();
    // Made after termination, so it reads what the delegate has just written.
    const QSettings defaults;
    for (const char *key : {"outputVideoFormat", "outputVideoSize", "outputVideoQuality", "outputAudioQuality",
                            "outputColorSpace", "wantsCustomSettings", "customWidth", "customHeight",
                            "customColorRed", "customColorGreen", "customColorBlue", "customColorSpace",
                            "preferencesPreviewMaxSize", "timelineMouseMoved"})
        EXPECT_TRUE(defaults.contains(key)) << key;
    // A property without a number removes its key.
    EXPECT_FALSE(defaults.contains("customFPS"));
    EXPECT_EQ(defaults.value("outputAudioQuality").toInt(), 2);
}

// Runs start-up three times with a fresh delegate: on a missing folder, over a file the user
// changed, and after that file was deleted. Movies are copied only where none exists.
TEST_F(AppDelegateTest, StartUpMakesTheFoldersAndKeepsTheUsersMovies)
{
    const QString blackFramesResource = AppIdentity::pathForResource("Black Frames.mov");
    // Without this check a resource that is not there would read as an empty array and make the
    // later comparisons meaningless.
    ASSERT_FALSE(blackFramesResource.isEmpty()) << "resource movies not generated";
    const QByteArray resourceBytes = readAll(blackFramesResource);

    {
        AppDelegate delegate;
        delegate.awakeFromNib();
    }
    for (const QString &folder : {AppFolders::presetsPath(), AppFolders::tempFilesPath(),
                                  AppFolders::mediaLibraryPath(), AppFolders::recordFilesPath(),
                                  AppFolders::reversedFilesPath(), AppFolders::convertedFilesPath(),
                                  AppFolders::snapshotsPath(), AppFolders::otherFilesPath()})
        EXPECT_TRUE(QFileInfo(folder).isDir()) << folder.toStdString();
    const QString blackFrames = AppFolders::otherFilesPath() + "/Black Frames.mov";
    const QString emptyTrack = AppFolders::otherFilesPath() + "/EmptyTrack.mov";
    EXPECT_EQ(readAll(blackFrames), resourceBytes);
    EXPECT_EQ(readAll(emptyTrack), readAll(AppIdentity::pathForResource("EmptyTrack.mov")));

    // A file of the user's under that name stays as it is.
    writeFile(blackFrames, "the user's own movie");
    {
        AppDelegate delegate;
        delegate.awakeFromNib();
    }
    EXPECT_EQ(readAll(blackFrames), "the user's own movie");

    // A deleted one comes back at the next start-up.
    ASSERT_TRUE(QFile::remove(blackFrames));
    {
        AppDelegate delegate;
        delegate.awakeFromNib();
    }
    EXPECT_EQ(readAll(blackFrames), resourceBytes);
}

// Launches with different file lists and compares panels, opened documents and alerts. A panel
// appears when no document was opened, whether nothing was given or the file was of the wrong
// type.
TEST_F(AppDelegateTest, LaunchShowsTheOpenPanelOnlyWhenNothingWasHandedOver)
{
    QTemporaryDir folder;
    const QString project = folder.filePath("cut.ombrelfx");
    const QString secondProject = folder.filePath("second.ombrelfx");
    const QString text = folder.filePath("notes.txt");
    writeFile(project, "project");
    writeFile(secondProject, "project");
    writeFile(text, "not a movie");

    struct Case {
        const char *name;
        QStringList files;
        int panels;
        QList<QUrl> opened;
    };
    const Case cases[] = {
        {"no files", {}, 1, {}},
        {"a project", {project}, 0, {QUrl::fromLocalFile(project)}},
        {"several files: only the first opens", {project, secondProject}, 0, {QUrl::fromLocalFile(project)}},
        {"a file of another type opens nothing and is reported", {text}, 1, {}},
    };
    QStringList alerts;
    // The presenter holds a reference to a local list, so it has to be taken out before the test
    // returns. The checks up to that point are EXPECTs, which do not leave the function early.
    Alert::setPresenter([&alerts](QWidget *, const QString &message, const QString &) { alerts << message; });
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        alerts.clear();
        AppDelegate delegate;
        delegate.launch(c.files);
        // With Qt's default, closing the open panel as the last window would end the application.
        EXPECT_FALSE(QApplication::quitOnLastWindowClosed());
        // The panel check is queued by launch(), so counting at once would find nothing.
        testenv::spin(100);
        EXPECT_EQ(visibleOpenPanels().size(), c.panels);
        EXPECT_EQ(delegate.openFile(), !c.opened.isEmpty());
        // The controller is shared, yet the expected list holds the current case's file alone, so
        // its requests must start afresh with each delegate.
        EXPECT_EQ(DocumentController::sharedDocumentController()->requestedURLs(), c.opened);
        // One alert is due only if files were given and none opened, as with the text file; the
        // other cases give 0.
        EXPECT_EQ(alerts.size(), c.files.isEmpty() || !c.opened.isEmpty() ? 0 : 1);
        // Leaves no panel for the next case, whose count would otherwise be one too high.
        closeOpenPanels();
    }
    Alert::setPresenter(nullptr);
}

// The order is the point: launch() queues its check, and the file arrives before the event loop
// runs. The check must look at the state when it runs, not when it was queued.
TEST_F(AppDelegateTest, AFileHandedOverBeforeTheLaunchEndsSuppressesThePanel)
{
    QTemporaryDir folder;
    const QString project = folder.filePath("late.ombrelfx");
    writeFile(project, "project");
    AppDelegate delegate;
    delegate.launch();
    // The shell's request arrives before the queued check has run.
    EXPECT_TRUE(delegate.applicationOpenFile(project));
    testenv::spin(100);
    EXPECT_TRUE(visibleOpenPanels().isEmpty());
}

TEST_F(AppDelegateTest, ReopenShowsThePanelOnlyWithoutWindowsAndDocuments)
{
    AppDelegate delegate;
    delegate.launch();
    // Waits for the queued panel, since the checks that follow need exactly one on screen.
    ASSERT_TRUE(testenv::waitUntil([] { return visibleOpenPanels().size() == 1; }));
    // The panel is a window: a reopen now does nothing, and no second panel stacks up.
    EXPECT_TRUE(AppDelegate::hasVisibleWindows());
    EXPECT_FALSE(delegate.applicationShouldHandleReopen(AppDelegate::hasVisibleWindows()));
    closeOpenPanels();
    EXPECT_TRUE(visibleOpenPanels().isEmpty());

    EXPECT_TRUE(delegate.applicationShouldHandleReopen(AppDelegate::hasVisibleWindows()));
    testenv::spin(50);
    EXPECT_EQ(visibleOpenPanels().size(), 1);
    // Claims that there are no windows although the panel is up. The count must stay at 1, so the
    // panel itself is guarded and not just the caller's answer.
    delegate.applicationShouldHandleReopen(false);
    EXPECT_EQ(visibleOpenPanels().size(), 1);
    closeOpenPanels();

    // With a document open, a reopen without windows shows no panel.
    const std::unique_ptr<Document> document = openDocumentWithMarkers();
    EXPECT_TRUE(delegate.applicationShouldHandleReopen(false));
    testenv::spin(50);
    EXPECT_TRUE(visibleOpenPanels().isEmpty());
}

// Opens the panel twice, first to cancel it and then to choose a file. Only the second may lead to
// an open request.
TEST_F(AppDelegateTest, TheOpenPanelOpensTheChosenFileAfterItCloses)
{
    QTemporaryDir folder;
    const QString project = folder.filePath("chosen.ombrelfx");
    writeFile(project, "project");
    AppDelegate delegate;
    DocumentController *controller = DocumentController::sharedDocumentController();

    controller->openDocument();
    // No event loop pass comes in between, so the panel has to be visible when openDocument()
    // returns.
    ASSERT_EQ(visibleOpenPanels().size(), 1);
    QFileDialog *panel = visibleOpenPanels().first();
    EXPECT_EQ(panel->fileMode(), QFileDialog::ExistingFile);
    EXPECT_TRUE(panel->nameFilters().join(' ').contains("*.ombrelfx"));
    panel->reject();
    testenv::spin(20);
    EXPECT_TRUE(controller->requestedURLs().isEmpty());

    QList<QUrl> opened;
    // Replaces the real opening by a recorder, so the project file needs no valid content.
    controller->setDocumentOpener([&opened](const QUrl &url) { opened << url; });
    controller->openDocument();
    ASSERT_EQ(visibleOpenPanels().size(), 1);
    panel = visibleOpenPanels().first();
    // The user types the file's path into the panel and chooses Open.
    auto *nameField = panel->findChild<QLineEdit *>("fileNameEdit");
    // The name field is an inner part of Qt's own file dialog, found by its object name; a native
    // system dialog would have no such child.
    ASSERT_NE(nameField, nullptr);
    nameField->setText(project);
    // QFileDialog declares accept() protected, while it is public in QDialog. The call is virtual,
    // so the file dialog's own version still runs.
    static_cast<QDialog *>(panel)->accept();
    EXPECT_TRUE(opened.isEmpty());  // not before the next pass of the event loop
    ASSERT_TRUE(testenv::waitUntil([&] { return !opened.isEmpty(); }));
    EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(project)});
}

// The submenu is rebuilt when the composition menu opens, so the test goes from no document to an
// active one and compares the menu pointers.
TEST_F(AppDelegateTest, TheMarkersSubmenuComesFromTheCurrentDocument)
{
    AppDelegate delegate;
    QAction *item = delegate.markersAppMenuItem();
    ASSERT_NE(item, nullptr);

    delegate.menuWillOpen(delegate.compositionMenu());
    ASSERT_NE(item->menu(), nullptr);
    ASSERT_EQ(item->menu()->actions().size(), 1);
    EXPECT_EQ(item->menu()->actions().first()->text(), "No markers");
    EXPECT_TRUE(item->menu()->actions().first()->shortcut().isEmpty());

    // Another menu leaves the item alone.
    QMenu *noMarkers = item->menu();
    delegate.menuWillOpen(delegate.fileMenu());
    EXPECT_EQ(item->menu(), noMarkers);

    // The active document's submenu lists its markers, on the item's menu.
    const std::unique_ptr<Document> document = openDocumentWithMarkers({{5, QStringLiteral("Intro")}});
    document->show();
    document->activateWindow();
    // Activation arrives through the event loop, and the markers are taken from the active
    // document, so opening the menu earlier could still find none.
    ASSERT_TRUE(testenv::waitUntil([&] { return QApplication::activeWindow() == document.get(); }));
    delegate.menuWillOpen(delegate.compositionMenu());
    ASSERT_NE(item->menu(), nullptr);
    EXPECT_NE(item->menu(), noMarkers);
    EXPECT_EQ(item->menu()->parent(), item->parent());
    QStringList titles;
    // A lambda cannot call itself by name, so a std::function captured by reference does the
    // recursion. Submenus are walked because a marker may sit below the first level.
    const std::function<void(const QMenu *)> collect = [&](const QMenu *menu) {
        for (const QAction *action : menu->actions()) {
            titles << action->text();
            if (action->menu())
                collect(action->menu());
        }
    };
    collect(item->menu());
    // Searches the joined titles for the name, as an item's text may hold more than the marker's
    // name.
    EXPECT_TRUE(titles.join('|').contains(QStringLiteral("Intro"))) << titles.join('|').toStdString();
}

// Needs no fixture: the two conversions are static and use neither settings nor a window.
TEST(PreferencesWindowFormatter, ReadsAndWritesFieldNumbers)
{
    struct Case {
        QString text;
        std::optional<double> number;
        QString shown;
    };
    // Blanks round a number are ignored, 12.345 becomes 12.35, and 1e999 is too large for a double
    // and counts as no number.
    const Case cases[] = {
        {"0", 0.0, "0"},          {"25", 25.0, "25"},  {"29.97", 29.97, "29.97"},
        {"12.345", 12.35, "12.35"}, {" 30 ", 30.0, "30"}, {"", std::nullopt, ""},
        {"fast", std::nullopt, ""}, {"1e999", std::nullopt, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const std::optional<double> number = PreferencesWindow::numberForText(c.text);
        // An assertion, so the dereferences below are reached only when both sides agree; a
        // mismatch ends the whole test, not just this case.
        ASSERT_EQ(number.has_value(), c.number.has_value());
        if (number) {
            EXPECT_DOUBLE_EQ(*number, *c.number);
            EXPECT_EQ(PreferencesWindow::textForNumber(*number), c.shown);
        }
    }
}

} // namespace

} // namespace appdelegatetest
