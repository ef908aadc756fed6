// The window's controls and commands as a user's mouse and keys reach them, in the window the
// program assembles with its real controller and player: the timeline's volume slider, the
// clip strip's buttons beside the commands of the same name, the window's shortcuts from a
// focused number field, a run of edits undone one by one, and a click on a bar's background.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <functional>
#include <string>

#include "DocumentTestSupport.h"
#include "app/Document.h"
#include "app/GLVideoController.h"
#include "app/WindowAssembly.h"
#include "chain/ProjectState.h"
#include "composition/CompositionPopovers.h"
#include "composition/VideoCompositionBrowserView.h"
#include "composition/VideoCompositionController.h"
#include "controls/SliderDoubleValue.h"
#include "controls/WindowOutlets.h"
#include "model/EffectChain.h"
#include "model/FilterEntry.h"
#include "platform/foundation/UndoManager.h"
#include "store/ProjectFile.h"
#include "playback/PlaybackEngine.h"
#include "support/MediaFixtures.h"
#include "support/TestEnvironment.h"
#include "timeline/ImageBrowserController.h"

namespace windowinputtest {

class WindowInputTest : public doctest::RealWindowFixture
{
protected:
    // The window on the colour pattern, active and counting its undo steps; with a second
    // clip when asked. Null when it never got there.
    GLVideoController *openWindow(bool secondClip = false)
    {
        GLVideoController *c = open(MediaFixtures::colourPatternWithTone());
        if (!c)
            return nullptr;
        QObject::connect(document->undoManager(), &UndoManager::stepClosed, document, [this] { ++steps; });
        if (secondClip) {
            document->runImportCommand(QStringLiteral("addVideoToCompositionFrom"),
                                       QList<QUrl>{QUrl::fromLocalFile(MediaFixtures::indexedFrames())});
            if (!testenv::waitUntil([&] { return clips()->videoImages().size() == 2 && idle(); }, kRealWindowWait))
                return nullptr;
        }
        testenv::spin(50);
        if (!activate())
            return nullptr;
        steps = 0;
        return c;
    }

    // The window in front with the keys, as after a click on it.
    bool activate()
    {
        document->activateWindow();
        QApplication::setActiveWindow(document);
        return QTest::qWaitForWindowActive(document);
    }

    GLVideoController *controller() const { return document->videoController(); }
    const WindowOutlets &outlets() const { return controller()->outlets(); }
    VideoCompositionController *clips() const { return outlets().videoCompositionController; }
    bool idle() const { return document && document->isIdle(); }
    bool waitIdle() { return testenv::waitUntil([&] { return idle(); }, kRealWindowWait); }

    // Keys go where a user's keys go: to the open popup, else to the focused widget of the
    // window in front. A popup that closed gives the keys back to its window (the offscreen
    // platform leaves the closed popup as the active window).
    void press(const QKeySequence &keys)
    {
        QWidget *target = QApplication::activePopupWidget();
        if (!target) {
            if (!QApplication::activeWindow() || !QApplication::activeWindow()->isVisible())
                activate();
            target = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
        }
        QTest::keySequence(target, keys);
    }

    // The pop-up opened by a click, and item `index` of its list chosen with the arrow keys
    // and Return (a click on the list just after it opens is taken for the opening click's).
    static bool choose(QComboBox *popUp, int index)
    {
        QTest::mouseClick(popUp, Qt::LeftButton);
        QAbstractItemView *list = popUp->view();
        if (!testenv::waitUntil([&] { return list->isVisible(); }, kRealWindowWait))
            return false;
        for (int i = popUp->currentIndex(); i < index; ++i)
            QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Return);
        return true;
    }

    // The first number field of the panel of an effect chosen from the Color pop-up; null
    // when none came.
    QLineEdit *firstFieldOfNewEffect()
    {
        const qsizetype before = effectCount();
        if (!choose(outlets().adjustmentsPopUp, 1)
            || !testenv::waitUntil([&] { return effectCount() == before + 1 && idle(); }, kRealWindowWait))
            return nullptr;
        for (QLineEdit *field : outlets().scrollView->widget()->findChildren<QLineEdit *>())
            if (field->isVisible() && field->isEnabled())
                return field;
        return nullptr;
    }

