/*
 * Exercises keyframes of a filter chain: how they are captured, stored, undone, applied at the
 * playhead and blended. A capture takes the values in the panel's control records and the time in
 * `c.now`, so both must be set before `copyFilterAtIndex` runs; its result lands in
 * `c.chain.filterKeyFrames()`. From there values leave by two routes.
 * `showKeyFrameValuesAtPlayhead` writes the current record into the live effect and its slider,
 * while `keyFrameValuesForFilter` and `interpolateFilterParametersFromDictionary` only fill an
 * `EffectFrameValues` and leave effect, controls and records as they were. The
 * `filterKeyFrameUpdated` flag links the routes, since it marks the record that the effect has
 * already taken.
 */
#include <gtest/gtest.h>

#include "ChainTestSupport.h"
#include "controls/MousePositionView.h"
#include "controls/ToneCurveView.h"
#include "model/ParameterSet.h"
#include "platform/image/Color.h"
#include "platform/image/Vector.h"
#include "support/TestEnvironment.h"

using namespace chaintest;
namespace ps = ParameterSet;

namespace {

// One effect with one slider, captured at chosen player times.
class KeyFrames : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The order is fixed by the arguments: the panel needs the entry, and the control needs
        // both.
        entry = c.addEffect(QStringLiteral("HueFilter"));
        panel = c.addPanel({entry});
        slider = c.addControl(panel, new FakeSlider(0, 1), QStringLiteral("inputIntensity"), entry, 0.5);
    }
    // Captures the slider value `value` at `seconds` and closes the undo step.
    void captureAt(double seconds, double value)
    {
        // The capture reads the control's record, not the slider view or the effect, so setting
        // `objectValue` is enough to choose the captured number.
        c.recordOf(panel, slider)->objectValue = value;
        c.now = seconds;
        c.editor.copyFilterAtIndex(0, false, true);
        // Without this turn of the event loop successive captures could share an undo step, and
        // the undo test counts on one step for each capture.
        testenv::spin();
    }
    Filter *effect() const { return entry->filterObject.get(); }
    double intensity() const { return effect()->numberForKey("inputIntensity"); }
    MediaTime at(double seconds) const { return MediaTime::makeWithSeconds(seconds, 600); }

    EditorFake c;
    FilterEntryRef entry;
    std::shared_ptr<FilterPanelRecord> panel;
    // Borrowed pointer: the slider is handed to `addControl` in `SetUp`, and nothing in the
    // fixture deletes it.
    FakeSlider *slider = nullptr;
};

// A capture at an occupied time replaces the record there instead of adding a second one. The new
// record takes over the old one's interpolation flag and angle direction, but starts with its own
// data and a cleared updated flag.
TEST_F(KeyFrames, TwoCapturesAtOneTimeLeaveOneRecordWithTheFirstOnesFlags)
{
    captureAt(1.0, 0.2);
    captureAt(2.0, 0.3);
    ASSERT_EQ(c.chain.filterKeyFrames().size(), 2);
    c.chain.filterKeyFrames().first()->filterKeyFrameInterpolated = true;
    c.chain.filterKeyFrames().first()->filterKeyFrameAngleDirection = 1;
    c.chain.filterKeyFrames().first()->filterKeyFrameUpdated = true;
    // The controller now says 0 while the old record says 1, so the 1 expected below can only have
    // come from the replaced record.
    c.chain.setAngleInterpolationDirection(0);

    captureAt(1.0, 0.9);
    ASSERT_EQ(c.chain.filterKeyFrames().size(), 2);
    const KeyFrame &record = *c.chain.filterKeyFrames().first();
    EXPECT_EQ(record.filterKeyFrameTime, at(1.0));
    // The old record was marked as applied. The replacement holds 0.9, which the effect has not
    // taken from it yet, so the mark must not carry over.
    EXPECT_FALSE(record.filterKeyFrameUpdated);
    EXPECT_TRUE(record.filterKeyFrameInterpolated);
    EXPECT_EQ(record.filterKeyFrameAngleDirection, 1);
    EXPECT_TRUE(record.filterKeyFramePreviousData.isEmpty());
    EXPECT_EQ(record.filterKeyFrameData.value(ps::presetValues).toList().value(0).toMap().value(ps::presetFilterValue),
              QVariant(QVariantMap{{QStringLiteral("inputIntensity"), 0.9}}));
}

