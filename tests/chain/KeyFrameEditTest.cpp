// An edit of an effect made while one of its keyframes is current at the playhead: at that
// keyframe's own time it goes into the keyframe; elsewhere (after it, or between two of them)
// it keys itself at the playhead, holding what the frame there shows with the edit, and the
// keyframes around keep theirs. The frame an export writes takes the edit as the preview
// shows it, a seek away and back keeps it, and one undo puts back the effect with the
// keyframes.

#include <gtest/gtest.h>

#include "ChainTestSupport.h"
#include "controls/MousePositionView.h"
#include "controls/ToneCurveView.h"
#include "model/ParameterSet.h"
#include "platform/image/Color.h"
#include "platform/image/Vector.h"
#include "support/TestEnvironment.h"

using namespace chaintest;

namespace {

using Frame = EffectFrameSteps::KeyFrameFrame;

// One kind of control on one effect: the user's edit to a value, what the effect (or its
// control, for what the effect reads from there) holds now, and what a frame's keyframe
// values give it. Values are compared as text.
struct EditedControl
{
    std::function<void(double)> edit;
    std::function<QString()> held;
    std::function<QString(const EffectFrameValues &)> framed;
};

QString number(double value)
{
    return QString::number(value, 'g', 5);
}

QString colour(const Color &c)
{
    return QStringLiteral("%1 %2 %3").arg(number(c.r), number(c.g), number(c.b));
}

// One effect with its panel in a chain of its own, keyframed at 1 s and 3 s.
struct KeyFrameEdit : public ::testing::Test
{
    FilterEntryRef entry;
    std::shared_ptr<FilterPanelRecord> panel;

