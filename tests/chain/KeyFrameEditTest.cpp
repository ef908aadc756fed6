// An edit of an effect made while one of its keyframes is current at the playhead goes into
// that keyframe: the frame an export writes there takes the edited value as the preview shows
// it, a seek away and back keeps it, and one undo puts back both the effect and the keyframe.

#include <gtest/gtest.h>

#include "ChainTestSupport.h"
#include "controls/MousePositionView.h"
#include "controls/ToneCurveView.h"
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
    // A colour effect with one slider showing `value`, bound.
    FakeSlider *effectWithSlider(EditorFake &c, double value)
    {
        entry = c.addEffect(QStringLiteral("HueFilter"));
        panel = c.addPanel({entry});
        auto *slider = c.addControl(panel, new FakeSlider(0, 1), "inputIntensity", entry, value);
        slider->setFloatValue(float(value));
        c.editor.bindPanelControls(panel);
        return slider;
    }
    // The slider's input in a frame at `seconds`.
    double intensity(EditorFake &c, double seconds, Frame frame)
    {
        return c.editor.keyFrameValuesForFilter(effect(), at(seconds), frame).inputs.value("inputIntensity").toDouble();
    }
    // The playhead at `seconds`, its frame shown: the panels follow the keyframes there.
    void playheadAt(EditorFake &c, double seconds)
    {
        c.now = seconds;
        c.editor.showKeyFrameValuesAtPlayhead();
        testenv::spin();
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

TEST_F(KeyFrameEdit, EveryKindOfEditGoesIntoTheCurrentKeyframeAndOneUndoPutsBothBack)
{
    const struct Case
    {
        const char *name;
        const char *effectName;
        double before, after;
        std::function<EditedControl(EditorFake &, KeyFrameEdit &)> make;
    } cases[] = {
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
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        EditorFake c;
        entry = c.addEffect(QString::fromLatin1(k.effectName));
        panel = c.addPanel({entry});
        const EditedControl control = k.make(c, *this);
        c.editor.bindPanelControls(panel);
        keyFramesAtOneAndThreeSeconds(c);
        auto held = [&control] { return control.held().toStdString(); };
        const std::string before = held();
        ASSERT_EQ(exported(c, control, 3.5), before);

        control.edit(k.after);
        testenv::spin();
        const std::string after = held();
        ASSERT_NE(after, before);
        EXPECT_EQ(exported(c, control, 3.5), after) << "the export takes the edit the preview shows";
        EXPECT_EQ(exported(c, control, 3.0), after);
        EXPECT_EQ(exported(c, control, 1.5), before) << "the earlier keyframe keeps its own";

        playheadAt(c, 1.5);
        EXPECT_EQ(held(), before);
        playheadAt(c, 3.5);
        EXPECT_EQ(held(), after) << "a seek away and back keeps the edit";

        c.undoManager()->undo();
        testenv::spin();
        EXPECT_EQ(held(), before);
        EXPECT_EQ(exported(c, control, 3.5), before) << "one undo puts the keyframe back with the effect";
        c.undoManager()->redo();
        testenv::spin();
        EXPECT_EQ(held(), after);
        EXPECT_EQ(exported(c, control, 3.5), after);
    }
}

// Between two blended keyframes the edit goes into the one current there, the blend's start:
// the frames there blend from the edited value, and the keyframe's own time shows it whole.
TEST_F(KeyFrameEdit, BetweenBlendedKeyframesTheEditGoesIntoTheBlendsStart)
{
    EditorFake c;
    FakeSlider *slider = effectWithSlider(c, 0.2);
    c.now = 1.0;
    c.editor.copyFilterAtIndex(0, false, true);
    c.recordOf(panel, slider)->objectValue = 0.6;
    c.now = 3.0;
    c.editor.copyFilterAtIndex(0, false, true);
    for (const KeyFrameRef &record : c.chain.filterKeyFrames())
        record->filterKeyFrameInterpolated = true;
    playheadAt(c, 2.0);
    EXPECT_NEAR(intensity(c, 2.0, Frame::Export), 0.4, 1e-6);

    slider->setFloatValue(0.0f);
    c.edit(panel, slider);
    EXPECT_NEAR(intensity(c, 2.0, Frame::Preview), 0.3, 1e-6);
    EXPECT_NEAR(intensity(c, 2.0, Frame::Export), 0.3, 1e-6);
    EXPECT_NEAR(intensity(c, 1.0, Frame::Export), 0.0, 1e-6);
    EXPECT_NEAR(intensity(c, 3.0, Frame::Export), 0.6, 1e-6) << "the blend's end is left alone";
}

// An edit made before the effect's first keyframe, or undone and redone where another of its
// keyframes is current, changes no keyframe the preview does not show.
TEST_F(KeyFrameEdit, EditsWhereNoKeyframeIsCurrentAndUndoElsewhereLeaveTheKeyframesAsTheyShow)
{
    EditorFake c;
    FakeSlider *slider = effectWithSlider(c, 0.5);
    keyFramesAtOneAndThreeSeconds(c);
    const QList<QVariantMap> stored = [&] {
        QList<QVariantMap> sets;
        for (const KeyFrameRef &record : c.chain.filterKeyFrames())
            sets << record->filterKeyFrameData;
        return sets;
    }();

    playheadAt(c, 0.5);
    slider->setFloatValue(0.1f);
    c.edit(panel, slider);
    testenv::spin();
    for (qsizetype i = 0; i < stored.size(); ++i)
        EXPECT_EQ(c.chain.filterKeyFrames().at(i)->filterKeyFrameData, stored.at(i));

    // Edited at 3.5 s twice, the second edit undone at 1.5 s: the keyframe at 3 s goes back
    // to the first edit, and the one at 1 s, current there, is what the preview's next frame
    // shows rather than the value undo put into the effect.
    playheadAt(c, 3.5);
    for (float value : {0.7f, 0.9f}) {
        slider->setFloatValue(value);
        c.edit(panel, slider);
        testenv::spin();
    }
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