// At a free time there is no record to inherit from, so the interpolation flag is copied from a
// record already in the list and the angle direction comes from the chain controller.
TEST_F(KeyFrames, NewRecordsTakeTheLatestInterpolationFlagAndTheControllersDirection)
{
    captureAt(1.0, 0.2);
    // The first record has no predecessor, so its flag starts out false.
    EXPECT_FALSE(c.chain.filterKeyFrames().last()->filterKeyFrameInterpolated);
    c.chain.filterKeyFrames().last()->filterKeyFrameInterpolated = true;
    c.chain.setAngleInterpolationDirection(1);
    captureAt(3.0, 0.8);
    EXPECT_TRUE(c.chain.filterKeyFrames().last()->filterKeyFrameInterpolated);
    EXPECT_EQ(c.chain.filterKeyFrames().last()->filterKeyFrameAngleDirection, 1);
    // Captured out of order, the list stays sorted by time.
    captureAt(2.0, 0.5);
    // Captured in the order 1, 3, 2 seconds, the records must read 1, 2, 3. Code that looks for
    // the current and the next keyframe depends on this order.
    ASSERT_EQ(c.chain.filterKeyFrames().size(), 3);
    EXPECT_EQ(c.chain.filterKeyFrames().at(1)->filterKeyFrameTime, at(2.0));
    // An index past the chain captures nothing.
    EXPECT_TRUE(c.editor.copyFilterAtIndex(1, false, true).isEmpty());
    EXPECT_EQ(c.chain.filterKeyFrames().size(), 3);
}

TEST_F(KeyFrames, UndoAfterAReplacingCaptureRestoresTheReplacedRecord)
{
    captureAt(1.0, 0.2);
    // The refs are kept so that the checks below compare record identity, not just equal contents.
    const KeyFrameRef original = c.chain.filterKeyFrames().first();
    captureAt(3.0, 0.8);
    captureAt(1.0, 0.6);
    const KeyFrameRef replacement = c.chain.filterKeyFrames().first();
    // Replacing makes a new record and leaves the old one untouched, which is what lets undo put
    // the very same object back.
    ASSERT_NE(original, replacement);

    c.undoManager()->undo();
    // The count stays at 2 because undoing a replacement swaps one record for another; only
    // undoing an appended capture shortens the list.
    ASSERT_EQ(c.chain.filterKeyFrames().size(), 2);
    EXPECT_EQ(c.chain.filterKeyFrames().first(), original);
    c.undoManager()->redo();
    EXPECT_EQ(c.chain.filterKeyFrames().first(), replacement);
    EXPECT_EQ(c.chain.filterKeyFrames().size(), 2);

    // Undoing the appended capture removes it; redo appends it again in time order.
    c.undoManager()->undo(); // the replacement
    // The redo above made the replacement current again, so it takes two undos to get back to the
    // state with only the first capture.
    c.undoManager()->undo(); // the capture at 3 s
    ASSERT_EQ(c.chain.filterKeyFrames().size(), 1);
    c.undoManager()->redo();
    ASSERT_EQ(c.chain.filterKeyFrames().size(), 2);
    EXPECT_EQ(c.chain.filterKeyFrames().last()->filterKeyFrameTime, at(3.0));
}

// A record is written into the effect only at the moment it becomes current, so edits made while
// it stays current are not overwritten on each frame.
TEST_F(KeyFrames, ThePlayheadAppliesEachKeyframeOnceWhenItBecomesCurrentAndASeekBackAppliesAgain)
{
    captureAt(1.0, 0.2);
    captureAt(3.0, 0.8);
    // Each move of the playhead follows an edit of the effect: it survives unless a keyframe
    // is applied.
    auto frame = [this](double seconds) {
        // Neither keyframe holds 0.5, so the returned number tells what happened: 0.5 means
        // nothing was applied, 0.2 the first record, 0.8 the last.
        effect()->setValue(QStringLiteral("inputIntensity"), 0.5);
        c.now = seconds;
        c.editor.showKeyFrameValuesAtPlayhead();
        return intensity();
    };
    EXPECT_DOUBLE_EQ(frame(0.0), 0.5); // before the first keyframe nothing is applied
    EXPECT_DOUBLE_EQ(frame(0.5), 0.5);
    EXPECT_DOUBLE_EQ(frame(1.0), 0.2); // exactly at the keyframe it is current
    EXPECT_DOUBLE_EQ(frame(1.5), 0.5); // still current: not applied again
    EXPECT_DOUBLE_EQ(frame(2.9), 0.5);
    EXPECT_DOUBLE_EQ(frame(3.0), 0.8);
    // The first record's mark is dropped once the last becomes current. That is what allows the
    // seek back to 2 s to apply 0.2 a second time.
    EXPECT_FALSE(c.chain.filterKeyFrames().first()->filterKeyFrameUpdated);
    EXPECT_TRUE(c.chain.filterKeyFrames().last()->filterKeyFrameUpdated);
    EXPECT_DOUBLE_EQ(frame(4.0), 0.5);
    EXPECT_DOUBLE_EQ(frame(2.0), 0.2); // the seek back makes the first current again
    EXPECT_FALSE(c.chain.filterKeyFrames().last()->filterKeyFrameUpdated);
    EXPECT_FLOAT_EQ(slider->floatValue(), 0.2f);
}