    // A click as the window system delivers it to the window under it: an open popup
    // window gets it first.
    static void clickThroughWindow(QWidget *widget, const QPoint &at)
    {
        QWidget *window = widget->window();
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, widget->mapTo(window, at));
    }

    void clickClip(qsizetype index, Qt::MouseButton button = Qt::LeftButton)
    {
        VideoCompositionBrowserView *strip = clips()->imageBrowserView();
        const QPoint at = strip->viewportRectOf(strip->itemFrameAtIndex(index)).center().toPoint();
        QTest::mouseClick(strip->viewport(), button, {}, at);
    }

    // The project as saved, without what moves on its own.
    QVariantMap project() const
    {
        QVariantMap p = controller()->projectState().projectDictionary();
        p.remove(ProjectFile::globalCurrentTime);
        p.remove(ProjectFile::globalVideoThumbnail);
        return p;
    }
    // The keys of the project that differ from `earlier`'s, for a readable failure.
    std::string changedSince(const QVariantMap &earlier) const
    {
        const QVariantMap now = project();
        QStringList keys;
        for (auto it = now.cbegin(); it != now.cend(); ++it)
            if (earlier.value(it.key()) != it.value())
                keys << it.key();
        for (auto it = earlier.cbegin(); it != earlier.cend(); ++it)
            if (!now.contains(it.key()))
                keys << it.key();
        return keys.join(QStringLiteral(", ")).toStdString();
    }
    qsizetype effectCount() const
    {
        return controller()->chain().objectValues().allFilters.value_or(QList<FilterEntryRef>()).size();
    }
    qsizetype markerCount() const { return outlets().imagesBrowserController->markersArray().size(); }

    int steps = 0;
};

// ---- The timeline's volume slider ----------------------------------------------------------

QRect handleRect(QSlider *slider)
{
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.subControls = QStyle::SC_None;
    option.activeSubControls = QStyle::SC_None;
    option.orientation = slider->orientation();
    option.maximum = slider->maximum();
    option.minimum = slider->minimum();
    option.tickPosition = slider->tickPosition();
    option.tickInterval = slider->tickInterval();
    option.upsideDown = slider->orientation() == Qt::Horizontal ? slider->invertedAppearance()
                                                                : !slider->invertedAppearance();
    option.direction = Qt::LeftToRight;
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    option.singleStep = slider->singleStep();
    option.pageStep = slider->pageStep();
    return slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider);
}

// The point of a vertical slider's groove where the knob stands at `value` (0 to 1).
QPoint pointForValue(QSlider *slider, double value)
{
    const QRect handle = handleRect(slider);
    const int span = slider->height() - handle.height();
    return {slider->width() / 2, handle.height() / 2 + int((1.0 - value) * span)};
}

