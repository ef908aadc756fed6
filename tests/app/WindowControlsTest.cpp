// The controls the window places, as the program assembles it: each made and given to the
// window's outlets, each shown whole in its bar at the window's least width, each enabled
// once a first medium arrives in an untitled window (or disabled for a reason the window's
// state gives), each acting on what it names.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QSlider>
#include <QScrollBar>
#include <QSet>
#include <QTest>

#include <cstdio>

#include "DocumentTestSupport.h"
#include "app/Document.h"
#include "app/DocumentLayout.h"
#include "app/GLVideoController.h"
#include "app/PreferencesWindow.h"
#include "chain/ChainEditor.h"
#include "composition/VideoCompositionBrowserView.h"
#include "composition/VideoCompositionController.h"
#include "composition/VideoCompositionForegroundLayer.h"
#include "controls/ColoredButton.h"
#include "controls/ExpandCollapseButton.h"
#include "controls/Popover.h"
#include "controls/SliderDoubleValue.h"
#include "model/EffectChain.h"
#include "model/FilterEntry.h"
#include "platform/foundation/UndoManager.h"
#include "platform/image/Filter.h"
#include "overlay/RecordView.h"
#include "playback/PlaybackEngine.h"
#include "support/MediaFixtures.h"
#include "support/PlaceholderResource.h"
#include "support/TestEnvironment.h"
#include "timeline/FilterTimesView.h"
#include "timeline/TimelineView.h"

using namespace doctest;