// Between two interpolated records the value is linear in time. From 0.2 at 1 s to 0.8 at 3 s, 2 s
// is halfway and gives 0.5, and 2.5 s is three quarters along and gives 0.2 + 0.75 * 0.6 = 0.65.
TEST_F(KeyFrames, AFrameTakesTheCurrentRecordBlendedTowardsTheNextAndTheLastHolds)
{
    captureAt(1.0, 0.2);
    captureAt(3.0, 0.8);
    for (const KeyFrameRef &r : c.chain.filterKeyFrames())
        r->filterKeyFrameInterpolated = true;
    // 0.4 matches none of the expected frame values, so a frame that wrote to the effect would
    // show up in the check after the loop.
    effect()->setValue(QStringLiteral("inputIntensity"), 0.4);
    const float shown = slider->floatValue();
    using Frame = EffectFrameSteps::KeyFrameFrame;
    auto valueAt = [this](double seconds, Frame frame) {
        return c.editor.keyFrameValuesForFilter(effect(), at(seconds), frame).inputs.value("inputIntensity");
    };
    const struct
    {
        double seconds;
        Frame frame;
        // An invalid variant means that the frame must carry no entry for the input, which differs
        // from carrying 0.
        QVariant expected;
    } cases[] = {
        {0.5, Frame::Export, QVariant()}, // before the first keyframe the effect's own
        {1.0, Frame::Export, 0.2},        {2.0, Frame::Preview, 0.5}, {2.5, Frame::Export, 0.65},
        {3.0, Frame::Preview, 0.8},       {5.0, Frame::Export, 0.8},  // the last one holds
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.seconds);
        const QVariant value = valueAt(k.seconds, k.frame);
        // Validity is compared first because an invalid variant converts to 0.0 and would
        // otherwise pass for a real value.
        ASSERT_EQ(value.isValid(), k.expected.isValid());
        if (value.isValid()) {
            EXPECT_NEAR(value.toDouble(), k.expected.toDouble(), 1e-6);
        }
    }
    // The frames wrote nothing: the effect, its slider and the records are as they were.
    EXPECT_DOUBLE_EQ(intensity(), 0.4);
    EXPECT_EQ(slider->floatValue(), shown);
    EXPECT_FALSE(c.chain.filterKeyFrames().first()->filterKeyFrameUpdated);

    // At the playhead the effect takes the current record once; the slider shows the blend.
    c.now = 2.0;
    c.editor.showKeyFrameValuesAtPlayhead();
    // Effect and slider differ on purpose: the effect takes the record's own 0.2, while the slider
    // shows the blend at 2 s, 0.5.
    EXPECT_NEAR(intensity(), 0.2, 1e-6);
    EXPECT_NEAR(slider->floatValue(), 0.5, 1e-6);
    EXPECT_TRUE(c.chain.filterKeyFrames().first()->filterKeyFrameUpdated);
    // The preview's frames no longer take the record, which the effect holds now with the
    // edits made since, but still blend.
    effect()->setValue(QStringLiteral("inputIntensity"), 0.3);
    // `setValue` goes straight to the effect and not through a panel edit, so the record still
    // holds 0.2. A blend starting from the effect's 0.3 would give 0.55 here.
    EXPECT_NEAR(valueAt(2.0, Frame::Preview).toDouble(), 0.5, 1e-6);
    EXPECT_NEAR(valueAt(1.0, Frame::Preview).toDouble(), 0.2, 1e-6); // the blend's start
}