// Dragged, clicked and turned by the wheel, the timeline's slider sets the volume, and the
// slider under the preview shows it (and the other way round); the volume is not an undo step
// from either. The slider stayed put: its click moved it a hundredth and a notch of the wheel
// three thousandths.
TEST_F(WindowInputTest, TheTimelinesVolumeSliderMovesByDragClickAndWheelAndTheOtherFollows)
{
    GLVideoController *c = openWindow();
    ASSERT_TRUE(c);
    QTest::mouseClick(outlets().timelineButton, Qt::LeftButton);
    QSlider *slider = outlets().globalVolumeTimelineSlider;
    QSlider *other = outlets().audioSlider;
    ASSERT_TRUE(testenv::waitUntil([&] { return slider->isVisible(); }, kRealWindowWait));
    const auto volume = [&] { return c->playback().playerState().currentVolume; };
    const auto follows = [&](double expected) {
        EXPECT_NEAR(volume(), expected, 0.06);
        EXPECT_NEAR(sliderDoubleValue(slider), volume(), 1e-3);
        EXPECT_NEAR(sliderDoubleValue(other), volume(), 1e-3);
    };
    ASSERT_NEAR(volume(), 1.0, 1e-6);

    // A drag from the knob to the middle of the groove.
    const QPoint knob = handleRect(slider).center();
    QTest::mousePress(slider, Qt::LeftButton, {}, knob);
    for (const double v : {0.8, 0.6, 0.5}) {
        QMouseEvent move(QEvent::MouseMove, pointForValue(slider, v), slider->mapToGlobal(pointForValue(slider, v)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(slider, &move);
    }
    QTest::mouseRelease(slider, Qt::LeftButton, {}, pointForValue(slider, 0.5));
    follows(0.5);

    // A click low on the groove puts the knob there.
    QTest::mouseClick(slider, Qt::LeftButton, {}, pointForValue(slider, 0.2));
    follows(0.2);

    // One notch of the wheel up raises it by a step a user sees.
    const double before = volume();
    const QPoint over = pointForValue(slider, 0.5);
    QWheelEvent wheel(over, slider->mapToGlobal(over), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(slider, &wheel);
    EXPECT_GE(volume() - before, 0.05);
    follows(volume());

    // And the other way round: the preview's slider moves the timeline's.
    QTest::mouseClick(other, Qt::LeftButton, {}, QPoint(other->width() * 3 / 4, other->height() / 2));
    EXPECT_NEAR(sliderDoubleValue(slider), volume(), 1e-3);
    EXPECT_GT(volume(), 0.6);

    testenv::spin(50);
    EXPECT_EQ(steps, 0);
}

// ---- The clip strip's buttons and the commands of the same name ------------------------------

// What a clip command left: the clips by file and trim, the popover shown and for which clip,
// and what the user was told.
struct Outcome
{
    QStringList clips;
    QString popover;
    qsizetype clip = -1;
    QStringList told;
    int steps = 0;
    bool operator==(const Outcome &) const = default;
};

void PrintTo(const Outcome &o, std::ostream *os)
{
    *os << o.clips.join(QStringLiteral(" | ")).toStdString() << " popover " << o.popover.toStdString() << " clip " << o.clip
        << " told " << o.told.join(QStringLiteral(" / ")).toStdString() << " steps " << o.steps;
}

// In the strip's cut/split mode, each of the six buttons does to the clip a click chose what
// its command does: with the precision editor that the click opened, Duplicate, its trimmed
// variant, Trim and Speed did nothing, while the menu's Duplicate Clip (Ctrl+D) duplicated.
TEST_F(WindowInputTest, EachClipButtonDoesWhatItsCommandDoesToTheClipAClickChose)
{
    GLVideoController *c = openWindow(true);
    ASSERT_TRUE(c);
    VideoCompositionController *list = clips();
    const WindowOutlets &o = outlets();
    QTest::mouseClick(list->cutButton(), Qt::LeftButton);
    ASSERT_TRUE(o.cutIconButton->isEnabled());

    const auto outcome = [&] {
        Outcome r;
        for (const auto &clip : list->videoImages())
            r.clips << QStringLiteral("%1 %2-%3").arg(clip->assetURL.fileName()).arg(clip->startTime).arg(clip->endTime);
        const CompositionPopovers &p = list->popovers();
        for (QWidget *shown : {p.popover(), p.scalePopover()})
            if (shown && shown->isVisible())
                r.popover = shown->objectName();
        r.clip = list->indexOfMenuItem();
        for (const auto &alert : std::as_const(alerts.shown))
            r.told << alert.first;
        r.steps = steps;
        return r;
    };
    // Runs `act` on the second clip as a click on it chose it, and puts the window back.
    const auto onSecondClip = [&](const std::function<void()> &act) {
        EXPECT_TRUE(waitIdle());
        const QVariantMap before = project();
        steps = 0;
        alerts.shown.clear();
        clickClip(1);
        EXPECT_TRUE(testenv::waitUntil([&] { return list->popovers().accurateCompositionPopover()->isVisible(); },
                                       kRealWindowWait));
        act();
        EXPECT_TRUE(waitIdle());
        testenv::spin(50);
        const Outcome r = outcome();
        list->popovers().closeVideoPopovers();
        activate();
        for (int i = 0; i < r.steps; ++i) {
            document->undoWithValidation();
            EXPECT_TRUE(waitIdle());
        }
        EXPECT_EQ(changedSince(before), "");
        return r;
    };
    // A choice in the strip's menu for the clip, as the user makes it.
    const auto fromClipMenu = [&](const QString &title) {
        return [&, title] {
            bool chosen = false;
            QTimer::singleShot(0, [&chosen, title] {
                if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget()))
                    for (QAction *item : menu->actions())
                        if (item->text() == title) {
                            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
                            chosen = true;
                        }
            });
            clickClip(1, Qt::RightButton);
            EXPECT_TRUE(testenv::waitUntil([&] { return chosen; }, kRealWindowWait)) << title.toStdString();
        };
    };
    const auto keys = [&](const QKeySequence &sequence) { return [&, sequence] { press(sequence); }; };
    const struct
    {
        QAbstractButton *button;
        std::function<void()> command;
    } rows[] = {
        {o.duplicateIconButton, keys(document->menuItem(QStringLiteral("addDuplicateVideoFrom"))->shortcut())},
        {o.duplicateTimeIconButton, fromClipMenu(QStringLiteral("Duplicate With Current Time"))},
        {o.trimIconButton, fromClipMenu(QStringLiteral("Trim..."))},
        {o.speedIconButton, fromClipMenu(QStringLiteral("Speed..."))},
        {o.cutIconButton, keys(document->menuItem(QStringLiteral("cutVideoDocumentFrom"))->shortcut())},
        {o.splitIconButton, keys(document->menuItem(QStringLiteral("splitVideoDocumentFrom"))->shortcut())},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.button->objectName().toStdString());
        const Outcome byCommand = onSecondClip(row.command);
        const Outcome byButton = onSecondClip([&] { QTest::mouseClick(row.button, Qt::LeftButton); });
        EXPECT_EQ(byButton, byCommand);
        EXPECT_TRUE(byButton.steps == 1 || !byButton.popover.isEmpty() || !byButton.told.isEmpty()) << "the command did nothing";
    }
}

