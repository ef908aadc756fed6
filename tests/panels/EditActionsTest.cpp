// The panels' edit actions with the real panel controls: one undo step per drag, value
// fields, vector fields, colour wells, pop-ups, curves and pads, and what each edit does
// to the preview while paused and while playing.

#include <gtest/gtest.h>

#include <QColorDialog>
#include <QScrollArea>
#include <QTest>

#include "EditTestSupport.h"
#include "controls/MousePositionView.h"
#include "controls/PositionPadDelegate.h"
#include "controls/TextFieldNumberFormatter.h"
#include "controls/ToneCurveView.h"
#include "controls/ToneCurveViewDelegate.h"
#include "effects/stylize/StylizeEffects.h"
#include "effects/stylize/TiltShiftFilter.h"
#include "model/capabilities/TiltShiftGuide.h"
#include "panels/HandMadePanels.h"
#include "panels/PanelControls.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/image/Color.h"
#include "platform/image/Vector.h"
#include "support/TestEnvironment.h"
#include "playback/PlaybackEngine.h"

using namespace edittest;

namespace {

// Each test gets a fresh controller and a "HueFilter" effect. Tests that need another kind of
// effect assign a new one to `effect` before adding controls, because addSlider() and intensity()
// use whichever effect that member holds at the time.
class EditActionsTest : public ::testing::Test
{
protected:
    void SetUp() override { effect = controller.addEffect(QStringLiteral("HueFilter")); }

    // A slider over "inputIntensity" (0 to 10) at `value`, with its record and the effect agreeing.
    PanelSlider *addSlider(double value, const QString &key = QStringLiteral("inputIntensity"))
    {
        // The slider and the effect both receive the starting value before addControl() gives the
        // slider its record, so this setup is not itself an edit. Positions run in thousandths
        // over this range: 8000 reads as 8.0 and 1234 as 1.234.
        auto *slider = new PanelSlider;
        slider->setRange(0, 10);
        slider->setFloatValue(float(value));
        effect->setValue(key, value);
        return controller.addControl(slider, key, value);
    }
    // Builds a field that has no record and no panel. addField() gives it a record, while the
    // value field test binds it to a slider instead. The formatter goes in before the first text
    // is made, so 10.0 shows as "10".
    static PanelTextField *makeField(const QString &identifier, const QVariant &value)
    {
        auto *field = new PanelTextField;
        field->setIdentifier(identifier);
        auto formatter = std::make_unique<TextFieldNumberFormatter>();
        formatter->setAllowsNegativeNumbers(true);
        field->setFormatter(std::move(formatter));
        field->setStringValue(field->stringForObjectValue(value));
        return field;
    }
    // A component field of a vector input.
    PanelTextField *addField(const QString &identifier, const QString &key, const QVariant &value)
    {
        // The identifier is the component's index as text: "0" edits x and "2" edits z of the
        // vector stored under `key`. Several fields can therefore share one key.
        return controller.addControl(makeField(identifier, value), key, value);
    }
    // Types `text` into the field and commits it as Return does.
    static void commit(PanelTextField *field, const QString &text)
    {
        // setText() alone commits nothing. The signal is emitted directly rather than through a
        // key event, so the field needs neither focus nor a shown window.
        field->setText(text);
        emit field->returnPressed();
    }
    double intensity() const { return effect->numberForKey(QStringLiteral("inputIntensity")); }