TEST_F(KeyFrames, RecordsOfAnEffectThatHasGoneAreSkipped)
{
    captureAt(1.0, 0.2);
    // The chain, the panel and the fixture each hold the entry. All three must let go before the
    // effect is destroyed and the record's pointer to it turns null.
    c.chain.setEntries({}, ChainChange::EntriesChange::Removed);
    panel->filters.clear();
    entry.reset();
    EXPECT_TRUE(c.chain.filterKeyFrames().first()->filterKeyFrameFilter.isNull());
    // The same filter name but another object: records belong to one effect instance, so this one
    // must get nothing from them.
    auto other = Filter::filterWithName(QStringLiteral("HueFilter"));
    EXPECT_TRUE(c.editor.keyFrameValuesForFilter(other.get(), at(2.0), EffectFrameSteps::KeyFrameFrame::Export).isEmpty());
    c.now = 2.0;
    c.editor.showKeyFrameValuesAtPlayhead();
    // The record stays in the list after its effect is gone, but it is passed over and so is never
    // marked as applied.
    EXPECT_FALSE(c.chain.filterKeyFrames().first()->filterKeyFrameUpdated);
}

// Two effects sharing a panel are captured as a unit. Whichever index is chosen, the record points
// to the tone curve effect and names only that one, yet it stores parameters and values for both.
TEST(KeyFramePairs, APairCapturedByEitherIndexGivesOneRecordKeyedToTheMainEffect)
{
    for (qsizetype chosen : {0, 1}) {
        SCOPED_TRACE(chosen);
        EditorFake c;
        FilterEntryRef companion = c.addEffect(QStringLiteral("HighlightShadowRed"));
        FilterEntryRef main = c.addEffect(QStringLiteral("ToneCurveFilter"));
        // A third effect outside the panel. It must add nothing to the record, which is why the
        // sizes below are 2 and not 3.
        c.addEffect(QStringLiteral("HueFilter"));
        auto panel = c.addPanel({companion, main});
        c.addControl(panel, new FakeSlider(0, 1), QStringLiteral("inputIntensity"), companion, 0.3);
        c.addControl(panel, new FakeSlider(0, 1), QStringLiteral("inputIntensity"), main, 0.6);
        c.now = 2.0;
        EXPECT_FALSE(c.editor.copyFilterAtIndex(chosen, false, true).isEmpty());
        ASSERT_EQ(c.chain.filterKeyFrames().size(), 1);
        const KeyFrame &record = *c.chain.filterKeyFrames().first();
        EXPECT_EQ(record.filterKeyFrameFilter.data(), main->filterObject.get());
        EXPECT_EQ(record.filterKeyFrameData.value(ps::presetFilters).toStringList(),
                  QStringList{QStringLiteral("ToneCurveFilter")});
        const QVariantList parameters = record.filterKeyFrameData.value(ps::presetFilterParameters).toList();
        ASSERT_EQ(parameters.size(), 2);
        EXPECT_EQ(parameters.at(0).toMap().value(ps::parameterFilterIndex).toLongLong(), 0);
        EXPECT_EQ(parameters.at(1).toMap().value(ps::parameterFilterIndex).toLongLong(), 1);
        EXPECT_EQ(record.filterKeyFrameData.value(ps::presetValues).toList().size(), 2);
    }
}

TEST(KeyFrameMedia, CapturingAVideoEffectMarksItAsKeyframed)
{
    EditorFake c;
    FilterEntryRef animation = c.addEffect(QStringLiteral("AnimationFilter"));
    c.addPanel({animation});
    c.now = 1.0;
    c.editor.copyFilterAtIndex(0, false, true);
    EXPECT_TRUE(c.effect(animation)->needsKeyframes);
}