// ---- The window's shortcuts from a number field ----------------------------------------------

// Ctrl+E in a focused number field opens the export's save panel, as from anywhere else in the
// window: the trim popover, a window of its own, kept the key. A field being typed in keeps
// Ctrl+Backspace for its word; once Return has committed the value, the key removes the
// selected clip again (the window's Remove took it from the typing as well).
TEST_F(WindowInputTest, AFieldGivesTheWindowItsShortcutsAndKeepsItsEditingKeys)
{
    GLVideoController *c = openWindow(true);
    ASSERT_TRUE(c);
    clickClip(1);
    ASSERT_EQ(clips()->selectionIndexes(), QList<qsizetype>{1});

    // The trim popover's start field, opened by the Trim button and typed in.
    QTest::mouseClick(outlets().trimIconButton, Qt::LeftButton);
    QWidget *trim = clips()->popovers().popover();
    ASSERT_TRUE(testenv::waitUntil([&] { return trim->isVisible(); }, kRealWindowWait));
    ASSERT_TRUE(qobject_cast<QLineEdit *>(QApplication::focusWidget()));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("1.5"));
    press(document->menuItem(QStringLiteral("exportDocumentAs"))->shortcut());
    ASSERT_TRUE(testenv::waitUntil([&] { return document->currentSavePanel() && document->currentSavePanel()->isVisible(); },
                                   kRealWindowWait));
    document->currentSavePanel()->reject();
    clips()->popovers().closeVideoPopovers();
    ASSERT_TRUE(activate());

    // An effect's number field, typed in, then committed.
    QLineEdit *field = firstFieldOfNewEffect();
    ASSERT_TRUE(field);
    const QKeySequence remove = document->menuItem(QStringLiteral("removeVideoFrom"))->shortcut();
    ASSERT_EQ(remove, QKeySequence(QKeySequence::DeleteStartOfWord));
    QTest::mouseClick(field, Qt::LeftButton);
    press(QKeySequence::SelectAll);
    QTest::keyClicks(field, QStringLiteral("0.25"));
    press(remove);
    EXPECT_NE(field->text(), QStringLiteral("0.25")) << "the field's word went";
    EXPECT_EQ(clips()->videoImages().size(), 2) << "and the clip stayed";
    QTest::keyClicks(field, QStringLiteral("5"));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(waitIdle());
    ASSERT_TRUE(field->hasFocus());
    press(remove);
    EXPECT_TRUE(testenv::waitUntil([&] { return clips()->videoImages().size() == 1 && idle(); }, kRealWindowWait))
        << "the committed field let the window remove the clip";
}

// ---- Thirty edits, thirty undos -------------------------------------------------------------