    EditController controller;
    std::shared_ptr<EditEffect> effect;
};

// The slider's drag as the mouse makes it: its press, its knob at each position, a turn of
// the event loop after each, and its release.
void press(QAbstractSlider *slider, std::initializer_list<int> positions)
{
    // Leaves the slider held: the caller must end the drag with setSliderDown(false). An empty
    // list gives a press with no movement.
    slider->setSliderDown(true);
    for (const int position : positions) {
        slider->setSliderPosition(position);
        // Deferred work gets its chance to run between two positions. A step that closed on a turn
        // of the event loop would split the drag here, and the undo counts of the tests would show
        // it.
        testenv::spin(2);
    }
}

// A drag is one step, from the press to the release, with no wait for a turn of the event
// loop: its undo puts back the value from before the press, whatever the mouse buttons.
TEST_F(EditActionsTest, SliderDragIsOneUndoStepFromPressToRelease)
{
    PanelSlider *slider = addSlider(1.0);
    press(slider, {400, 2000, 5600, 8000});
    EXPECT_FLOAT_EQ(float(intensity()), 8.0f) << "each value reaches the effect as it comes";
    testenv::spin(60);
    EXPECT_FALSE(controller.undoManager()->canUndo()) << "no step while the slider is held";
    // The record lags behind the effect during the drag: the effect is at 8 while the record still
    // holds 1, the value that undo needs. The release moves the record on to 8.
    EXPECT_DOUBLE_EQ(controller.recordOf(slider)->objectValue.toDouble(), 1.0);

    controller.mouse.hold(Qt::LeftButton); // the button still down elsewhere changes nothing
    slider->setSliderDown(false);
    controller.mouse.hold(Qt::NoButton);
    // There is deliberately no spin between the release and this check, because the step has to be
    // on the undo stack as soon as setSliderDown(false) returns.
    EXPECT_EQ(controller.undoCount(), 1) << "the release closes the step";
    EXPECT_DOUBLE_EQ(controller.recordOf(slider)->objectValue.toDouble(), 8.0);

    controller.undo();
    EXPECT_FLOAT_EQ(slider->floatValue(), 1.0f);
    EXPECT_FLOAT_EQ(float(intensity()), 1.0f);
    EXPECT_FALSE(controller.undoManager()->canUndo()) << "the drag was one step";
    controller.redo();
    EXPECT_FLOAT_EQ(slider->floatValue(), 8.0f);
    EXPECT_FLOAT_EQ(float(intensity()), 8.0f);

    // A press and release that leave the value where it was make no step; two drags, two.
    controller.undoManager()->removeAllActions();
    // The redo above left the slider at 8, so this press starts and ends at 8 and there is nothing
    // to record.
    press(slider, {});
    slider->setSliderDown(false);
    testenv::spin();
    EXPECT_FALSE(controller.undoManager()->canUndo());
    press(slider, {6000});
    slider->setSliderDown(false);
    testenv::spin();
    press(slider, {3000, 2000});
    slider->setSliderDown(false);
    testenv::spin();
    // The first drag went from 8 to 6 and the second from 6 through 3 to 2. The undos give 6 and
    // then 8; the 3 passed on the way is never restored.
    EXPECT_EQ(controller.undoCount(), 2);
    controller.undo();
    EXPECT_FLOAT_EQ(float(intensity()), 6.0f);
    controller.undo();
    EXPECT_FLOAT_EQ(float(intensity()), 8.0f);
}

// The value an edit carries is the one the effect takes: the edit never asks the slider.
TEST_F(EditActionsTest, TheEffectTakesTheValueTheEditCarries)
{
    PanelSlider *slider = addSlider(1.0);
    QList<double> taken;
    EffectChain::Subscription observer = controller.chain().observe([&](const ChainChange &change) {
        // Other kinds of chain change are ignored, so the list holds just the values the effect
        // had when a parameter change was announced.
        if (change.kind == ChainChange::Kind::Parameter)
            taken.append(effect->numberForKey(change.key));
    });
    // A value sent that the slider does not show (a value field's, say): the effect takes it.
    slider->setFloatValue(2.0f);
    slider->sendValue(7.25);
    // One entry shows two things: setFloatValue(2) announced nothing to the chain, and sendValue()
    // delivered 7.25 without reading back the 2 on show.
    EXPECT_EQ(taken, QList<double>{7.25});
    EXPECT_DOUBLE_EQ(controller.recordOf(slider)->objectValue.toDouble(), 7.25);
    taken.clear();
    press(slider, {1234, 4321});
    slider->setSliderDown(false);
    // The comparison is exact. The slider yields floats, and float(1.234) widened to double is not
    // the double 1.234, so the expected values go through the same conversion.
    EXPECT_EQ(taken, (QList<double>{double(float(1.234)), double(float(4.321))}));
}

// The slider is bound to its effect and key: undo and redo put the value back through the
// chain, told as a change of that effect's key, and the slider follows the chain, whoever
// changes the parameter.
TEST_F(EditActionsTest, UndoGoesThroughTheChainAndTheSliderFollowsItsParameter)
{
    PanelSlider *slider = addSlider(1.0);
    QList<std::pair<Filter *, QString>> told;
    EffectChain::Subscription observer = controller.chain().observe([&](const ChainChange &change) {
        if (change.kind == ChainChange::Kind::Parameter)
            told.append({change.effect.data(), change.key});
    });
    slider->setValue(6000);
    // A value set without a press has no release to close its step, so the step appears only after
    // the event loop has run. Undoing before that would find nothing to undo.
    ASSERT_TRUE(testenv::waitUntil([&] { return controller.undoManager()->canUndo(); }));
    EXPECT_FLOAT_EQ(float(intensity()), 6.0f);
    told.clear();

    controller.undo();
    // The list was cleared just before the undo, so this also proves that undo announces the
    // change once, with no second notice from the slider as it follows.
    EXPECT_EQ(told, (QList<std::pair<Filter *, QString>>{{effect.get(), QStringLiteral("inputIntensity")}}));
    EXPECT_FLOAT_EQ(float(intensity()), 1.0f);
    EXPECT_FLOAT_EQ(slider->floatValue(), 1.0f) << "the slider follows its parameter";
    controller.redo();
    EXPECT_FLOAT_EQ(float(intensity()), 6.0f);
    EXPECT_FLOAT_EQ(slider->floatValue(), 6.0f);

    // Changed by another way, the parameter shows in its slider, whose record keeps it for
    // the next step's undo.
    controller.chain().setParameter(effect.get(), QStringLiteral("inputIntensity"), 3.5);
    EXPECT_FLOAT_EQ(slider->floatValue(), 3.5f);
    // The record has to follow outside changes too. If it stayed at 6, the undo of the edit to 8
    // below would jump back to 6 and lose the 3.5.
    EXPECT_DOUBLE_EQ(controller.recordOf(slider)->objectValue.toDouble(), 3.5);

    // The next edit's undo puts back the value the parameter had.
    testenv::spin();
    slider->setValue(8000);
    testenv::spin(20);
    controller.undo();
    EXPECT_FLOAT_EQ(float(intensity()), 3.5f);
    EXPECT_FLOAT_EQ(slider->floatValue(), 3.5f);
}

// Key presses have no press and release of the slider to group them, so each one closes its own
// step once the event loop turns.
TEST_F(EditActionsTest, EachArrowKeyIsAStepOfItsOwn)
{
    PanelSlider *slider = addSlider(5.0);
    for (int k = 0; k < 3; ++k) {
        QTest::keyClick(slider, Qt::Key_Right);
        // Without this pause the three keys could fall into one turn of the event loop and share a
        // step.
        testenv::spin(5);
    }
    const float after = slider->floatValue();
    EXPECT_GT(after, 5.0f);
    int steps = 0;
    // The limit of 10 ends the loop even if undo should leave the stack non-empty for ever; the
    // count check then fails instead of the test hanging.
    while (controller.undoManager()->canUndo() && steps < 10) {
        controller.undo();
        ++steps;
    }
    EXPECT_EQ(steps, 3);
    EXPECT_FLOAT_EQ(float(intensity()), 5.0f);
}

TEST_F(EditActionsTest, ValueFieldClampsToTheSliderAndSkipsTheValueItShows)
{
    PanelSlider *slider = addSlider(2.5);
    // The slider's value field: no record of its own, bound to the slider.
    PanelTextField *field = makeField(QStringLiteral("9223372036854775807"), 2.5);
    // The field joins the panel's widget tree by hand, since it does not go through addControl().
    // As a Qt child it is deleted with the panel view.
    field->setParent(controller.panelView());
    controller.panel().bindings.append({QPointer<QObject>(field), QPointer<QObject>(slider)});
    // Runs after the pair is in `bindings`, because a pair added later would not be seen by this
    // call.
    controller.bindPanel();

    // "2.50" and the slider's 2.5 are the same number, so the commit only tidies the text to
    // "2.5". Values are compared, not strings.
    commit(field, QStringLiteral("2.50"));
    testenv::spin(5);
    EXPECT_EQ(field->text(), QStringLiteral("2.5"));
    EXPECT_FALSE(controller.undoManager()->canUndo());

    // 99 lies above the slider's maximum of 10. The clamped 10 goes to the slider, the effect and
    // the field's own text, so the three agree.
    commit(field, QStringLiteral("99"));
    EXPECT_EQ(field->text(), QStringLiteral("10"));
    EXPECT_FLOAT_EQ(slider->floatValue(), 10.0f);
    EXPECT_FLOAT_EQ(float(intensity()), 10.0f);
    ASSERT_TRUE(testenv::waitUntil([&] { return controller.undoManager()->canUndo(); }));
    controller.undo();
    EXPECT_FLOAT_EQ(float(intensity()), 2.5f);

    // The undo above brought the slider back to 2.5, which is the value the field falls back to
    // here.
    commit(field, QStringLiteral("abc"));
    EXPECT_EQ(field->text(), QStringLiteral("2.5")) << "text that is no number shows the slider's value";
}

// The field and its record keep the typed, unscaled number, while the effect gets it multiplied by
// the preview scaling for x and y. Other components pass through as they are.
TEST_F(EditActionsTest, VectorFieldScalesXAndYForThePreviewOnly)
{
    controller.playback().sizes().previewScaling = 0.5;
    PanelTextField *x =
        addField(QStringLiteral("0"), QStringLiteral("inputCenter"), 10.0);
    PanelTextField *z =
        addField(QStringLiteral("2"), QStringLiteral("inputCenter"), 30.0);

    commit(x, QStringLiteral("100"));
    // 100 typed at scaling 0.5 reaches the effect as 50. The y of 20 is not touched: only the
    // edited component is scaled, so repeated edits cannot shrink its neighbours.
    EXPECT_EQ(effect->valueForKey(QStringLiteral("inputCenter")).value<Vector>(), (Vector{50, 20, 30}));
    EXPECT_EQ(x->text(), QStringLiteral("100"));
    EXPECT_DOUBLE_EQ(controller.recordOf(x)->objectValue.toDouble(), 100.0);
    // Lets the x edit close its step before z is edited. The two undos below count on separate
    // steps.
    testenv::spin();

    commit(z, QStringLiteral("7"));
    EXPECT_EQ(effect->valueForKey(QStringLiteral("inputCenter")).value<Vector>(), (Vector{50, 20, 7}));

    testenv::spin();
    controller.undo();
    controller.undo();
    EXPECT_EQ(x->text(), QStringLiteral("10"));
    EXPECT_DOUBLE_EQ(controller.recordOf(x)->objectValue.toDouble(), 10.0);
    // The first undo restores z to 30. The second restores x to its recorded 10, which is scaled
    // again on its way to the effect: 10 * 0.5 = 5.
    EXPECT_EQ(effect->valueForKey(QStringLiteral("inputCenter")).value<Vector>(), (Vector{5, 20, 30}));

    commit(x, QStringLiteral("10.00"));
    testenv::spin();
    EXPECT_FALSE(controller.undoManager()->canUndo()) << "the stored value typed again records nothing";
}

// Places 7 into vectors of different sizes at scaling 2. Index 0 or 1 stores 14, index 2 or 3
// stores 7. An index past the end returns the vector unchanged, and a vector with no components or
// with five gives an invalid result.
TEST_F(EditActionsTest, VectorWithNewValueTable)
{
    controller.playback().sizes().previewScaling = 2;
    struct Case
    {
        Vector in;
        qsizetype index;
        // An invalid QVariant here means that no vector is expected back at all, which differs
        // from getting the input back unchanged.
        QVariant out;
    };
    const QList<Case> cases{
        {Vector{1}, 0, QVariant::fromValue(Vector{14})},
        {Vector{1, 2}, 1, QVariant::fromValue(Vector{1, 14})},
        {Vector{1, 2, 3}, 2, QVariant::fromValue(Vector{1, 2, 7})},
        {Vector{1, 2, 3, 4}, 3, QVariant::fromValue(Vector{1, 2, 3, 7})},
        {Vector{1, 2}, 3, QVariant::fromValue(Vector{1, 2})},
        {Vector{}, 0, QVariant()},
        {Vector{1, 2, 3, 4, 5}, 0, QVariant()},
    };
    for (const Case &c : cases) {
        const QVariant result = controller.vectorWithNewValue(7, c.index, c.in);
        EXPECT_EQ(result.isValid(), c.out.isValid()) << c.in.count() << " components, index " << c.index;
        // Only valid results are compared by value. An invalid QVariant would convert to a default
        // Vector and hide the difference between "no result" and "empty vector".
        if (result.isValid()) {
            EXPECT_EQ(result.value<Vector>(), c.out.value<Vector>()) << c.in.count() << " components";
        }
    }
}

// A colour well has no press and release of its own to mark a drag, so the mouse button decides:
// edits sent while it is held belong to one step, which closes after it is let go.
TEST_F(EditActionsTest, ColourDialogDragIsOneStep)
{
    auto *well = new PanelColorWell;
    well->setColor(Qt::black);
    controller.addControl(well, QStringLiteral("inputColor"), QColor(Qt::black));

    // The button goes down before the first colour is sent. Otherwise the turns of the event loop
    // between colours could close a step for each of them.
    controller.mouse.hold(Qt::LeftButton);
    for (const QColor &c : {QColor(Qt::red), QColor(Qt::green), QColor(0, 0, 255)}) {
        well->setColor(c);
        well->sendAction();
        testenv::spin(2);
    }
    // The effect stores a Color with components from 0 to 1, so QColor(0, 0, 255) arrives as (0,
    // 0, 1, 1).
    EXPECT_EQ(effect->valueForKey(QStringLiteral("inputColor")).value<Color>(), Color(0, 0, 1, 1));
    controller.mouse.hold(Qt::NoButton);
    // Closing depends on the event loop noticing the released button, so the test waits for it,
    // unlike a slider's release, which closes its step at once.
    ASSERT_TRUE(testenv::waitUntil([&] { return controller.undoManager()->canUndo(); }));

    controller.undo();
    EXPECT_EQ(well->color(), QColor(Qt::black));
    EXPECT_EQ(effect->valueForKey(QStringLiteral("inputColor")).value<Color>(), Color(0, 0, 0, 1));
    EXPECT_FALSE(controller.undoManager()->canUndo());
}

// One slider edit and one colour edit, told apart by two signs: the running count of renders and
// the pending flag. The count is never reset, so staying at 1 means no further render.
TEST_F(EditActionsTest, RefreshWhilePausedAndWhilePlaying)
{
    PanelSlider *slider = addSlider(1.0);
    auto *well = new PanelColorWell;
    controller.addControl(well, QStringLiteral("inputColor"), QColor(Qt::black));

    slider->setValue(2000);
    EXPECT_EQ(controller.renders(), 1) << "paused: the held frame is re-rendered";
    EXPECT_FALSE(controller.playback().isPending(PlaybackJob::UpdateCompositingRectWhilePlaying));

    controller.playing = true;
    slider->setValue(3000);
    EXPECT_EQ(controller.renders(), 1);
    EXPECT_TRUE(controller.playback().isPending(PlaybackJob::UpdateCompositingRectWhilePlaying))
        << "playing: the next frame shows it";

    // The slider edit above raised the flag. It is lowered by hand so that the check after the
    // colour edit can tell whether that edit raised it again.
    controller.playback().setPending(PlaybackJob::UpdateCompositingRectWhilePlaying, false);
    well->setColor(Qt::red);
    well->sendAction();
    EXPECT_EQ(controller.renders(), 1);
    EXPECT_FALSE(controller.playback().isPending(PlaybackJob::UpdateCompositingRectWhilePlaying))
        << "colour edits only change the effect";
    EXPECT_EQ(effect->valueForKey(QStringLiteral("inputColor")).value<Color>(), Color(1, 0, 0, 1));
}

// Speed changes the timing of the audio, so a new speed asks for a rebuilt player by notification.
// The mix can be applied to the running player, so it posts nothing and does not pause.
TEST_F(EditActionsTest, MusicSpeedChangeRebuildsThePlayerOnlyForANewSpeed)
{
    // Replaces the fixture's effect before the sliders are made, so that addSlider() writes its
    // starting values into the music effect.
    effect = controller.addEffect(QStringLiteral("MusicFilter"));
    effect->loaded = true;
    PanelSlider *speed = addSlider(1.0, QStringLiteral("inputSpeed"));
    PanelSlider *volume = addSlider(0.5, QStringLiteral("inputAudioMix"));
    int posts = 0;
    QObject observer;
    // Registered for this effect as the sender, so a post about another effect would not be
    // counted.
    NotificationCenter::defaultCenter().addObserver(&observer, QStringLiteral("updatePlayerWithComposition"),
                                                    effect.get(), [&](const Notification &) { ++posts; });

    controller.playing = true;
    volume->setValue(7000);
    EXPECT_EQ(posts, 0);
    EXPECT_EQ(controller.pauses, 0);
    EXPECT_EQ(effect->mixUpdates, 1) << "an active audio effect applies its mix";

    speed->setValue(5000);
    EXPECT_EQ(posts, 1);
    // Playback is stopped for the rebuild only if it was running: the paused edit below posts
    // again but leaves the pause count at 1.
    EXPECT_EQ(controller.pauses, 1);
    EXPECT_TRUE(
        controller.playback().playerCurrentTimeRecord().timeIgnoreContext);

    controller.playing = false;
    speed->setValue(6000);
    EXPECT_EQ(posts, 2) << "paused too";
    EXPECT_EQ(controller.pauses, 1);

    effect->loaded = false;
    speed->setValue(4000);
    EXPECT_EQ(posts, 2) << "no file: nothing to rebuild";
}

TEST_F(EditActionsTest, MasksPopUpByItemIndexAndItsUndo)
{
    effect = controller.addEffect(QStringLiteral("MaskFilter"));
    // Both masks carry the same name, so a lookup by title could not tell them apart. Item 0 is
    // "No mask", which makes item i stand for entry i - 1 of the masks array.
    const auto first = std::make_shared<MaskRecord>(), second = std::make_shared<MaskRecord>();
    first->pathName = second->pathName = QStringLiteral("Mask");
    controller.masksArray() = {first, second};
    auto *popUp = new PanelPopUpButton;
    for (const QString &title : {QStringLiteral("No mask"), QStringLiteral("Mask"), QStringLiteral("Mask")})
        popUp->addItemWithTitle(title);
    effect->masksPopUp = popUp;
    // A null mask reference is the recorded form of "No mask", matching item 0, which the pop-up
    // shows at first.
    controller.addControl(popUp, QStringLiteral("currentMask"), QVariant::fromValue(MaskRecordRef()));

    popUp->setCurrentIndex(2);
    // Changing the index from code does not emit activated(), which stands for a choice by the
    // user, so the test emits it itself.
    emit popUp->activated(2);
    testenv::spin();
    EXPECT_EQ(effect->mask, second) << "two masks of one name: the item's position decides";
    popUp->setCurrentIndex(0);
    emit popUp->activated(0);
    testenv::spin();
    EXPECT_FALSE(effect->mask);

    // The steps are none to second, then second to none. The first undo therefore selects item 2
    // and the next one item 0; two redos end at none again.
    controller.undo();
    EXPECT_EQ(popUp->currentIndex(), 2);
    EXPECT_EQ(effect->mask, second);
    controller.undo();
    EXPECT_EQ(popUp->currentIndex(), 0);
    EXPECT_FALSE(effect->mask);
    controller.redo();
    controller.redo();
    EXPECT_EQ(popUp->currentIndex(), 0);
    EXPECT_FALSE(effect->mask);
    EXPECT_FALSE(controller.recordOf(popUp)->objectValue.value<MaskRecordRef>());

    // A mask that has gone since: its undo selects "No mask".
    popUp->setCurrentIndex(1);
    emit popUp->activated(1);
    testenv::spin();
    popUp->setCurrentIndex(0);
    emit popUp->activated(0);
    testenv::spin();
    // The step to undo would restore `first`, which is still alive through the local pointer but
    // no longer in the array. Being alive is not enough: the mask must be found in the array to be
    // selected.
    controller.masksArray().clear();
    controller.undo();
    EXPECT_EQ(popUp->currentIndex(), 0);
    EXPECT_FALSE(effect->mask);
}

// The chosen item's index is stored as a number, and choosing it also gives the effect a new start
// time, here its current time, so that the animation begins at the moment of the choice.
TEST_F(EditActionsTest, PopUpOfALiveAnimationEffectUpdatesItsStartPoint)
{
    effect = controller.addEffect(QStringLiteral("StarShine"));
    auto *popUp = new PanelPopUpButton;
    for (const QString &title : {QStringLiteral("None"), QStringLiteral("Circle")})
        popUp->addItemWithTitle(title);
    controller.addControl(popUp, QStringLiteral("inputSelectedFilter"), 0.0);
    popUp->setCurrentIndex(1);
    emit popUp->activated(1);
    EXPECT_DOUBLE_EQ(effect->numberForKey(QStringLiteral("inputSelectedFilter")), 1.0);
    // Exactly one start time per choice, and already there without a turn of the event loop.
    ASSERT_EQ(effect->startPointTimes.size(), 1);
    EXPECT_EQ(effect->startPointTimes.first(), effect->now);
    EXPECT_EQ(controller.renders(), 1);
}

// Both views report through a delegate and carry a flag that says whether the report is to be
// recorded. Reports with the flag down change the effect only; one with the flag up also updates
// the record and makes the step.
TEST_F(EditActionsTest, ToneCurveAndPadRecordOnlyWhenTheirFlagIsRaised)
{
    effect = controller.addEffect(QStringLiteral("VignetteEffectFilter"));
    auto *curve = new ToneCurveView(QRect(0, 0, 200, 200));
    curve->setParent(controller.panelView());
    auto *pad = new MousePositionView(controller.panelView());
    const QList<QPointF> before = curve->percentPoints();
    // The curve's record is a list of two lists, the moves and then the points, so both are
    // converted to QVariantList first. The pad's record is a point followed by two times. Replay
    // relies on this order.
    QVariantList beforeMoves, beforePoints;
    for (bool m : curve->moves())
        beforeMoves.append(m);
    for (const QPointF &p : before)
        beforePoints.append(p);
    controller.panel().objects.append(
        {QPointer<QObject>(curve), std::make_shared<FilterControlRecord>(FilterControlRecord{
                                       QVariantList{QVariant(beforeMoves), QVariant(beforePoints)},
                                       QStringLiteral("inputPoints"), QPointer<Filter>(effect.get())})});
    controller.panel().objects.append(
        {QPointer<QObject>(pad),
         std::make_shared<FilterControlRecord>(FilterControlRecord{
             QVariantList{QPointF(0.5, 0.5), QVariant::fromValue(MediaTime::zero()), QVariant::fromValue(MediaTime::zero())},
             QStringLiteral("inputPositionPoint"), QPointer<Filter>(effect.get())})});

    // Comes after both records are in place: the delegates fetched below are the bindings made by
    // this call.
    controller.bindPanel();
    // Each reports to its binding, as to its delegate.
    auto *curveEdit = dynamic_cast<ToneCurveViewDelegate *>(curve->videoController());
    auto *padEdit = dynamic_cast<PositionPadDelegate *>(pad->videoController());
    ASSERT_TRUE(curveEdit && padEdit);

    // A drag: moves without the flag, then the release with it.
    QList<QPointF> moved = before;
    // Point 2 starts at (0.5, 0.5), so raising it to 0.8 changes a single input, "inputPoint2".
    moved[2] = QPointF(0.5, 0.8);
    curve->setPercentPoints(moved);
    // With the flag down the effect may move, but the record must keep the old points, or the undo
    // below would have nothing earlier to go back to.
    curve->setUpdateUndoForView(false);
    curveEdit->viewFilter(curve);
    curve->setUpdateUndoForView(true);
    curveEdit->viewFilter(curve);
    EXPECT_EQ(effect->valueForKey(QStringLiteral("inputPoint2")).value<Vector>(), Vector::withXY(0.5, 0.8));

    pad->setMousePoint(QPointF(0.2, 0.7));
    pad->setUpdateUndoForView(true);
    padEdit->positionFilter(pad);
    const QVariantList padValue = controller.recordOf(pad)->objectValue.toList();
    ASSERT_EQ(padValue.size(), 3);
    // The record began with two zero times. The edit fills them with the effect's current time and
    // its start.
    EXPECT_EQ(padValue.at(1).value<MediaTime>(), effect->now) << "a live-animation effect's own times";
    EXPECT_EQ(padValue.at(2).value<MediaTime>(), effect->start);
    testenv::spin();

    controller.undo(); // both edits ran in one turn: one step
    EXPECT_EQ(curve->percentPoints(), before);
    EXPECT_EQ(effect->valueForKey(QStringLiteral("inputPoint2")).value<Vector>(), Vector::withXY(0.5, 0.5));
    EXPECT_EQ(pad->mousePoint(), QPointF(0.5, 0.5));
    ASSERT_FALSE(effect->startPointTimes.isEmpty());
    // Undo passes on the zero time stored with the old point, not the effect's current time, so a
    // replay does not restart the animation at the moment of the undo.
    EXPECT_EQ(effect->startPointTimes.last(), MediaTime::zero()) << "the recorded time drives the replay";
    EXPECT_FALSE(controller.undoManager()->canUndo());
}

// An edit needs both a record and a live effect behind it. The first slider lacks the record, the
// second has its effect taken away; neither may render or change the intensity.
TEST_F(EditActionsTest, ControlWithoutRecordOrEffectChangesNothing)
{
    auto *stray = new PanelSlider;
    stray->setRange(0, 10);
    stray->setParent(controller.panelView());
    controller.bindPanel(); // it has no record: nothing binds it
    stray->setValue(5000);
    testenv::spin(5);
    EXPECT_FALSE(controller.undoManager()->canUndo());
    EXPECT_EQ(controller.renders(), 0);
    EXPECT_FLOAT_EQ(float(intensity()), 1.0f);

    PanelSlider *slider = addSlider(1.0);
    // Only the record's reference to the effect is cleared. The effect itself lives on in the
    // fixture, so its intensity can still be read to show that it kept its 1.0 while the slider
    // moved to 5.
    controller.recordOf(slider)->objectFilter = nullptr;
    slider->setValue(5000);
    EXPECT_EQ(controller.renders(), 0) << "no effect: no refresh";
    EXPECT_FLOAT_EQ(float(intensity()), 1.0f);
}

} // namespace