// Two keyframes of one effect may hold different numbers of value entries. Blending has to pair
// entries by what they describe, not by position, and skip those without a partner.
TEST(KeyFrameMedia, AKeyframeMadeBeforeTheMediumWasSetBlendsOnlyMatchingEntries)
{
    EditorFake c;
    FilterEntryRef animation = c.addEffect(QStringLiteral("AnimationFilter"));
    auto panel = c.addPanel({animation});
    auto *intensity = c.addControl(panel, new FakeSlider(0, 1), QStringLiteral("inputIntensity"), animation, 0.2);
    auto *rotation = c.addControl(panel, new FakeSlider(0, 100), QStringLiteral("rotation"), animation, 10.0);
    FakeMediaWell well;
    c.effect(animation)->well = &well;

    c.now = 1.0;
    c.editor.copyFilterAtIndex(0, false, true); // no medium yet: no media entry
    c.recordOf(panel, intensity)->objectValue = 0.8;
    c.recordOf(panel, rotation)->objectValue = 30.0;
    well.url = QUrl::fromLocalFile(QStringLiteral("/movies/clip.mov"));
    well.bookmark = "b";
    c.now = 3.0;
    c.editor.copyFilterAtIndex(0, false, true);
    ASSERT_EQ(c.chain.filterKeyFrames().size(), 2);
    // Two control values plus the media entry, which exists only now that the well has a URL.
    EXPECT_EQ(c.chain.filterKeyFrames().last()->filterKeyFrameData.value(ps::presetValues).toList().size(), 3);

    const KeyFrame &from = *c.chain.filterKeyFrames().first();
    const KeyFrame &to = *c.chain.filterKeyFrames().last();
    const float shown = rotation->floatValue();
    EffectFrameValues blend;
    // The times are start, end and the moment wanted: 2 s between 1 s and 3 s is halfway, so 0.2
    // and 0.8 give 0.5, and 10 and 30 give 20.
    c.editor.interpolateFilterParametersFromDictionary(from.filterKeyFrameData, to.filterKeyFrameData,
                                                       animation->filterObject.get(), 1.0, 3.0, 2.0, 0, false, &blend);
    EXPECT_NEAR(blend.inputs.value("inputIntensity").toDouble(), 0.5, 1e-6);
    EXPECT_NEAR(blend.inputs.value("rotation").toDouble(), 20.0, 1e-6);
    // And the other way round: the media entry of the earlier keyframe has no partner.
    c.editor.interpolateFilterParametersFromDictionary(to.filterKeyFrameData, from.filterKeyFrameData,
                                                       animation->filterObject.get(), 1.0, 3.0, 1.5, 0, false, &blend);
    // With the sets swapped the rotation runs from 30 to 10, and 1.5 s is a quarter of the way: 30
    // - 0.25 * 20 = 25.
    EXPECT_NEAR(blend.inputs.value("rotation").toDouble(), 25.0, 1e-5);
    EXPECT_EQ(rotation->floatValue(), shown); // the blend is shown by the panel's follower only
}