namespace windowcontrolstest {

class WindowControlsTest : public DocumentFixture
{
};

// The controls of the bar above the effects' rows, left to right as a user meets them.
QList<QWidget *> barControls(const GLVideoController *c)
{
    const WindowOutlets &o = c->outlets();
    const VideoCompositionController *clips = o.videoCompositionController;
    return {o.filterTimesView ? o.filterTimesView->expandCollapseButton.data() : nullptr,
            clips ? clips->editorButton() : nullptr,
            clips ? clips->cutButton() : nullptr,
            o.editorTextField,
            o.duplicateIconButton,
            o.duplicateTimeIconButton,
            o.trimIconButton,
            o.speedIconButton,
            o.cutIconButton,
            o.splitIconButton,
            o.resetButton,
            o.reorderButton,
            o.presetsButton,
            o.pathRecordView,
            o.pathOptionsButton,
            o.maskRecordView,
            o.maskOptionsButton,
            o.trackingRecordView,
            o.trackingOptionsButton,
            o.trackingHowToUseButton,
            o.recordView,
            o.animateBottomViewsButton};
}

// At the window's least width, with the clip strip's buttons shown, every control of the bar
// above the effects' rows lies whole inside the bar and none covers another: the voice-over's
// record button lay under the presets button, and the clip strip's buttons, the reorder
// toggle and the mode label were never made.
TEST_F(WindowControlsTest, EveryControlOfTheEffectsBarShowsAtTheWindowsLeastWidth)
{
    Document *document = open(QUrl::fromLocalFile(MediaFixtures::colourPatternWithTone()));
    ASSERT_TRUE(settled(document));
    GLVideoController *c = document->videoController();
    c->verifyInWindowControls();
    document->resize(document->minimumSizeHint().width(), document->height());
    document->resize(1, document->height());
    testenv::spin(50);
    QWidget *bar = c->outlets().filtersTitleView;
    ASSERT_TRUE(bar);
    EXPECT_LE(document->width(), DocumentLayout::contentWidth) << "the window cannot be made as narrow as it opens";
    const QList<QWidget *> controls = barControls(c);
    QList<QRect> taken;
    for (qsizetype i = 0; i < controls.size(); ++i) {
        SCOPED_TRACE(i);
        QWidget *control = controls.at(i);
        ASSERT_TRUE(control);
        SCOPED_TRACE(control->objectName().toStdString());
        EXPECT_EQ(control->parentWidget(), bar);
        EXPECT_TRUE(control->isVisibleTo(bar));
        EXPECT_TRUE(bar->rect().contains(control->geometry())) << control->geometry().x() << " " << control->geometry().right()
                                                               << " in " << bar->width();
        for (const QRect &other : std::as_const(taken))
            EXPECT_FALSE(other.intersects(control->geometry()));
        taken << control->geometry();
    }
    // Nothing else of the bar lies over the record button.
    QWidget *record = c->outlets().recordView;
    for (QWidget *child : bar->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (child != record && child->isVisibleTo(bar)) {
            EXPECT_FALSE(child->geometry().intersects(record->geometry())) << child->objectName().toStdString();
        }
    }
    document->closeDocument();
}

// An untitled window starts with every control disabled; its first medium brings them back:
// the layout toggles, the drawing tools' record buttons and the timeline's tool bar stayed
// disabled. Only controls whose state says otherwise stay off: the reorder toggle without an
// effect, the clip strip's cut and split while it arranges, and the add-effect menus and the
// rate slider while the window's controls are off (here, with no medium really playing), and
// the timeline button, which the first thumbnail pass enables when there are clips.
TEST_F(WindowControlsTest, AnUntitledWindowsFirstMediumEnablesEveryControlTheWindowShows)
{
    const PlaceholderResource placeholder;
    Document *document = open(QUrl());
    GLVideoController *c = document->videoController();
    c->verifyInWindowControls();
    const WindowOutlets &o = c->outlets();
    const QSet<QWidget *> stateful{o.reorderButton, o.cutIconButton, o.splitIconButton, o.timelineButton, o.adjustmentsPopUp,
                                   o.colorsAndFiltersPopUp, o.postProductionPopUp, o.videoRateSlider};
    for (QWidget *widget : document->contentView()->findChildren<QWidget *>()) {
        SCOPED_TRACE(widget->objectName().toStdString());
        if (auto *record = qobject_cast<RecordView *>(widget)) {
            EXPECT_FALSE(record->property("recordViewIsDisabled").toBool());
            continue;
        }
        const bool control = qobject_cast<QAbstractButton *>(widget) || qobject_cast<QComboBox *>(widget)
                             || qobject_cast<QAbstractSlider *>(widget);
        if (!control || stateful.contains(widget) || qobject_cast<QScrollBar *>(widget))
            continue;
        EXPECT_TRUE(widget->isEnabled());
    }
    document->closeDocument();
}

// The project-settings sheet's first check box says what it does: on, the project takes the
// application's preferences (and the sheet's own inputs are off). It read "Use these
// settings for new projects".
TEST_F(WindowControlsTest, TheProjectSettingsCheckSaysItTakesTheApplicationsPreferences)
{
    const PlaceholderResource placeholder;
    Document *document = open(QUrl());
    const WindowOutlets &o = document->videoController()->outlets();
    QCheckBox *asPreferences = o.projectSettingsAsPreferencesCheck;
    ASSERT_TRUE(asPreferences);
    EXPECT_TRUE(asPreferences->text().contains(QStringLiteral("application's preferences"))) << asPreferences->text().toStdString();
    EXPECT_TRUE(asPreferences->text().contains(QStringLiteral("this project")));
    asPreferences->setChecked(true);
    EXPECT_FALSE(o.projectsSettingsFPSTextField->isEnabled());
    document->closeDocument();
}

// The preferences window leaves on Escape and on the close key, and passes the quit key on
// to the program, which asks about the unsaved window (cancelled here, so that the test's
// program goes on): it took neither while it had the focus.
TEST_F(WindowControlsTest, ThePreferencesWindowClosesFromTheKeyboardAndLetsQuitThrough)
{
    PreferencesWindow *preferences = delegate.preferencesWindow();
    for (const QKeySequence &key : {QKeySequence(Qt::Key_Escape), QKeySequence(QKeySequence::Close)}) {
        SCOPED_TRACE(key.toString().toStdString());
        delegate.openPreferencesWindowFrom(nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowActive(preferences));
        QTest::keySequence(preferences, key);
        EXPECT_TRUE(testenv::waitUntil([&] { return !preferences->isVisible(); }));
    }
    Document *document = open(QUrl::fromLocalFile(MediaFixtures::colourPatternWithTone()));
    ASSERT_TRUE(settled(document));
    document->registerWithDocumentController();
    document->updateChangeCount(true);
    QList<QWidget *> asked;
    Alert::setSaveQuestionPresenter([&asked](QWidget *window, const QString &, const QString &) {
        asked << window;
        return Alert::SaveAnswer::Cancel;
    });
    delegate.openPreferencesWindowFrom(nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(preferences));
    // The quit key is the platform's (Ctrl+Q on the desktop, none on the test's platform):
    // the window carries the program's quit command with it, whose key that is.
    QAction *quit = nullptr;
    for (QAction *action : preferences->actions())
        if (action->shortcuts() == QKeySequence::keyBindings(QKeySequence::Quit) && action->text().contains(QStringLiteral("Quit")))
            quit = action;
    ASSERT_TRUE(quit);
    if (!quit->shortcut().isEmpty())
        QTest::keySequence(preferences, quit->shortcut());
    else
        quit->trigger();
    EXPECT_TRUE(testenv::waitUntil([&] { return asked.size() == 1; }));
    Alert::setSaveQuestionPresenter(nullptr);
    EXPECT_EQ(asked.value(0), document);
    preferences->close();
    document->updateChangeCount(false);
    document->closeDocument();
}

// A movie whose name is not UTF-8 (a Latin-1 "café.mp4") is refused with that reason, not as
// a file that was not found, whether it comes to the program or is dropped as a clip.
TEST_F(WindowControlsTest, AMovieNamedInLatin1IsRefusedForItsName)
{
    const QByteArray raw = QFile::encodeName(folder.path()) + "/caf\xe9.mp4";
    ASSERT_TRUE(QFile::copy(MediaFixtures::colourPatternWithTone(), folder.filePath(QStringLiteral("movie.mp4"))));
    ASSERT_EQ(::rename(QFile::encodeName(folder.filePath(QStringLiteral("movie.mp4"))).constData(), raw.constData()), 0);
    const QString path = QFile::decodeName(raw);
    EXPECT_FALSE(delegate.applicationOpenFile(path));
    ASSERT_EQ(alerts.shown.size(), 1);
    EXPECT_TRUE(alerts.shown.first().second.contains(QStringLiteral("UTF-8"))) << alerts.shown.first().second.toStdString();
    EXPECT_FALSE(alerts.shown.first().second.contains(QStringLiteral("not found")));
}

class RealWindowControlsTest : public RealWindowFixture
{
protected:
    // Chooses `title` in whichever add-effect pop-up offers it, as the user does, and waits for
    // the effect to join the chain.
    Filter *addEffect(GLVideoController *c, const QString &title)
    {
        const qsizetype before = c->chain().entries().size();
        const WindowOutlets &o = c->outlets();
        for (QComboBox *popUp : {o.adjustmentsPopUp.data(), o.colorsAndFiltersPopUp.data(), o.postProductionPopUp.data()}) {
            const int index = popUp ? popUp->findText(title) : -1;
            if (index < 0)
                continue;
            popUp->setCurrentIndex(index);
            emit popUp->activated(index);
            if (!testenv::waitUntil([&] { return c->chain().entries().size() > before; }, kRealWindowWait))
                return nullptr;
            return c->chain().entries().last()->filterObject.get();
        }
        ADD_FAILURE() << "no pop-up offers " << title.toStdString();
        return nullptr;
    }
    static void click(QAbstractButton *button)
    {
        ASSERT_TRUE(button);
        ASSERT_TRUE(button->isEnabled()) << button->objectName().toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // Waits out the composition's rebuild after a clip edit.
    static bool idle(GLVideoController *c)
    {
        return testenv::waitUntil(
            [&] { return !c->outlets().videoCompositionController->videoCompositionIsWorking(); }, kRealWindowWait);
    }
};

// An untitled window, its project settings taken as they come, gets its first movie dropped
// onto the video: once the movie is shown and its first thumbnails made, the three layout
// toggles, the record buttons of the voice-over and the three drawing tools, and the
// timeline's tool bar are enabled (the drawing tools' record buttons and the tool bar stayed
// disabled); the range's cut and split only while the range mode is on.
TEST_F(RealWindowControlsTest, AFirstMovieDroppedOnAnUntitledWindowEnablesItsTools)
{
    const PlaceholderResource placeholder;
    document = Document::openUntitledDocument();
    ASSERT_TRUE(document);
    GLVideoController *c = document->videoController();
    const WindowOutlets &o = c->outlets();
    ASSERT_TRUE(testenv::waitUntil([&] { return o.projectSettingsWindow && o.projectSettingsWindow->isVisible(); }));
    o.projectSettingsWindow->accept();

    ASSERT_TRUE(dropOnVideoView(document, MediaFixtures::colourPatternWithTone()));
    ASSERT_TRUE(testenv::waitUntil([&] { return o.timelineButton && o.timelineButton->isEnabled(); }, kRealWindowWait));

    for (QWidget *toggle : {static_cast<QWidget *>(o.animateLibraryButton), static_cast<QWidget *>(o.animateRightViewsButton),
                            static_cast<QWidget *>(o.animateBottomViewsButton)}) {
        ASSERT_TRUE(toggle);
        EXPECT_TRUE(toggle->isEnabled()) << toggle->objectName().toStdString();
    }
    for (QWidget *record : {o.recordView.data(), o.pathRecordView.data(), o.maskRecordView.data(), o.trackingRecordView.data()}) {
        ASSERT_TRUE(record);
        EXPECT_FALSE(record->property("recordViewIsDisabled").toBool()) << record->objectName().toStdString();
    }
    const TimelineView *timeline = o.timelineView;
    ASSERT_TRUE(timeline && o.timelineBackgroundLeftView);
    int tools = 0;
    for (QWidget *tool : o.timelineBackgroundLeftView->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        auto *button = qobject_cast<QAbstractButton *>(tool);
        if (!button && !qobject_cast<QAbstractSlider *>(tool))
            continue;
        ++tools;
        const bool rangeOnly = button == timeline->views().timelineCutButton || button == timeline->views().timelineSplitButton;
        EXPECT_EQ(tool->isEnabled(), !rangeOnly || timeline->drag().isCutSplit) << tool->objectName().toStdString();
    }
    EXPECT_GE(tools, 4);
}

// The controls the window was missing each do their job: the three layout toggles hide and
// show their regions, the clip strip's buttons duplicate a clip (one undo step, the document
// marked) and open the trim and speed popovers, its cut and split follow the strip's mode
// beside the mode label, the reorder toggle switches the effects' rows to reordering, and
// the timeline's volume slider sets the volume the controls bar's shows.
TEST_F(RealWindowControlsTest, TheControlsTheWindowWasMissingAct)
{
    GLVideoController *c = open(MediaFixtures::colourPatternWithTone());
    ASSERT_TRUE(c);
    const WindowOutlets &o = c->outlets();
    ASSERT_TRUE(testenv::waitUntil([&] { return o.duplicateIconButton && o.duplicateIconButton->isVisibleTo(document); },
                                   kRealWindowWait));

    // The layout toggles.
    click(o.animateRightViewsButton);
    EXPECT_TRUE(o.filtersArrayView->isHidden());
    EXPECT_EQ(o.animateRightViewsButton->buttonState(), 2u);
    click(o.animateRightViewsButton);
    EXPECT_FALSE(o.filtersArrayView->isHidden());
    EXPECT_EQ(o.animateRightViewsButton->buttonState(), 3u);
    click(o.animateBottomViewsButton);
    EXPECT_TRUE(o.scrollViewInWindow->isHidden());
    EXPECT_EQ(o.animateBottomViewsButton->buttonState(), 0u);
    click(o.animateBottomViewsButton);
    EXPECT_FALSE(o.scrollViewInWindow->isHidden());
    click(o.animateLibraryButton);
    EXPECT_TRUE(c->libraryViewIsHidden());
    EXPECT_EQ(o.animateLibraryButton->buttonState(), 0u);
    click(o.animateLibraryButton);
    EXPECT_FALSE(c->libraryViewIsHidden());

    // The clip strip's buttons.
    VideoCompositionController *clips = o.videoCompositionController;
    int steps = 0;
    QObject::connect(document->undoManager(), &UndoManager::stepClosed, document, [&steps] { ++steps; });
    click(o.duplicateIconButton);
    ASSERT_TRUE(idle(c));
    testenv::spin(20);
    EXPECT_EQ(clips->videoImages().size(), 2);
    EXPECT_EQ(steps, 1);
    EXPECT_TRUE(document->isDocumentEdited());
    click(o.duplicateTimeIconButton);
    ASSERT_TRUE(idle(c));
    EXPECT_EQ(clips->videoImages().size(), 3);
    click(o.trimIconButton);
    EXPECT_TRUE(clips->popovers().popover() && clips->popovers().popover()->isVisible());
    clips->popovers().closeVideoPopovers();
    click(o.speedIconButton);
    EXPECT_TRUE(clips->popovers().scalePopover() && clips->popovers().scalePopover()->isVisible());
    clips->popovers().closeVideoPopovers();
    EXPECT_EQ(o.editorTextField->text(), QStringLiteral("Arrange"));
    EXPECT_FALSE(o.cutIconButton->isEnabled());
    EXPECT_FALSE(o.splitIconButton->isEnabled());
    click(clips->cutButton());
    EXPECT_EQ(o.editorTextField->text(), QStringLiteral("Cut/Split"));
    EXPECT_TRUE(o.cutIconButton->isEnabled());
    EXPECT_TRUE(o.splitIconButton->isEnabled());
    // With no range marked they say so; with one marked over the first clip, split splits it.
    click(o.splitIconButton);
    ASSERT_EQ(alerts.shown.size(), 1);
    EXPECT_EQ(alerts.shown.first().first, QStringLiteral("The clip was not split."));
    EXPECT_EQ(clips->videoImages().size(), 3);
    const double pitch = clips->imageBrowserView()->pitch();
    clips->foregroundLayer()->mouseStartPoint = {0.25 * pitch, 0};
    clips->foregroundLayer()->mouseEndPoint = {0.75 * pitch, 0};
    click(o.splitIconButton);
    ASSERT_TRUE(idle(c));
    EXPECT_EQ(clips->videoImages().size(), 4);
    EXPECT_EQ(alerts.shown.size(), 1);
    click(clips->cutButton());

    // The reorder toggle, enabled once there is an effect.
    EXPECT_FALSE(o.reorderButton->isEnabled());
    ASSERT_TRUE(addEffect(c, QStringLiteral("Hue Adjust")));
    ASSERT_TRUE(testenv::waitUntil([&] { return o.reorderButton->isEnabled(); }, kRealWindowWait));
    click(o.reorderButton);
    EXPECT_TRUE(o.filterTimesView->isReordering);
    EXPECT_EQ(o.reorderButton->text(), QStringLiteral("Move"));
    click(o.reorderButton);
    EXPECT_FALSE(o.filterTimesView->isReordering);
    EXPECT_EQ(o.reorderButton->text(), QStringLiteral("Reorder"));

    // The timeline's volume slider.
    QSlider *volume = o.globalVolumeTimelineSlider;
    ASSERT_TRUE(volume);
    volume->setValue(300);
    EXPECT_NEAR(c->playback().playerState().currentVolume, 0.3, 1e-6);
    EXPECT_NEAR(sliderDoubleValue(o.audioSlider), 0.3, 1e-6);
}

// Every view names an effect by its display name: the effects' rows, the timeline's rows,
// the panel and the timeline's key frame menu showed the class name ("CIColorControls",
// "AffineTransformFilter") where the pop-up and the timeline said "Color Controls".
TEST_F(RealWindowControlsTest, EveryViewNamesAnEffectByItsDisplayName)
{
    GLVideoController *c = open(MediaFixtures::colourPatternWithTone());
    ASSERT_TRUE(c);
    const WindowOutlets &o = c->outlets();
    for (const QString &title : {QStringLiteral("Color Controls"), QStringLiteral("Hue Adjust"),
                                 QStringLiteral("Rotate & Scale"), QStringLiteral("Vignette Effect")}) {
        SCOPED_TRACE(title.toStdString());
        Filter *effect = addEffect(c, title);
        ASSERT_TRUE(effect);
        const QString name = effect->attributes().value(QStringLiteral("CIAttributeFilterDisplayName")).toString();
        EXPECT_NE(name, effect->name());
        const qsizetype row = c->chain().entries().size() - 1;
        const QList<FilterTimesView::RowDrawing> rows = o.filterTimesView->rowDrawings();
        ASSERT_EQ(rows.size(), row + 1);
        EXPECT_EQ(rows.last().name, name);
        EXPECT_EQ(TimelineView::rowLabel(o.filterTimesView->filterObjects.at(row)), name);
        bool titled = false;
        for (const QLabel *label : o.scrollView->widget()->findChildren<QLabel *>())
            titled = titled || label->text() == name;
        EXPECT_TRUE(titled) << "no panel is titled " << name.toStdString();
        // A key frame of it is named by its display name in the timeline's menu.
        c->chainEditor().addFilterParametersToCurrentKeyFrame(row);
        bool named = false;
        for (const ContextMenuItem &item : o.timelineView->filterMenuItems(row))
            for (const ContextMenuItem &sub : item.submenu)
                named = named || (sub.title.startsWith(QStringLiteral("Key frame: ")) && sub.title.contains(name));
        EXPECT_TRUE(named);
    }
}

} // namespace windowcontrolstest
