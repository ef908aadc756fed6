/*
 * Checks the controls that the control factory makes: how they look, how they hold their values
 * and when they report an edit. The fixture keeps a host with the factory under test, a spy that
 * records sent actions and a list that owns the controls. A typical test fills an info struct, has
 * the factory build a control, attaches a recorder and then drives the control by setter or by
 * simulated input. Changes made by the program must leave the recorder empty, while those made by
 * the user must reach it in the right order. The helper tests at the end call static functions and
 * need no fixture.
 */
#include <gtest/gtest.h>

#include <QColorDialog>
#include <QApplication>
#include <QLabel>
#include <QWheelEvent>
#include <QTest>

#include <memory>
#include <optional>
#include <vector>

#include "FactoryTestSupport.h"
#include "app/GLVideoController.h"
#include "store/LibraryBrowserController.h"
#include "panels/BorderedImageView.h"
#include "controls/TextFieldNumberFormatter.h"
#include "controls/IntegerFormatter.h"
#include "panels/PanelControlInfo.h"
#include "panels/PanelControls.h"
#include "panels/PanelGeometry.h"
#include "support/TestEnvironment.h"

using namespace factorytest;

namespace controlfactoriestest {

// Allows one 8-bit step per channel, since a painted colour is rounded to a multiple of 1/255:
// 0.94 is stored as 240/255, about 0.941. Alpha is not compared.
void expectColor(const QColor &actual, double r, double g, double b)
{
    EXPECT_NEAR(actual.redF(), r, 1.0 / 255) << actual.name().toStdString();
    EXPECT_NEAR(actual.greenF(), g, 1.0 / 255) << actual.name().toStdString();
    EXPECT_NEAR(actual.blueF(), b, 1.0 / 255) << actual.name().toStdString();
}

// A slider's edits written into `edits`, each with the value it carries.
FilterSliderControl::Edits recordingEdits(QStringList &edits)
{
    // The three callbacks stand for press, value and release, in that order. They hold the list by
    // reference, so it has to be alive whenever the control is edited.
    return {[&edits] { edits << QStringLiteral("press"); },
            [&edits](double value) { edits << QStringLiteral("value %1").arg(value); },
            [&edits](double value) { edits << QStringLiteral("release %1").arg(value); }};
}

// The index matters only to controls that carry one: a vector field made with index 3 reports 3 as
// its identifier.
ControlBlockInfo infoAt(double x, double y, double w, double h, qint64 index = 0)
{
    ControlBlockInfo info;
    info.frame = QRectF(x, y, w, h);
    info.autoresizingMask = PanelViewMinYMargin;
    info.index = index;
    return info;
}

class ControlFactories : public ::testing::Test
{
protected:
    // Owns what a factory made.
    template<class T>
    T *keep(T *control)
    {
        // Hands the same pointer back so that the call can wrap a factory call. A control kept
        // here must not also belong to a parent that would delete it.
        owned.emplace_back(control);
        return control;
    }
    FactoryHost host;
    // Refers into host, so it has to be declared after it.
    ControlFactory &c = host.factory;
    ActionSpy spy;
    // Declared last and therefore destroyed first: the controls go while the spy and the host they
    // may refer to still exist.
    std::vector<std::unique_ptr<QWidget>> owned;
};

TEST_F(ControlFactories, SliderTintsByPanelColourCode)
{
    // Codes 1 to 6 have tints of their own. 0, 7 and -1 all expect the same blue, so a code
    // outside the known ones falls back and does not fail.
    const struct
    {
        qint64 code;
        double r, g, b;
    } cases[] = {{1, 0.94, 0.12, 0.22}, {2, 1.0, 0.73, 0.15}, {3, 0.15, 0.89, 0.36}, {4, 0.55, 0.58, 0.58},
                 {5, 0.61, 0.22, 0.36}, {6, 0.02, 0.35, 0.81}, {0, 0.02, 0.55, 0.81}, {7, 0.02, 0.55, 0.81},
                 {-1, 0.02, 0.55, 0.81}};
    for (const auto &t : cases) {
        SCOPED_TRACE(t.code);
        // The factory returns a different class for each shape, PanelDial or PanelSlider, so the
        // tint is checked on both.
        for (bool circular : {false, true}) {
            SliderBlockInfo info;
            info.colorCode = t.code;
            info.circular = circular;
            info.minValue = -1;
            info.maxValue = 1;
            QAbstractSlider *slider = keep(c.sliderBlockWithInfo(info));
            if (circular)
                expectColor(dynamic_cast<PanelDial *>(slider)->tintColor(), t.r, t.g, t.b);
            else
                expectColor(dynamic_cast<PanelSlider *>(slider)->tintColor(), t.r, t.g, t.b);
        }
    }
}

// The sliders and fields are drawn by styles that all controls of one colour share (a style
// of its own for each control made thousands of effects slow to open): the tinted groove
// before the knob, the grey one after it and the knob; the field's dark background inside a
// grey border.
TEST_F(ControlFactories, SlidersAndFieldsAreDrawnInTheirColoursByOneStyleEach)
{
    // The value is half the maximum on a slider 230 wide, which puts the knob around x = 115. The
    // samples below at x = 40, 115 and 190 then fall before, on and after it.
    SliderBlockInfo info;
    info.colorCode = 1;
    info.maxValue = 1;
    info.value = 0.5;
    info.frame = QRectF(0, 0, 230, 21);
    auto *slider = keep(c.sliderBlockWithInfo(info));
    auto *twin = keep(c.sliderBlockWithInfo(info));
    info.colorCode = 3;
    auto *other = keep(c.sliderBlockWithInfo(info));
    EXPECT_TRUE(slider->styleSheet().isEmpty());
    // Compares style pointers: two sliders with code 1 share one style object, and code 3 has
    // another.
    EXPECT_EQ(slider->style(), twin->style());
    EXPECT_NE(slider->style(), other->style());
    // A graphics effect would alter the grabbed pixels, so it is removed before sampling.
    slider->setGraphicsEffect(nullptr);
    const QImage s = slider->grab().toImage();
    expectColor(s.pixelColor(40, 10), 0.94, 0.12, 0.22);
    expectColor(s.pixelColor(115, 10), 215 / 255.0, 215 / 255.0, 217 / 255.0);
    // The knob is taller than the groove, so it still shows at y = 4. Further right, at x = 190,
    // the same height shows plain background, which is compared with the corner pixel.
    expectColor(s.pixelColor(115, 4), 215 / 255.0, 215 / 255.0, 217 / 255.0);
    expectColor(s.pixelColor(190, 10), 90 / 255.0, 90 / 255.0, 92 / 255.0);
    expectColor(s.pixelColor(190, 4), s.pixelColor(0, 0).redF(), s.pixelColor(0, 0).greenF(), s.pixelColor(0, 0).blueF());

    PanelTextField *field = keep(c.textFieldVectorBlockWithInfo(infoAt(0, 0, 60, 20)));
    PanelTextField *next = keep(c.textFieldVectorBlockWithInfo(infoAt(0, 0, 60, 20, 1)));
    EXPECT_TRUE(field->styleSheet().isEmpty());
    EXPECT_EQ(field->style(), next->style());
    field->setGraphicsEffect(nullptr);
    QImage f(field->size(), QImage::Format_ARGB32);
    // The field paints with translucent colours, so the result depends on what lies behind. Black
    // adds nothing, and rendering without the window background flag keeps it visible, which makes
    // the expected values easy to compute.
    f.fill(Qt::black);
    field->render(&f, QPoint(), QRegion(), QWidget::DrawChildren);
    // Both at alpha 0.9, the border over the background.
    const double a = 0.9, inside = a * 0.18, insideGreen = a * 0.17;
    // The border blends over a background already blended over black. For red, the background is
    // 0.9 × 0.18 = 0.162, and the border is 0.9 × 90/255 + 0.1 × 0.162, about 0.334.
    const double border = a * 90 / 255.0 + (1 - a) * inside, borderBlue = a * 92 / 255.0 + (1 - a) * inside;
    expectColor(f.pixelColor(30, 10), inside, insideGreen, inside);
    expectColor(f.pixelColor(0, 10), border, a * 90 / 255.0 + (1 - a) * insideGreen, borderBlue);
    expectColor(f.pixelColor(30, 19), border, a * 90 / 255.0 + (1 - a) * insideGreen, borderBlue);
    // 229 of 255 is about 0.9, the same alpha as the background and the border.
    EXPECT_EQ(field->palette().color(QPalette::Text).alpha(), 229);
}

TEST_F(ControlFactories, SlidersKeepTheirValueAndSendTheirActionOnlyForTheUsersEdits)
{
    SliderBlockInfo info;
    // A minimum other than zero shows whether the offset is applied when positions are turned into
    // values.
    info.minValue = 0.25;
    info.maxValue = 4;
    info.value = 1.1;
    info.frame = QRectF(29, 18, 230, 21);
    info.autoresizingMask = PanelViewMinYMargin;
    auto *slider = dynamic_cast<PanelSlider *>(keep(c.sliderBlockWithInfo(info)));
    ASSERT_TRUE(slider);
    EXPECT_FALSE(slider->hasEdits()) << "its binding to its parameter gives it its edits";
    EXPECT_TRUE(slider->isContinuous());
    EXPECT_EQ(slider->sliderType(), FilterSliderControl::Linear);
    EXPECT_FLOAT_EQ(slider->floatValue(), 1.1f);
    EXPECT_FLOAT_EQ(slider->minValue(), 0.25f);
    EXPECT_FLOAT_EQ(slider->maxValue(), 4.0f);
    EXPECT_EQ(PanelGeometry::frame(slider), QRectF(29, 18, 230, 21));
    EXPECT_EQ(PanelGeometry::autoresizingMask(slider), quint64(PanelViewMinYMargin));

    QStringList edits;
    slider->setEdits(recordingEdits(edits));
    slider->setFloatValue(9); // set by the program: kept to the range, no edit
    EXPECT_FLOAT_EQ(slider->floatValue(), 4.0f);
    EXPECT_TRUE(edits.isEmpty());
    QTest::keyClick(slider, Qt::Key_Left); // the user's step, carrying the slider's value
    // The expected text is formatted from the slider's own value, so the size of a key step is not
    // fixed here.
    EXPECT_EQ(edits, QStringList{QStringLiteral("value %1").arg(slider->floatValue())});
    EXPECT_LT(slider->floatValue(), 4.0f);

    // A drag: its press, each value it gives and its release with the value it ends on, as
    // the mouse drives the slider. A slider that is not continuous sends its one value
    // after the release.
    for (const bool continuous : {true, false}) {
        SCOPED_TRACE(continuous);
        slider->setContinuous(continuous);
        slider->setFloatValue(1);
        // Cleared after the value is set, so that the list holds the drag alone.
        edits.clear();
        slider->setSliderDown(true);
        // Positions run over 10000 steps: 5000 gives 0.25 + 3.75 × 0.5 = 2.125 and 6000 gives 0.25
        // + 3.75 × 0.6 = 2.5.
        slider->setSliderPosition(5000);
        slider->setSliderPosition(6000);
        slider->setSliderDown(false);
        const float last = slider->floatValue();
        EXPECT_FLOAT_EQ(last, 0.25f + 3.75f * 0.6f);
        // When not continuous, the slider holds its old value during the drag. Qt signals the
        // release first and commits the position afterwards, so the release still carries 1 and
        // the new value follows it.
        const QStringList expected =
            continuous ? QStringList{QStringLiteral("press"), QStringLiteral("value 2.125"),
                                     QStringLiteral("value %1").arg(last), QStringLiteral("release %1").arg(last)}
                       : QStringList{QStringLiteral("press"), QStringLiteral("release 1"),
                                     QStringLiteral("value %1").arg(last)};
        EXPECT_EQ(edits, expected);
    }

    info.circular = true;
    auto *dial = dynamic_cast<PanelDial *>(keep(c.sliderBlockWithInfo(info)));
    ASSERT_TRUE(dial);
    EXPECT_TRUE(dial->wrapping());
    EXPECT_EQ(dial->sliderType(), FilterSliderControl::Circular);

    // A click on a dial turns it to the clicked point: that value belongs to the press and
    // release around it (one undo step), not an edit of its own before the press.
    dial->resize(60, 60);
    dial->setEdits(recordingEdits(edits));
    dial->setFloatValue(1);
    edits.clear();
    // On a dial of 60 by 60 this point is at the left edge, halfway down, away from where the
    // value 1 puts the pointer. The exact value is not fixed, only that it changed.
    QTest::mousePress(dial, Qt::LeftButton, {}, QPoint(3, 30));
    QTest::mouseRelease(dial, Qt::LeftButton, {}, QPoint(3, 30));
    const float turned = dial->floatValue();
    EXPECT_NE(turned, 1.0f);
    // The test leaves the dial's continuous setting as the factory made it, so the expected order
    // is chosen to match. In both cases the press comes first.
    const QStringList expected =
        dial->isContinuous()
            ? QStringList{QStringLiteral("press"), QStringLiteral("value %1").arg(turned), QStringLiteral("release %1").arg(turned)}
            : QStringList{QStringLiteral("press"), QStringLiteral("release 1"), QStringLiteral("value %1").arg(turned)};
    EXPECT_EQ(edits, expected);
}

TEST_F(ControlFactories, LabelColoursFontAndReadOnly)
{
    // The label codes are numbered differently from the slider codes: label 2 is the red of slider
    // 1, and label 4 the orange of slider 2. Code 3 is the same green in both. The codes 0 and 8,
    // outside the list, give white.
    const struct
    {
        qint64 code;
        double r, g, b;
    } cases[] = {{1, 0.02, 0.55, 0.81}, {2, 0.94, 0.12, 0.22}, {3, 0.15, 0.89, 0.36}, {4, 1.0, 0.73, 0.15},
                 {5, 0.55, 0.58, 0.58}, {6, 0.61, 0.22, 0.36}, {7, 0.02, 0.35, 0.81}, {0, 1, 1, 1},
                 {8, 1, 1, 1}};
    for (const auto &t : cases) {
        SCOPED_TRACE(t.code);
        ControlBlockInfo info = infoAt(75, 85, 200, 17);
        info.fontSize = 13;
        info.colorCode = t.code;
        QLabel *label = keep(c.labelBlockWithInfo(info, QStringLiteral("Color Controls")));
        expectColor(label->palette().color(QPalette::WindowText), t.r, t.g, t.b);
        EXPECT_EQ(label->text(), QStringLiteral("Color Controls"));
        EXPECT_EQ(label->font().pixelSize(), 13) << "the layout's points are logical pixels";
        EXPECT_EQ(label->alignment(), Qt::AlignCenter);
        EXPECT_EQ(label->textInteractionFlags(), Qt::NoTextInteraction);
    }
}

TEST_F(ControlFactories, FieldIdentifiersActionsAndMinusRules)
{
    host.setViewControlsEnabled(true); // the fade and trim fields take typing only then
    // 9223372036854775807 is the largest qint64 and marks a field that has no component index.
    // Vector fields carry the index from their info, so x is 0 and w is 3, and 0 stays distinct
    // from "no index".
    const struct
    {
        const char *kind;
        PanelTextField *field;
        std::optional<qint64> identifier;
        QString typedMinusTwo; // what "-2" typed into the empty field leaves
    } cases[] = {
        {"bound", keep(c.textFieldBlockWithInfo(infoAt(269, 18, 60, 22), nullptr, QString())), 9223372036854775807LL, QStringLiteral("-2")},
        {"vector x", keep(c.textFieldVectorBlockWithInfo(infoAt(90, 18, 60, 22, 0))), 0,
         QStringLiteral("-2")},
        {"vector w", keep(c.textFieldVectorBlockWithInfo(infoAt(250, 18, 60, 22, 3))), 3,
         QStringLiteral("-2")},
        {"fade", keep(c.textFieldTransitionBlockWithInfo(infoAt(63, 22, 100, 22))), 9223372036854775807LL, QStringLiteral("2")},
        {"trim", keep(c.textFieldTrimBlockWithInfo(infoAt(63, 22, 100, 22))), 9223372036854775807LL, QStringLiteral("2")},
        {"free text", keep(c.textFieldInputBlockWithInfo(infoAt(20, 20, 300, 60))), 9223372036854775807LL, QStringLiteral("-2")},
    };
    const IntegerFormatter integers = ControlFactory::integerFormatter();
    for (const auto &t : cases) {
        SCOPED_TRACE(t.kind);
        EXPECT_FALSE(t.field->hasAction()) << "its binding gives it its action";
        EXPECT_EQ(t.field->delegate, nullptr);
        // The identifier is text, so it is read back through the integer formatter.
        EXPECT_EQ(integers.numberFromString(t.field->identifier()), t.identifier);
        // Typed key by key, so a field that refuses negative numbers drops the minus alone and
        // still takes the 2.
        QTest::keyClicks(t.field, QStringLiteral("-2"));
        EXPECT_EQ(t.field->text(), t.typedMinusTwo);
    }
    // Text without a number gives no value instead of 0, which is a valid index. A fraction is
    // rounded, so 2.6 becomes 3 and not 2.
    EXPECT_EQ(integers.numberFromString(QString()), std::nullopt);
    EXPECT_EQ(integers.numberFromString(QStringLiteral("x")), std::nullopt);
    EXPECT_EQ(integers.numberFromString(QStringLiteral("2.6")), 3);
}

// No control reaches the window by the name of a method: the window's controller answers
// none of the panels' actions.
TEST_F(ControlFactories, TheControllerAnswersNoActionByName)
{
    for (const char *action : {"sliderFilter", "textFieldFilter", "textFieldVectorFilter", "textFieldTransitionFilter",
                               "textFieldTrimFilter", "textFieldInputFilter", "colorWellFilter", "popUpButtonFilter",
                               "removeFilterFrom", "pauseResumeFilterFrom", "activeReorderingFiltersFrom",
                               "popUpColorFilterFrom", "resetDocumentFilterStateFrom"}) {
        SCOPED_TRACE(action);
        const QByteArray signature = QByteArray(action) + "(QObject*)";
        // indexOfMethod matches the whole signature and returns -1 when there is none, so this
        // covers methods that take a single QObject pointer.
        EXPECT_LT(GLVideoController::staticMetaObject.indexOfMethod(signature.constData()), 0);
    }
}

TEST_F(ControlFactories, ValueFieldsCommitOnReturnOrTabOnlyNeverOnFocusLoss)
{
    QWidget window;
    // These two go without keep() because the window becomes their parent and deletes them; owning
    // them twice would free them twice.
    PanelTextField *first = c.textFieldVectorBlockWithInfo(infoAt(90, 18, 60, 22, 0));
    PanelTextField *second = c.textFieldVectorBlockWithInfo(infoAt(180, 18, 60, 22, 1));
    for (PanelTextField *field : {first, second}) {
        field->setParent(&window);
        field->setEditAction(spy.action("textFieldVectorFilter", field));
    }
    first->move(0, 0);
    second->move(80, 0);
    window.show();
    window.activateWindow();
    first->setFocus();
    // Focus can arrive only after the window system has activated the window. Without the wait,
    // the key events below could reach a field that is not being edited.
    ASSERT_TRUE(testenv::waitUntil([&] { return first->hasFocus(); }, 2000));

    QTest::keyClicks(first, QStringLiteral("12"));
    second->setFocus(); // clicking elsewhere
    testenv::spin();
    // The typed 12 is still uncommitted: moving the focus away sends nothing.
    EXPECT_TRUE(spy.sent.isEmpty());

    first->setFocus();
    // Return sends although nothing was typed since the focus came back, so the commit depends on
    // the key and not on a change of text.
    QTest::keyClick(first, Qt::Key_Return);
    ASSERT_EQ(spy.sent.size(), 1);
    EXPECT_EQ(spy.sent[0], std::make_pair(QByteArray("textFieldVectorFilter"), static_cast<QObject *>(first)));

    QTest::keyClick(first, Qt::Key_Tab);
    ASSERT_EQ(spy.sent.size(), 2);
    EXPECT_EQ(spy.sent[1].second, first);
    EXPECT_TRUE(second->hasFocus()); // the tab is carried out as well

    // Only the tab command sends; the hook never claims a command.
    EXPECT_FALSE(c.controlTextViewDoCommandBySelector(first, first, QByteArrayLiteral("insertNewline:")));
    EXPECT_EQ(spy.sent.size(), 2);
    EXPECT_FALSE(c.controlTextViewDoCommandBySelector(first, first, QByteArrayLiteral("insertTab:")));
    EXPECT_EQ(spy.sent.size(), 3);
}

TEST_F(ControlFactories, ButtonsFadeAndTrimFieldsFollowViewControlsEnabled)
{
    // Disabled before the controls are made, so they have to take up the current state when built
    // and not only follow later changes.
    host.setViewControlsEnabled(false);
    PanelButton *button = keep(c.titledButtonWithInfo(infoAt(276, 92, 70, 19), QStringLiteral("Remove"),
                                                      ControlFactory::PanelButtonRole::Remove));
    PanelTextField *fade = keep(c.textFieldTransitionBlockWithInfo(infoAt(63, 22, 100, 22)));
    PanelTextField *trim = keep(c.textFieldTrimBlockWithInfo(infoAt(63, 22, 100, 22)));
    // The control case: a vector field is not tied to the flag and stays enabled throughout.
    PanelTextField *vector = keep(c.textFieldVectorBlockWithInfo(infoAt(90, 18, 60, 22)));
    EXPECT_EQ(button->text(), QStringLiteral("Remove"));
    EXPECT_FALSE(button->hasAction()) << "no chain's editor to act on";
    for (QWidget *w : {static_cast<QWidget *>(button), static_cast<QWidget *>(fade), static_cast<QWidget *>(trim)})
        EXPECT_FALSE(w->isEnabled());
    EXPECT_TRUE(vector->isEnabled());

    host.setViewControlsEnabled(true);
    for (QWidget *w : {static_cast<QWidget *>(button), static_cast<QWidget *>(fade), static_cast<QWidget *>(trim)})
        EXPECT_TRUE(w->isEnabled());
    // One entry shows that the binding was made once and that switching the flag did not add to
    // it.
    EXPECT_EQ(button->property("viewControlsEnabledBindings").toStringList(), QStringList{QStringLiteral("enabled")});

    // Unbinding leaves the button in its last state, enabled. When the flag then drops, the button
    // stays as it is, while the fade field, still bound, is disabled.
    c.unbindFromViewControlsEnabled(button);
    host.setViewControlsEnabled(false);
    EXPECT_TRUE(button->isEnabled());
    EXPECT_FALSE(fade->isEnabled());

    button->setAction(spy.action("removeFilterFrom", button));
    host.setViewControlsEnabled(true);
    // click() does nothing on a disabled button, so the button has to be enabled for the action to
    // be sent.
    button->click();
    ASSERT_EQ(spy.sent.size(), 1);
    EXPECT_EQ(spy.sent[0].first, QByteArray("removeFilterFrom"));
}

TEST_F(ControlFactories, ColourWellsEditContinuouslyThroughTheirDialog)
{
    // Three different channel values, so a swapped channel would show up.
    PanelColorWell *well = keep(c.colorWellBlockWithInfo(infoAt(155, 21, 40, 18), QColor::fromRgbF(1, 0.5, 0.25)));
    EXPECT_TRUE(well->isBordered());
    expectColor(well->color(), 1, 0.5, 0.25);
    well->setEditAction(spy.action("colorWellFilter", well));

    well->click();
    QColorDialog *dialog = well->colorDialog();
    ASSERT_TRUE(dialog);
    // A modal dialog would block the application while open. This one leaves the rest usable while
    // colours are tried out.
    EXPECT_FALSE(dialog->isModal());
    EXPECT_TRUE(dialog->isVisible());
    expectColor(dialog->currentColor(), 1, 0.5, 0.25);

    // Every colour the dialog passes through reaches the well and sends the action.
    dialog->setCurrentColor(QColor(10, 20, 30));
    dialog->setCurrentColor(QColor(40, 50, 60));
    EXPECT_EQ(well->color(), QColor(40, 50, 60));
    ASSERT_EQ(spy.sent.size(), 2);
    EXPECT_EQ(spy.sent[1].second, well);

    // A colour set by the program sends nothing and shows in the dialog next time.
    well->setColor(QColor(1, 2, 3));
    well->click();
    EXPECT_EQ(dialog->currentColor(), QColor(1, 2, 3));
    // The second click loads the well's colour into the dialog. That must not come back as an
    // edit, so the count stays at 2.
    EXPECT_EQ(spy.sent.size(), 2);
    dialog->close();
}

TEST_F(ControlFactories, PopUpsSendTheirActionWhenAnItemIsChosen)
{
    PanelPopUpButton *popUp = keep(c.popUpButtonBlockWithInfo(infoAt(100, 18, 150, 22)));
    EXPECT_EQ(popUp->numberOfItems(), 0);
    popUp->setEditAction(spy.action("popUpButtonFilter", popUp));
    popUp->addItemWithTitle(QStringLiteral("No mask"));
    popUp->addItemWithTitle(QStringLiteral("Mask 1"));
    // Selecting from code moves the selection without an action; with two items, index 5 is out of
    // range and leaves it at 1.
    popUp->selectItemAtIndex(1);
    popUp->selectItemAtIndex(5); // ignored
    EXPECT_EQ(popUp->indexOfSelectedItem(), 1);
    EXPECT_EQ(popUp->itemTitleAtIndex(1), QStringLiteral("Mask 1"));
    EXPECT_TRUE(spy.sent.isEmpty());
    // Emits by hand the signal that a choice by the user gives, since selectItemAtIndex stays
    // silent.
    emit popUp->activated(0);
    ASSERT_EQ(spy.sent.size(), 1);
    EXPECT_EQ(spy.sent[0].first, QByteArray("popUpButtonFilter"));
}

TEST_F(ControlFactories, TheWheelIsLeftToTheColumnAndChangesNoControl)
{
    // A slider, a dial and a pop-up of a panel under the pointer while the user scrolls the
    // filter column: each leaves the turn to the column behind it (an ignored turn goes on
    // to the parents) and keeps its value.
    SliderBlockInfo info;
    info.minValue = 0;
    info.maxValue = 1;
    // The middle of the range leaves room to move both ways, so a turn that got through could not
    // be hidden by a limit.
    info.value = 0.5;
    auto *slider = dynamic_cast<PanelSlider *>(keep(c.sliderBlockWithInfo(info)));
    info.circular = true;
    auto *dial = dynamic_cast<PanelDial *>(keep(c.sliderBlockWithInfo(info)));
    PanelPopUpButton *popUp = keep(c.popUpButtonBlockWithInfo(infoAt(100, 90, 150, 22)));
    ASSERT_TRUE(slider && dial);
    // Two items are needed, because with one a turn could not change the selection.
    popUp->addItemWithTitle(QStringLiteral("No animation"));
    popUp->addItemWithTitle(QStringLiteral("Move Right"));
    QStringList edits;
    slider->setEdits(recordingEdits(edits));
    dial->setEdits(recordingEdits(edits));
    popUp->setEditAction(spy.action("popUpButtonFilter", popUp));

    for (QWidget *control : {static_cast<QWidget *>(slider), static_cast<QWidget *>(dial), static_cast<QWidget *>(popUp)}) {
        SCOPED_TRACE(control->metaObject()->className());
        // The three turns do not cancel out: down, up, down ends one notch down. A control that
        // followed the wheel would therefore not be back at its starting value when checked after
        // the loop.
        for (const int delta : {-120, 120, -120}) {
            const QPointF at(control->width() / 2.0, control->height() / 2.0);
            QWheelEvent turn(at, control->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                             Qt::NoScrollPhase, false);
            QApplication::sendEvent(control, &turn);
            EXPECT_FALSE(turn.isAccepted()) << "left to the column";
        }
    }
    EXPECT_FLOAT_EQ(slider->floatValue(), 0.5f);
    EXPECT_FLOAT_EQ(dial->floatValue(), 0.5f);
    EXPECT_EQ(popUp->indexOfSelectedItem(), 0);
    EXPECT_TRUE(spy.sent.isEmpty() && edits.isEmpty()) << "no edit reached the effects";
}

TEST_F(ControlFactories, MediaWellsTakeDropsWhileControlsAreEnabledAndReportNewImages)
{
    host.setViewControlsEnabled(false);
    ControlBlockInfo info = infoAt(20, 40, 100, 100);
    // For a media well this field carries the border's colour type and not a resizing mask. That
    // is why the well reports colour type 4 below while its autoresizing mask is 0.
    info.autoresizingMask = 4; // the well's border colour type
    BorderedImageView *well = keep(c.imageViewBlockWithInfo(info));
    EXPECT_EQ(well->colorType(), 4u);
    // Being editable does not depend on the flag; only the taking of drops does, and it follows
    // the flag as it changes.
    EXPECT_TRUE(well->isEditable());
    EXPECT_EQ(PanelGeometry::frame(well), QRectF(20, 40, 100, 100));
    EXPECT_EQ(PanelGeometry::autoresizingMask(well), 0u);
    EXPECT_FALSE(well->acceptsDraggedMedia());
    host.setViewControlsEnabled(true);
    EXPECT_TRUE(well->acceptsDraggedMedia());

    QImage picture(4, 4, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    well->setImage(picture);
    // The host hears of the new image exactly once, even though it was set from code.
    EXPECT_EQ(host.wellImages, QList<QObject *>{well});
}

TEST(ControlFactoryHelpers, VerifyStringSplitsLowerUpperBoundaries)
{
    const struct
    {
        // A space goes in only where a lower-case letter is directly followed by a capital.
        // "shadowAmountXOffset" splits before A and before X, but not between X and O. Digits do
        // not count as lower case, so "Size2D" stays whole, and neither does an accented letter:
        // "ÉtéAbc" is left as it is.
        const char *in, *out;
    } cases[] = {{"HighlightAmount", "Highlight Amount"},
                 {"Highlight", "Highlight"},
                 {"RGB", "RGB"},
                 {"", ""},
                 {"Size2D", "Size2D"},
                 {"3D Object", "3D Object"},
                 {"Input RGBValue", "Input RGBValue"},
                 {"shadowAmountXOffset", "shadow Amount XOffset"},
                 {"aBcDeF", "a Bc De F"},
                 {"ÉtéAbc", "ÉtéAbc"}};
    for (const auto &t : cases)
        EXPECT_EQ(ControlFactory::verifyString(QString::fromUtf8(t.in)), QString::fromUtf8(t.out)) << t.in;
}

TEST(ControlFactoryHelpers, EachValueFormatterIsNew)
{
    std::unique_ptr<TextFieldNumberFormatter> a = ControlFactory::formatterForTextField();
    std::unique_ptr<TextFieldNumberFormatter> b = ControlFactory::formatterForTextField();
    EXPECT_TRUE(a->allowsNegativeNumbers());
    // Changing one formatter must not reach the other, as it would if fields shared a single
    // instance.
    a->setAllowsNegativeNumbers(false);
    EXPECT_TRUE(b->allowsNegativeNumbers());
    EXPECT_EQ(a->stringFromNumber(2.5), QStringLiteral("2.5"));
    // At most two decimals are written and the last is rounded: 0.456 gives 0.46, while 2.5 gets
    // no padding zero. 1200 is written without a thousands separator.
    EXPECT_EQ(a->stringFromNumber(0.456), QStringLiteral("0.46"));
    EXPECT_EQ(a->stringFromNumber(1200), QStringLiteral("1200"));
}

} // namespace controlfactoriestest