namespace {

// The generic panel of a built-in effect, edited as the user does: one drag, one undo step.
TEST(EditActionsWithBuiltPanel, ColourControlsSliderDragUndoesToThePreDragValue)
{
    EditController controller;
    QScrollArea column;
    // The scroll area needs a content widget, and the controller needs the scroll area, before a
    // panel can be created in it. The scroll area takes ownership of the widget.
    column.setWidget(new QWidget);
    controller.setScrollView(&column);
    FilterView *panel = controller.createViewForFilterName(QStringLiteral("CIColorControls"));
    ASSERT_TRUE(panel);
    const auto record = controller.panelRecordForView(panel);
    ASSERT_TRUE(record);
    // A plain pointer is enough because `record` stays in scope and keeps the filter alive to the
    // end of the test.
    Filter *effect = record->filters.first()->filterObject.get();

    PanelSlider *slider = nullptr;
    PanelTextField *fadeIn = nullptr;
    // Controls are found by the key in their record rather than by position, so the layout of the
    // panel can change. If a key occurs twice, the last control wins, and a control of another
    // class gives null.
    for (const auto &[control, controlRecord] : record->objects) {
        if (controlRecord->objectKey == QLatin1String("inputSaturation"))
            slider = qobject_cast<PanelSlider *>(control.data());
        if (controlRecord->objectKey == QLatin1String("filterTransitionTimeStart"))
            fadeIn = qobject_cast<PanelTextField *>(control.data());
    }
    ASSERT_TRUE(slider);
    ASSERT_TRUE(fadeIn);
    PanelTextField *field = nullptr;
    // The slider's value field has no record of its own. It can be reached only through the pairs
    // that bind a field to its slider.
    for (const auto &[boundField, boundSlider] : record->bindings) {
        if (boundSlider.data() == slider)
            field = qobject_cast<PanelTextField *>(boundField.data());
    }
    ASSERT_TRUE(field);
    const double before = effect->numberForKey(QStringLiteral("inputSaturation"));

    press(slider, {5200, 5600, 6000, 6400, 6800});
    slider->setSliderDown(false);
    ASSERT_TRUE(controller.undoManager()->canUndo());
    const double released = effect->numberForKey(QStringLiteral("inputSaturation"));
    EXPECT_NE(released, before);
    // The expected text comes from the field's own formatting, so the check does not depend on how
    // many decimals the panel shows.
    EXPECT_EQ(field->text(), field->stringForObjectValue(released)) << "the bound field follows the effect";

    controller.undo();
    EXPECT_FLOAT_EQ(float(effect->numberForKey(QStringLiteral("inputSaturation"))), float(before));
    EXPECT_FLOAT_EQ(slider->floatValue(), float(before));
    EXPECT_FALSE(controller.undoManager()->canUndo());

    // The fade row of the same panel: a fade-in above 50 is refused.
    fadeIn->setText(QStringLiteral("60"));
    emit fadeIn->returnPressed();
    // 60 is not clamped to 50: the old value 0 returns to the field and the stored pair stays as
    // it was. The 25 below is accepted and changes only the first entry of the pair.
    EXPECT_EQ(fadeIn->text(), QStringLiteral("0"));
    EXPECT_EQ(record->filters.first()->filterTransition, (QList<double>{0, 0}));
    fadeIn->setText(QStringLiteral("25"));
    emit fadeIn->returnPressed();
    EXPECT_EQ(record->filters.first()->filterTransition, (QList<double>{25, 0}));
}

// The tilt-shift band shows where the lines lie while a slider is dragged, and only then: a
// step replayed by undo or redo changes the lines without leaving the band over the video.
TEST(EditActionsWithBuiltPanel, TiltShiftBandShowsOnlyWhileASliderIsDragged)
{
    registerPointCentredBuilders(); // the band over the video
    // Both registrations must come before the panel is created, since the lookup by name and the
    // guide checked below depend on them.
    registerStylizeEffects();
    EditController controller;
    QScrollArea column;
    column.setWidget(new QWidget);
    controller.setScrollView(&column);
    FilterView *panel = controller.createViewForFilterName(QStringLiteral("TiltShiftFilter"));
    ASSERT_TRUE(panel);
    const auto record = controller.panelRecordForView(panel);
    ASSERT_TRUE(record);
    auto *tilt = dynamic_cast<TiltShiftFilter *>(record->filters.first()->filterObject.get());
    // Covers both conditions at once: the filter is of the expected class and it already has its
    // guide. The band pointer taken next is used without further checks.
    ASSERT_TRUE(tilt && tilt->tiltShiftGuide());
    const TiltShiftGuide *band = tilt->tiltShiftGuide();
    PanelSlider *slider = nullptr;
    for (const auto &[control, controlRecord] : record->objects) {
        if (controlRecord->objectKey == QLatin1String("inputTopRadius"))
            slider = qobject_cast<PanelSlider *>(control.data());
    }
    ASSERT_TRUE(slider);
    const double before = tilt->numberForKey(QStringLiteral("inputTopRadius"));
    EXPECT_FALSE(band->showView());

    press(slider, {3000, 2600, 2200});
    // press() returns with the slider still down, so the band can be examined in the middle of the
    // drag.
    EXPECT_TRUE(band->showView()) << "shown while the slider is held";
    slider->setSliderDown(false);
    ASSERT_TRUE(controller.undoManager()->canUndo());
    EXPECT_FALSE(band->showView()) << "gone at the release";
    const double released = tilt->numberForKey(QStringLiteral("inputTopRadius"));
    // Had the drag ended where it began, the undo and redo checks below would pass without
    // anything having moved.
    EXPECT_NE(released, before);

    controller.undo();
    EXPECT_FLOAT_EQ(float(tilt->numberForKey(QStringLiteral("inputTopRadius"))), float(before));
    EXPECT_FALSE(band->showView()) << "undo moves the lines but shows no band";
    // Redo is checked as well as undo because both write the radius through the same parameter a
    // drag does; the value must reach the lines without counting as a drag.
    controller.redo();
    EXPECT_FLOAT_EQ(float(tilt->numberForKey(QStringLiteral("inputTopRadius"))), float(released));
    EXPECT_FALSE(band->showView()) << "nor does redo";
}

} // namespace