    Filter *effect() const { return entry->filterObject.get(); }
    MediaTime at(double seconds) const { return MediaTime::makeWithSeconds(seconds, 600); }
    // What an export's frame at `seconds` gives the control's value.
    std::string exported(EditorFake &c, const EditedControl &control, double seconds)
    {
        return control.framed(c.editor.keyFrameValuesForFilter(effect(), at(seconds), Frame::Export)).toStdString();
    }
    // An edit of the number input `key`: what the effect holds and what a frame gives it.
    EditedControl numberEdit(const char *key, std::function<void(double)> edit)
    {
        return {std::move(edit), [this, key] { return number(effect()->numberForKey(key)); },
                [key](const EffectFrameValues &f) { return number(f.inputs.value(key).toDouble()); }};
    }
    // A colour effect with a slider for each of `values` (input key, value shown), bound.
    QList<FakeSlider *> effectWithSliders(EditorFake &c, const QList<std::pair<const char *, double>> &values)
    {
        entry = c.addEffect(QStringLiteral("HueFilter"));
        panel = c.addPanel({entry});
        QList<FakeSlider *> sliders;
        for (const auto &[key, value] : values) {
            sliders << c.addControl(panel, new FakeSlider(0, 100), key, entry, value);
            sliders.last()->setFloatValue(float(value));
        }
        c.editor.bindPanelControls(panel);
        return sliders;
    }
    FakeSlider *effectWithSlider(EditorFake &c, double value)
    {
        return effectWithSliders(c, {{"inputIntensity", value}}).first();
    }
    // A user's move of `slider` to `value`.
    void slide(EditorFake &c, FakeSlider *slider, double value)
    {
        slider->setFloatValue(float(value));
        c.edit(panel, slider);
        testenv::spin();
    }
    // An input in a frame at `seconds`.
    double input(EditorFake &c, const char *key, double seconds, Frame frame)
    {
        return c.editor.keyFrameValuesForFilter(effect(), at(seconds), frame).inputs.value(key).toDouble();
    }
    double intensity(EditorFake &c, double seconds, Frame frame) { return input(c, "inputIntensity", seconds, frame); }
    // The times of the effect's keyframes, in milliseconds.
    std::vector<int> times(EditorFake &c) const
    {
        std::vector<int> ms;
        for (const KeyFrameRef &record : c.chain.keyFramesOf(effect()))
            ms.push_back(int(std::lround(record->filterKeyFrameTime.seconds() * 1000)));
        return ms;
    }
    // The playhead at `seconds`, its frame shown: the panels follow the keyframes there.
    void playheadAt(EditorFake &c, double seconds)
    {
        c.now = seconds;
        c.editor.showKeyFrameValuesAtPlayhead();
        testenv::spin();
    }
    // Keyframes blending from 1 s, taken of the chain's entry `index` as it stands, to 3 s,
    // where `atThree` makes the user's edits (which key themselves there); the playhead then
    // at 2 s.
    void blendingFromOneToThreeSeconds(EditorFake &c, qsizetype index, const std::function<void()> &atThree)
    {
        c.now = 1.0;
        c.editor.copyFilterAtIndex(index, false, true);
        playheadAt(c, 3.0);
        atThree();
        testenv::spin();
        EXPECT_EQ(times(c), (std::vector<int>{1000, 3000}));
        for (const KeyFrameRef &record : c.chain.filterKeyFrames())
            record->filterKeyFrameInterpolated = true;
        playheadAt(c, 2.0);
    }
    // Keyframes of the effect at 1 s and 3 s as it stands, the playhead then at 3.5 s.
    void keyFramesAtOneAndThreeSeconds(EditorFake &c)
    {
        for (double seconds : {1.0, 3.0}) {
            c.now = seconds;
            c.editor.copyFilterAtIndex(c.chain.entries().indexOf(entry), false, true);
            testenv::spin();
        }
        playheadAt(c, 3.5);
    }
};

// One kind of edit: the effect it is made on, the control's value before and after it, and
// the control made on the test's panel.
struct EditKind
{
    const char *name;
    const char *effectName;
    double before, after;
    std::function<EditedControl(EditorFake &, KeyFrameEdit &)> make;
};

const std::vector<EditKind> &editKinds()
{
    static const std::vector<EditKind> kinds{
        {"slider", "HueFilter", 0.5, 0.8,
         [](EditorFake &c, KeyFrameEdit &t) {
             auto *slider = c.addControl(t.panel, new FakeSlider(0, 1), "inputIntensity", t.entry, 0.5);
             slider->setFloatValue(0.5f);
             return t.numberEdit("inputIntensity", [&c, &t, slider](double v) {
                 slider->setFloatValue(float(v));
                 c.edit(t.panel, slider);
             });
         }},
        {"value field", "HueFilter", 0.5, 0.25,
         [](EditorFake &c, KeyFrameEdit &t) {
             auto *slider = c.addControl(t.panel, new FakeSlider(0, 1), "inputIntensity", t.entry, 0.5);
             slider->setFloatValue(0.5f);
             auto *field = new FakeTextField(QString());
             field->setParent(slider->parentWidget());
             t.panel->bindings.append({field, slider});
             return t.numberEdit("inputIntensity", [&c, &t, field](double v) {
                 field->text = number(v);
                 c.edit(t.panel, field);
             });
         }},
        {"colour well", "HueFilter", 0.2, 0.9,
         [](EditorFake &c, KeyFrameEdit &t) {
             auto *well = c.addControl(t.panel, new FakeColorWell, "inputColor", t.entry, QColor::fromRgbF(0.2f, 0, 0));
             well->setColor(QColor::fromRgbF(0.2f, 0, 0));
             t.effect()->setValue("inputColor", QVariant::fromValue(Color(0.2, 0, 0, 1)));
             return EditedControl{[&c, &t, well](double v) {
                                      well->setColor(QColor::fromRgbF(float(v), 0, 0));
                                      c.edit(t.panel, well);
                                      testenv::spin(); // the well's step waits for the end of the turn
                                  },
                                  [&t] { return colour(t.effect()->valueForKey("inputColor").value<Color>()); },
                                  [](const EffectFrameValues &f) { return colour(f.inputs.value("inputColor").value<Color>()); }};
         }},
        {"pop-up", "HueFilter", 0, 2,
         [](EditorFake &c, KeyFrameEdit &t) {
             auto *popUp = c.addControl(t.panel, new FakePopUp({"A", "B", "C"}), "inputMode", t.entry, 0.0);
             return t.numberEdit("inputMode", [&c, &t, popUp](double v) {
                 popUp->selected = int(v);
                 c.edit(t.panel, popUp);
             });
         }},
        {"tone curve", "HueFilter", 0.5, 0.9,
         [](EditorFake &c, KeyFrameEdit &t) {
             auto *curve = c.addControl(t.panel, new ToneCurveView, "inputPoints", t.entry);
             c.editor.bindPanelControls(t.panel);
             c.recordOf(t.panel, curve)->objectValue = curve->flagsAndPoints();
             return EditedControl{[&c, &t, curve](double v) {
                                      QList<QPointF> points = curve->percentPoints();
                                      points[2].setY(v);
                                      curve->setPercentPoints(points);
                                      curve->setUpdateUndoForView(true); // as its release leaves it
                                      c.edit(t.panel, curve);
                                  },
                                  [&t] { return number(t.effect()->valueForKey("inputPoint2").value<Vector>().y()); },
                                  [](const EffectFrameValues &f) { return number(f.inputs.value("inputPoint2").value<Vector>().y()); }};
         }},
        {"position pad", "HueFilter", 0.5, 0.75,
         [](EditorFake &c, KeyFrameEdit &t) {
             auto *pad = c.addControl(t.panel, new MousePositionView, "inputPositionPoint", t.entry);
             pad->setMousePoint(QPointF(0.5, 0.5));
             c.editor.bindPanelControls(t.panel);
             c.recordOf(t.panel, pad)->objectValue =
                 QVariantList{QPointF(0.5, 0.5), QVariant::fromValue(MediaTime::zero()), QVariant::fromValue(MediaTime::zero())};
             return EditedControl{[&c, &t, pad](double v) {
                                      pad->setMousePoint(QPointF(v, 0.5));
                                      pad->setUpdateUndoForView(true); // as its release leaves it
                                      c.edit(t.panel, pad);
                                  },
                                  [pad] { return number(pad->mousePoint().x()); },
                                  [](const EffectFrameValues &f) { return number(f.padPoint.value_or(QPointF()).x()); }};
         }},
        {"vector field", "HueFilter", 30, 45,
         [](EditorFake &c, KeyFrameEdit &t) {
             // The third component: the first two are scaled to the preview on the way in.
             auto *field = c.addControl(t.panel, new FakeTextField("2"), "inputCenter", t.entry, 30.0);
             return EditedControl{[&c, &t, field](double v) {
                                      field->text = number(v);
                                      c.edit(t.panel, field);
                                  },
                                  [&t] { return number(t.effect()->valueForKey("inputCenter").value<Vector>().values().at(2)); },
                                  [](const EffectFrameValues &f) {
                                      const Vector v = f.inputs.value("inputCenter").value<Vector>();
                                      return v.count() > 2 ? number(v.values().at(2)) : QString();
                                  }};
         }},
        {"fade field", "HueFilter", 0, 20,
         [](EditorFake &c, KeyFrameEdit &t) {
             auto *field = c.addControl(t.panel, new FakeTextField(QString()), "filterTransitionTimeStart", t.entry, 0.0);
             return EditedControl{[&c, &t, field](double v) {
                                      field->text = number(v);
                                      c.edit(t.panel, field);
                                  },
                                  [&t] { return number(t.entry->filterTransition.value(0)); },
                                  [](const EffectFrameValues &f) { return number(f.fades.value_or(QList<double>{0, 0}).value(0)); }};
         }},
        {"title text", "TextFilter", 1, 2,
         [](EditorFake &c, KeyFrameEdit &t) {
             auto *field = new FakeTextField(QString());
             field->setParent(c.panelViews.value(t.panel.get()));
             field->text = QStringLiteral("title 1");
             c.effect(t.entry)->text = field;
             return EditedControl{[&c, &t, field](double v) {
                                      const QString previous = field->text;
                                      field->text = QStringLiteral("title %1").arg(v);
                                      c.editor.textFieldCommitted(t.effect(), previous);
                                  },
                                  [field] { return field->text; },
                                  [](const EffectFrameValues &f) { return f.text.value_or(QString()); }};
         }},
    };
    return kinds;
}

// The kind's effect with its control, on a panel of its own in the chain of `c`.
EditedControl made(EditorFake &c, KeyFrameEdit &t, const EditKind &k)
{
    t.entry = c.addEffect(QString::fromLatin1(k.effectName));
    t.panel = c.addPanel({t.entry});
    return k.make(c, t);
}

TEST_F(KeyFrameEdit, EveryKindOfEditKeysItselfAtThePlayheadOrGoesIntoTheKeyframeThereInOneUndoStep)
{
    for (const EditKind &k : editKinds()) {
        SCOPED_TRACE(k.name);
        EditorFake c;
        const EditedControl control = made(c, *this, k);
        c.editor.bindPanelControls(panel);
        keyFramesAtOneAndThreeSeconds(c);
        auto held = [&control] { return control.held().toStdString(); };
        auto step = [&c](bool undo) {
            undo ? c.undoManager()->undo() : c.undoManager()->redo();
            testenv::spin();
        };
        const std::string before = held();
        ASSERT_EQ(exported(c, control, 3.5), before);

        // After the 3 s keyframe: a keyframe at the playhead takes the edit.
        control.edit(k.after);
        testenv::spin();
        const std::string after = held();
        ASSERT_NE(after, before);
        EXPECT_EQ(times(c), (std::vector<int>{1000, 3000, 3500}));
        EXPECT_EQ(exported(c, control, 3.5), after) << "the export takes the edit the preview shows";
        EXPECT_EQ(exported(c, control, 3.0), before) << "the keyframe before keeps its own";
        playheadAt(c, 1.5);
        EXPECT_EQ(held(), before);
        playheadAt(c, 3.5);
        EXPECT_EQ(held(), after) << "a seek away and back keeps the edit";

        step(true);
        EXPECT_EQ(held(), before);
        EXPECT_EQ(times(c), (std::vector<int>{1000, 3000})) << "one undo takes the keyframe out with the edit";
        EXPECT_EQ(exported(c, control, 3.5), before);
        step(false);
        EXPECT_EQ(held(), after);
        EXPECT_EQ(times(c), (std::vector<int>{1000, 3000, 3500}));
        EXPECT_EQ(exported(c, control, 3.5), after);

        // At the 3 s keyframe's own time: that keyframe takes the edit.
        playheadAt(c, 3.0);
        ASSERT_EQ(held(), before);
        control.edit(k.after);
        testenv::spin();
        EXPECT_EQ(times(c), (std::vector<int>{1000, 3000, 3500}));
        EXPECT_EQ(exported(c, control, 3.0), after);
        EXPECT_EQ(exported(c, control, 1.5), before);
        step(true);
        EXPECT_EQ(held(), before);
        EXPECT_EQ(exported(c, control, 3.0), before) << "one undo puts the keyframe back with the effect";
    }
}

// Where the playhead stands decides what the edit changes: the effect alone before the first
// keyframe (its own values show there, in the preview as in an export), the current keyframe
// at its own time (to within half a frame), else a keyframe of its own at the playhead.
TEST_F(KeyFrameEdit, ThePlayheadsPlaceDecidesWhichKeyframeTakesTheEdit)
{
    constexpr double frame = 1.0 / 30;
    const struct
    {
        const char *name;
        double playhead;
        std::vector<int> times; // the keyframes after the edit, in milliseconds
        int edited;             // the one holding the edit; -1: none
    } cases[] = {
        {"before the first", 0.5, {1000, 3000}, -1},
        {"at a keyframe", 3.0, {1000, 3000}, 3000},
        {"within half a frame of it", 3.0 + 0.4 * frame, {1000, 3000}, 3000},
        {"a frame after it", 3.0 + frame, {1000, 3000, 3033}, 3033},
        {"between two", 2.0, {1000, 2000, 3000}, 2000},
        {"after the last", 3.5, {1000, 3000, 3500}, 3500},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        EditorFake c;
        FakeSlider *slider = effectWithSlider(c, 0.5);
        keyFramesAtOneAndThreeSeconds(c);
        playheadAt(c, k.playhead);
        slide(c, slider, 0.1);
        EXPECT_EQ(times(c), k.times);
        for (const KeyFrameRef &record : c.chain.keyFramesOf(effect())) {
            const double seconds = record->filterKeyFrameTime.seconds();
            EXPECT_NEAR(intensity(c, seconds, Frame::Export), std::lround(seconds * 1000) == k.edited ? 0.1 : 0.5, 1e-6)
                << seconds;
        }
        EXPECT_NEAR(effect()->numberForKey("inputIntensity"), 0.1, 1e-6);
        if (k.edited < 0) {
            EXPECT_TRUE(c.editor.keyFrameValuesForFilter(effect(), at(k.playhead), Frame::Export).isEmpty())
                << "the export takes the effect's own values, as the preview does";
            EXPECT_TRUE(c.editor.keyFrameValuesForFilter(effect(), at(k.playhead), Frame::Preview).isEmpty());
        }
    }
}

// Between two blended keyframes the edit keys the blend at the playhead with the edit: the
// frames there show the edit, the other values blend on as they did, and the keyframes around
// keep theirs. After an undo and a redo the new keyframe's values are on the effect again, so
// a further edit there keeps them.
TEST_F(KeyFrameEdit, BetweenBlendedKeyframesTheEditKeysTheBlendAtThePlayhead)
{
    constexpr double frame = 1.0 / 30;
    EditorFake c;
    const QList<FakeSlider *> sliders = effectWithSliders(c, {{"inputIntensity", 0.2}, {"inputAngle", 10}});
    FakeSlider *intensitySlider = sliders.at(0), *angleSlider = sliders.at(1);
    auto angle = [&](double seconds, Frame f) { return input(c, "inputAngle", seconds, f); };
    blendingFromOneToThreeSeconds(c, 0, [&] {
        slide(c, intensitySlider, 0.6);
        slide(c, angleSlider, 30);
    });
    EXPECT_NEAR(intensitySlider->floatValue(), 0.4, 1e-6);
    const double angleBefore[] = {angle(2.0 - frame, Frame::Export), angle(2.0, Frame::Export),
                                   angle(2.0 + frame, Frame::Export)};

    slide(c, intensitySlider, 0.0);
    EXPECT_EQ(times(c), (std::vector<int>{1000, 2000, 3000}));
    EXPECT_NEAR(intensity(c, 1.0, Frame::Export), 0.2, 1e-6);
    EXPECT_NEAR(angle(1.0, Frame::Export), 10, 1e-4);
    EXPECT_NEAR(intensity(c, 3.0, Frame::Export), 0.6, 1e-6);
    EXPECT_NEAR(angle(3.0, Frame::Export), 30, 1e-4) << "the keyframes around keep their values";
    EXPECT_NEAR(intensity(c, 2.0, Frame::Export), 0.0, 1e-6);
    EXPECT_NEAR(angleSlider->floatValue(), 20, 1e-4) << "the panel shows the blend kept";
    for (int i = 0; i < 3; ++i) {
        const double seconds = 2.0 + (i - 1) * frame;
        SCOPED_TRACE(seconds);
        EXPECT_NEAR(angle(seconds, Frame::Export), angleBefore[i], 1e-4) << "the other value blends as before";
        EXPECT_NEAR(angle(seconds, Frame::Preview), angle(seconds, Frame::Export), 1e-4);
        EXPECT_NEAR(intensity(c, seconds, Frame::Preview), intensity(c, seconds, Frame::Export), 1e-6);
    }
    EXPECT_NEAR(intensity(c, 2.0 - frame, Frame::Export), 0.2 * frame, 1e-6) << "from 0.2 at 1 s to the edit";
    EXPECT_NEAR(intensity(c, 2.0 + frame, Frame::Export), 0.6 * frame, 1e-6) << "from the edit to 0.6 at 3 s";

    c.undoManager()->undo();
    playheadAt(c, 2.0);
    EXPECT_EQ(times(c), (std::vector<int>{1000, 3000}));
    EXPECT_NEAR(intensity(c, 2.0, Frame::Export), 0.4, 1e-6);
    c.undoManager()->redo();
    playheadAt(c, 2.0);
    EXPECT_EQ(times(c), (std::vector<int>{1000, 2000, 3000}));
    slide(c, intensitySlider, 0.1);
    EXPECT_EQ(times(c), (std::vector<int>{1000, 2000, 3000}));
    EXPECT_NEAR(intensity(c, 2.0, Frame::Export), 0.1, 1e-6);
    EXPECT_NEAR(angle(2.0, Frame::Export), 20, 1e-4) << "the redone keyframe's blended value stays";
}

// Between two blended keyframes an edit of one value keys every other value of the effect as
// the frame at the playhead showed it (each kind in the form its control stores), and the
// keyframes around keep theirs; an edit of the kind's own value there keys that edit rather
// than the blend.
TEST_F(KeyFrameEdit, AnEditBetweenBlendedKeyframesKeysEveryOtherValueAsTheFrameShowedIt)
{
    for (const EditKind &k : editKinds()) {
        SCOPED_TRACE(k.name);
        EditorFake c;
        const EditedControl control = made(c, *this, k);
        auto *edited = c.addControl(panel, new FakeSlider(0, 1), "inputAcceleration", entry, 0.2);
        edited->setFloatValue(0.2f);
        c.editor.bindPanelControls(panel);
        blendingFromOneToThreeSeconds(c, 0, [&] { control.edit(k.after); });
        QList<QVariantMap> outer;
        for (const KeyFrameRef &record : c.chain.filterKeyFrames())
            outer << record->filterKeyFrameData;
        const std::string shown = exported(c, control, 2.0);

        slide(c, edited, 0.6);
        ASSERT_EQ(times(c), (std::vector<int>{1000, 2000, 3000}));
        EXPECT_NEAR(input(c, "inputAcceleration", 2.0, Frame::Export), 0.6, 1e-6);
        EXPECT_EQ(exported(c, control, 2.0), shown);
        const QList<KeyFrameRef> records = c.chain.filterKeyFrames();
        EXPECT_EQ(records.first()->filterKeyFrameData, outer.first());
        EXPECT_EQ(records.last()->filterKeyFrameData, outer.last());

        // Half way between the new keyframe and the 3 s one, the kind's value set back to
        // what it was at 1 s: the frame there shows that, not the blend.
        playheadAt(c, 2.5);
        control.edit(k.before);
        testenv::spin();
        const std::string first = exported(c, control, 1.0);
        EXPECT_EQ(exported(c, control, 2.5), first) << "the edit, not the blend";
        EXPECT_EQ(control.held().toStdString(), first);
        EXPECT_NEAR(input(c, "inputAcceleration", 2.5, Frame::Export), 0.4, 1e-6) << "from 0.6 at 2 s to 0.2 at 3 s";
    }
}

// Keyed between two blended keyframes, a frame turns the angles the way their blend did on
// both sides of the new keyframe, whichever way new keyframes are set to turn them.
TEST_F(KeyFrameEdit, AnEditBetweenBlendedKeyframesKeepsTheWayTheirAnglesTurn)
{
    constexpr double frame = 1.0 / 30;
    EditorFake c;
    FakeSlider *intensitySlider = effectWithSlider(c, 0.2);
    auto *angleSlider = c.addControl(panel, new FakeSlider(0, 360, FilterSliderControl::Circular), "inputAngle", entry, 10.0);
    angleSlider->setFloatValue(10);
    c.editor.bindPanelControls(panel);
    auto angle = [&](double seconds) { return input(c, "inputAngle", seconds, Frame::Export); };
    // From 10° at 1 s down through 0 to 350° at 3 s; new keyframes then set to turn upwards.
    c.chain.setAngleInterpolationDirection(1);
    blendingFromOneToThreeSeconds(c, 0, [&] { slide(c, angleSlider, 350); });
    c.chain.setAngleInterpolationDirection(0);
    const double before[] = {angle(1.5), angle(2.0 - frame), angle(2.0), angle(2.0 + frame), angle(2.5)};
    ASSERT_NEAR(before[0], 5, 1e-4);

    slide(c, intensitySlider, 0.9);
    ASSERT_EQ(times(c), (std::vector<int>{1000, 2000, 3000}));
    const double after[] = {angle(1.5), angle(2.0 - frame), angle(2.0), angle(2.0 + frame), angle(2.5)};
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(after[i], before[i], 1e-3) << i;
}

// A companion pair keyed together, both with an input of one name: an edit of the companion's
// between two blended keyframes keys the companion's edit and the main effect's blend.
TEST_F(KeyFrameEdit, AnEditOfOneOfAPairBetweenBlendedKeyframesKeysTheOthersBlend)
{
    namespace ps = ParameterSet;
    EditorFake c;
    const FilterEntryRef companion = c.addEffect(QStringLiteral("HighlightShadowRed"));
    entry = c.addEffect(QStringLiteral("ToneCurveFilter"));
    panel = c.addPanel({companion, entry});
    auto *companionSlider = c.addControl(panel, new FakeSlider(0, 1), "inputIntensity", companion, 0.3);
    auto *mainSlider = c.addControl(panel, new FakeSlider(0, 1), "inputIntensity", entry, 0.6);
    companionSlider->setFloatValue(0.3f);
    mainSlider->setFloatValue(0.6f);
    c.editor.bindPanelControls(panel);
    blendingFromOneToThreeSeconds(c, 1, [&] { slide(c, mainSlider, 0.8); });

    slide(c, companionSlider, 0.9);
    ASSERT_EQ(times(c), (std::vector<int>{1000, 2000, 3000}));
    // The new keyframe's intensities, by the pair's index in its set.
    std::map<qint64, double> intensities;
    for (const QVariant &item : c.chain.filterKeyFrames().at(1)->filterKeyFrameData.value(ps::presetValues).toList()) {
        const QVariantMap value = item.toMap();
        intensities[value.value(ps::presetFilterIndex).toLongLong()] =
            value.value(ps::presetFilterValue).toMap().value("inputIntensity").toDouble();
    }
    EXPECT_NEAR(intensities[0], 0.9, 1e-6) << "the companion's edit";
    EXPECT_NEAR(intensities[1], 0.7, 1e-6) << "the main effect's blend at 2 s";
}

// An edit undone where another keyframe of the effect is current changes no keyframe the
// preview does not show: edited twice at 3.5 s (the first edit keys itself there, the second
// goes into that keyframe), the second undone at 1.5 s, the 3.5 s keyframe goes back to the
// first edit, and the 1 s one, current there, is what the preview's next frame shows rather
// than the value undo put into the effect.
TEST_F(KeyFrameEdit, AnEditUndoneWhereAnotherKeyframeIsCurrentLeavesThatOneShowing)
{
    EditorFake c;
    FakeSlider *slider = effectWithSlider(c, 0.5);
    keyFramesAtOneAndThreeSeconds(c);
    for (double value : {0.7, 0.9})
        slide(c, slider, value);
    EXPECT_EQ(times(c), (std::vector<int>{1000, 3000, 3500}));
    EXPECT_NEAR(intensity(c, 3.5, Frame::Export), 0.9, 1e-6);
    playheadAt(c, 1.5);
    c.undoManager()->undo();
    testenv::spin();
    EXPECT_NEAR(intensity(c, 3.5, Frame::Export), 0.7, 1e-6);
    EXPECT_NEAR(intensity(c, 1.5, Frame::Preview), 0.5, 1e-6);
    c.editor.showKeyFrameValuesAtPlayhead();
    EXPECT_NEAR(effect()->numberForKey("inputIntensity"), 0.5, 1e-6);
}

} // namespace