TEST(KeyFrameInterpolationOfControls, EveryControlKindBlendsIntoTheFrameAndTheControlsStay)
{
    {
        EditorFake c;
        FilterEntryRef vignette = c.addEffect(QStringLiteral("VignetteEffectFilter"));
        auto panel = c.addPanel({vignette});
        auto *angle = c.addControl(panel, new FakeSlider(0, 360, FilterSliderControl::Circular),
                                   QStringLiteral("inputAngle"), vignette);
        auto *well = c.addControl(panel, new FakeColorWell, QStringLiteral("inputColor"), vignette);
        auto *curve = c.addControl(panel, new ToneCurveView, QStringLiteral("inputPoints"), vignette);
        auto *pad = c.addControl(panel, new MousePositionView, QStringLiteral("inputPositionPoint"), vignette);
        pad->setMousePoint(QPointF(0, 0));
        // Kept to check at the end that blending the curve has not put a point into the effect
        // itself.
        const QVariant point2 = vignette->filterObject->valueForKey("inputPoint2");

        // Builds one keyframe's data by hand in the layout a capture stores: a start point under
        // the parameters and one value entry for each input.
        auto set = [](double start, double angleValue, QVariantList colour, double curveY) {
            QVariantList flat;
            // The curve is stored flat as x, y pairs: five points at x = 0, 0.25, 0.5, 0.75 and 1,
            // all at the same height.
            for (int k = 0; k < 5; ++k)
                flat << k * 0.25 << curveY;
            auto entry = [](const QString &key, const QVariant &value) {
                return QVariant(QVariantMap{{ps::presetFilterValue, QVariantMap{{key, value}}},
                                            {ps::presetFilterIndex, 0},
                                            {ps::presetFilterIdentifier, ps::notFound}});
            };
            return QVariantMap{
                {ps::presetFilterParameters,
                 QVariantList{QVariantMap{{ps::parameterFilterIndex, 0},
                                          {ps::parameterStartPoint, QVariantList{start, start}}}}},
                {ps::presetValues,
                 QVariantList{entry("inputAcceleration", 0.2), entry("inputAngle", angleValue),
                              entry("inputColor", colour),
                              entry("inputPoints", QVariantMap{{ps::toneCurvePoints, flat}}),
                              entry("inputPositionPoint", QVariantList{0.0, 0.0, 0.0, 0.0})}}};
        };
        const QVariantMap from = set(0.2, 350, {1.0, 0.0, 0.0}, 0.0);
        const QVariantMap to = set(0.8, 10, {0.0, 0.0, 1.0}, 1.0);
        EffectFrameValues frame;
        QList<ChainEditor::ShownValue> shown;
        c.editor.interpolateFilterParametersFromDictionary(from, to, vignette->filterObject.get(), 0, 2, 1, 0, false,
                                                           &frame, &shown);

        // The angle takes the short way across the full turn: from 350 to 10 is 20 degrees
        // forward, so halfway is 360. Plain averaging would give 180.
        EXPECT_NEAR(frame.inputs.value("inputAngle").toDouble(), 360.0, 1e-4);
        const Color colour = frame.inputs.value("inputColor").value<Color>();
        EXPECT_NEAR(colour.r, 0.5, 1e-6);
        EXPECT_NEAR(colour.b, 0.5, 1e-6);
        // The stored colours have only three components, so the alpha is filled in as 1.
        EXPECT_EQ(colour.a, 1.0);
        EXPECT_NEAR(frame.inputs.value("inputPoint2").value<Vector>().y(), 0.5, 1e-6);
        // The pad's point runs ahead by the acceleration and stops at the target; the start
        // point is linear.
        ASSERT_TRUE(frame.padPoint && frame.startPoint);
        // The stored `inputPositionPoint` entries are all zeros, so 0.8 can only come from the
        // target set's start point.
        EXPECT_NEAR(frame.padPoint->x(), 0.8, 1e-6);
        EXPECT_NEAR(frame.startPoint->x(), 0.5, 1e-6);
        // What each control is to show, and none of them shows it yet.
        ASSERT_EQ(shown.size(), 4);
        // Five entries were blended but four are shown, because `inputAcceleration` has no control
        // here. The rest keep the order of the entries.
        EXPECT_EQ(shown.at(0).control.data(), angle);
        EXPECT_NEAR(shown.at(0).value.toDouble(), 360.0, 1e-4);
        // Looser than the other checks because `QColor` stores 16-bit components: 0.5 becomes
        // 32768 / 65535, about 0.500008.
        EXPECT_NEAR(shown.at(1).value.value<QColor>().blueF(), 0.5, 1e-3);
        EXPECT_NEAR(shown.at(2).value.value<QList<QPointF>>().at(2).y(), 0.5, 1e-6);
        EXPECT_NEAR(shown.at(3).value.toPointF().x(), 0.8, 1e-6);
        EXPECT_EQ(angle->sets, 0);
        EXPECT_EQ(well->sets, 0);
        EXPECT_EQ(pad->mousePoint(), QPointF(0, 0));
        EXPECT_EQ(c.effect(vignette)->start, QPointF(0.5, 0.5));
        EXPECT_EQ(vignette->filterObject->valueForKey("inputPoint2").isValid(), point2.isValid());
        (void)curve;
    }
}

// The set names index 0, which does exist in the chain, but the effect passed in is not the one
// there. The effect object decides, so the frame stays empty.
TEST(KeyFrameInterpolationOfControls, AnEffectOutsideTheChainIsLeftUnchanged)
{
    EditorFake c;
    c.addEffect(QStringLiteral("HueFilter"));
    auto stranger = Filter::filterWithName(QStringLiteral("HueFilter"));
    const QVariantMap set{{ps::presetValues,
                           QVariantList{QVariantMap{{ps::presetFilterValue, QVariantMap{{"inputIntensity", 0.9}}},
                                                    {ps::presetFilterIndex, 0},
                                                    {ps::presetFilterIdentifier, ps::notFound}}}}};
    EffectFrameValues frame;
    c.editor.interpolateFilterParametersFromDictionary(set, set, stranger.get(), 0, 1, 0.5, 0, false, &frame);
    EXPECT_TRUE(frame.isEmpty());
}

} // namespace