// Ten duplicates, ten markers and ten effects in a row are thirty undo steps, which thirty
// undos take back to the window as it was, and no further. Effects chosen in quick succession
// made a single step; and on X11 the click on the position slider that closed the last
// marker's name popover was lost with it, so the markers were not made where the user asked.
TEST_F(WindowInputTest, ThirtyEditsInARowAreThirtyUndoSteps)
{
    GLVideoController *c = openWindow();
    ASSERT_TRUE(c);
    const QVariantMap start = project();
    ASSERT_EQ(clips()->videoImages().size(), 1);
    clickClip(0);
    ASSERT_EQ(clips()->selectionIndexes(), QList<qsizetype>{0});

    const QKeySequence duplicate = document->menuItem(QStringLiteral("addDuplicateVideoFrom"))->shortcut();
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(waitIdle());
        press(duplicate);
    }
    ASSERT_TRUE(testenv::waitUntil([&] { return clips()->videoImages().size() == 11 && idle(); }, kRealWindowWait))
        << clips()->videoImages().size();
    const QVariantMap afterDuplicates = project();

    // Ten markers, each at its own time: a click on the position slider, then Ctrl+M.
    QSlider *position = outlets().videoSlider;
    const QKeySequence marker = document->menuItem(QStringLiteral("addPlayerTimeMarkerToDocumentFrom"))->shortcut();
    for (int i = 0; i < 10; ++i) {
        const QPoint at(position->width() * (2 * i + 1) / 20, position->height() / 2);
        clickThroughWindow(position, at);
        const double target = sliderDoubleValue(position);
        ASSERT_TRUE(testenv::waitUntil([&] { return std::abs(c->playback().playerCurrentTime() - target) < 0.5; },
                                       kRealWindowWait));
        press(marker);
    }
    EXPECT_EQ(markerCount(), 10);
    const QVariantMap afterMarkers = project();

    // Ten effects chosen from the Color pop-up, one after the other.
    for (int i = 1; i <= 10; ++i)
        ASSERT_TRUE(choose(outlets().adjustmentsPopUp, i));
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(effectCount(), 10);
    testenv::spin(50);
    EXPECT_EQ(steps, 30);

    const QKeySequence undo = document->menuItem(QStringLiteral("undoWithValidation"))->shortcut();
    const auto undoTimes = [&](int count) {
        for (int i = 0; i < count; ++i) {
            ASSERT_TRUE(testenv::waitUntil(
                [&] { return document->validateMenuItem(document->menuItem(QStringLiteral("undoWithValidation"))); },
                kRealWindowWait))
                << "undo " << i;
            press(undo);
        }
        ASSERT_TRUE(waitIdle());
        testenv::spin(50);
    };
    undoTimes(10);
    EXPECT_EQ(effectCount(), 0);
    EXPECT_EQ(changedSince(afterMarkers), "");
    undoTimes(10);
    EXPECT_EQ(markerCount(), 0);
    EXPECT_EQ(changedSince(afterDuplicates), "");
    undoTimes(10);
    EXPECT_EQ(clips()->videoImages().size(), 1);
    EXPECT_EQ(changedSince(start), "");
    EXPECT_FALSE(document->validateMenuItem(document->menuItem(QStringLiteral("undoWithValidation"))))
        << "the thirty undos went past the first edit";
}

// ---- A click on a bar's background -----------------------------------------------------------

// A click on the empty part of the bar under the preview ends the typing in an effect's field:
// the field gives up the keys, and what is typed next does not reach it. The bar was a plain
// region that let the field keep them.
TEST_F(WindowInputTest, AClickOnABarsBackgroundEndsAFieldsEditing)
{
    GLVideoController *c = openWindow();
    ASSERT_TRUE(c);
    QLineEdit *field = firstFieldOfNewEffect();
    ASSERT_TRUE(field);
    QTest::mouseClick(field, Qt::LeftButton);
    QTest::keyClicks(field, QStringLiteral("7"));
    ASSERT_TRUE(field->hasFocus());
    const QString typed = field->text();

    QWidget *bar = outlets().videoControlsView;
    QPoint empty(-1, -1);
    for (int x = bar->width() - 3; x > 0 && empty.x() < 0; x -= 4)
        if (!bar->childAt(x, bar->height() / 2))
            empty = QPoint(x, bar->height() / 2);
    ASSERT_GE(empty.x(), 0);
    QTest::mouseClick(bar, Qt::LeftButton, {}, empty);
    EXPECT_FALSE(field->hasFocus());
    press(QKeySequence(QStringLiteral("8")));
    EXPECT_EQ(field->text(), typed);
}

} // namespace windowinputtest
