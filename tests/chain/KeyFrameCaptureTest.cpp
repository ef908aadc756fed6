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
        entry = c.addEffect(QStringLiteral("HueFilter"));
        panel = c.addPanel({entry});
        slider = c.addControl(panel, new FakeSlider(0, 1), QStringLiteral("inputIntensity"), entry, 0.5);
    }
    // Captures the slider value `value` at `seconds` and closes the undo step.
    void captureAt(double seconds, double value)
    {
        c.recordOf(panel, slider)->objectValue = value;
        c.now = seconds;
        c.editor.copyFilterAtIndex(0, false, true);
        testenv::spin();
    }
    Filter *effect() const { return entry->filterObject.get(); }
    double intensity() const { return effect()->numberForKey("inputIntensity"); }
    MediaTime at(double seconds) const { return MediaTime::makeWithSeconds(seconds, 600); }

    EditorFake c;
    FilterEntryRef entry;
    std::shared_ptr<FilterPanelRecord> panel;
    FakeSlider *slider = nullptr;
};

TEST_F(KeyFrames, TwoCapturesAtOneTimeLeaveOneRecordWithTheFirstOnesFlags)
{
    captureAt(1.0, 0.2);
    captureAt(2.0, 0.3);
    ASSERT_EQ(c.chain.filterKeyFrames().size(), 2);
    c.chain.filterKeyFrames().first()->filterKeyFrameInterpolated = true;
    c.chain.filterKeyFrames().first()->filterKeyFrameAngleDirection = 1;
    c.chain.filterKeyFrames().first()->filterKeyFrameUpdated = true;
    c.chain.setAngleInterpolationDirection(0);

    captureAt(1.0, 0.9);
    ASSERT_EQ(c.chain.filterKeyFrames().size(), 2);
    const KeyFrame &record = *c.chain.filterKeyFrames().first();
    EXPECT_EQ(record.filterKeyFrameTime, at(1.0));
    EXPECT_FALSE(record.filterKeyFrameUpdated);
    EXPECT_TRUE(record.filterKeyFrameInterpolated);
    EXPECT_EQ(record.filterKeyFrameAngleDirection, 1);
    EXPECT_TRUE(record.filterKeyFramePreviousData.isEmpty());
    EXPECT_EQ(record.filterKeyFrameData.value(ps::presetValues).toList().value(0).toMap().value(ps::presetFilterValue),
              QVariant(QVariantMap{{QStringLiteral("inputIntensity"), 0.9}}));
}

TEST_F(KeyFrames, NewRecordsTakeTheLatestInterpolationFlagAndTheControllersDirection)
{
    captureAt(1.0, 0.2);
    EXPECT_FALSE(c.chain.filterKeyFrames().last()->filterKeyFrameInterpolated);
    c.chain.filterKeyFrames().last()->filterKeyFrameInterpolated = true;
    c.chain.setAngleInterpolationDirection(1);
    captureAt(3.0, 0.8);
    EXPECT_TRUE(c.chain.filterKeyFrames().last()->filterKeyFrameInterpolated);
    EXPECT_EQ(c.chain.filterKeyFrames().last()->filterKeyFrameAngleDirection, 1);
    // Captured out of order, the list stays sorted by time.
    captureAt(2.0, 0.5);
    ASSERT_EQ(c.chain.filterKeyFrames().size(), 3);
    EXPECT_EQ(c.chain.filterKeyFrames().at(1)->filterKeyFrameTime, at(2.0));
    // An index past the chain captures nothing.
    EXPECT_TRUE(c.editor.copyFilterAtIndex(1, false, true).isEmpty());
    EXPECT_EQ(c.chain.filterKeyFrames().size(), 3);
}

TEST_F(KeyFrames, UndoAfterAReplacingCaptureRestoresTheReplacedRecord)
{
    captureAt(1.0, 0.2);
    const KeyFrameRef original = c.chain.filterKeyFrames().first();
    captureAt(3.0, 0.8);
    captureAt(1.0, 0.6);
    const KeyFrameRef replacement = c.chain.filterKeyFrames().first();
    ASSERT_NE(original, replacement);

    c.undoManager()->undo();
    ASSERT_EQ(c.chain.filterKeyFrames().size(), 2);
    EXPECT_EQ(c.chain.filterKeyFrames().first(), original);
    c.undoManager()->redo();
    EXPECT_EQ(c.chain.filterKeyFrames().first(), replacement);
    EXPECT_EQ(c.chain.filterKeyFrames().size(), 2);

    // Undoing the appended capture removes it; redo appends it again in time order.
    c.undoManager()->undo(); // the replacement
    c.undoManager()->undo(); // the capture at 3 s
    ASSERT_EQ(c.chain.filterKeyFrames().size(), 1);
    c.undoManager()->redo();
    ASSERT_EQ(c.chain.filterKeyFrames().size(), 2);
    EXPECT_EQ(c.chain.filterKeyFrames().last()->filterKeyFrameTime, at(3.0));
}

TEST_F(KeyFrames, PlayingAppliesEachKeyframeOnceWhenItBecomesCurrentAndASeekBackAppliesAgain)
{
    captureAt(1.0, 0.2);
    captureAt(3.0, 0.8);
    // Each frame first puts an edit into the effect: it survives unless a keyframe is applied.
    auto frame = [this](double seconds) {
        effect()->setValue(QStringLiteral("inputIntensity"), 0.5);
        c.editor.applyKeyFramesToFilter(effect(), at(seconds), false);
        return intensity();
    };
    EXPECT_DOUBLE_EQ(frame(0.0), 0.5); // before the first keyframe nothing is applied
    EXPECT_DOUBLE_EQ(frame(0.5), 0.5);
    EXPECT_DOUBLE_EQ(frame(1.0), 0.2); // exactly at the keyframe it is current
    EXPECT_DOUBLE_EQ(frame(1.5), 0.5); // still current: not applied again
    EXPECT_DOUBLE_EQ(frame(2.9), 0.5);
    EXPECT_DOUBLE_EQ(frame(3.0), 0.8);
    EXPECT_FALSE(c.chain.filterKeyFrames().first()->filterKeyFrameUpdated);
    EXPECT_TRUE(c.chain.filterKeyFrames().last()->filterKeyFrameUpdated);
    EXPECT_DOUBLE_EQ(frame(4.0), 0.5);
    EXPECT_DOUBLE_EQ(frame(2.0), 0.2); // the seek back makes the first current again
    EXPECT_FALSE(c.chain.filterKeyFrames().last()->filterKeyFrameUpdated);
    EXPECT_FLOAT_EQ(slider->floatValue(), 0.2f);
}

TEST_F(KeyFrames, InterpolatedSegmentsBlendAndTheLastKeyframeHolds)
{
    captureAt(1.0, 0.2);
    captureAt(3.0, 0.8);
    for (const KeyFrameRef &r : c.chain.filterKeyFrames())
        r->filterKeyFrameInterpolated = true;
    c.editor.applyKeyFramesToFilter(effect(), at(2.0), false);
    EXPECT_NEAR(intensity(), 0.5, 1e-6);
    EXPECT_NEAR(slider->floatValue(), 0.5, 1e-6);
    c.editor.applyKeyFramesToFilter(effect(), at(2.5), true); // export: the input moves, the slider stays
    EXPECT_NEAR(intensity(), 0.65, 1e-6);
    EXPECT_NEAR(slider->floatValue(), 0.5, 1e-6);
    c.editor.applyKeyFramesToFilter(effect(), at(5.0), false);
    EXPECT_NEAR(intensity(), 0.8, 1e-6);
}

TEST_F(KeyFrames, RecordsOfAnEffectThatHasGoneAreSkipped)
{
    captureAt(1.0, 0.2);
    c.chain.setEntries({}, ChainChange::EntriesChange::Removed);
    panel->filters.clear();
    entry.reset();
    EXPECT_TRUE(c.chain.filterKeyFrames().first()->filterKeyFrameFilter.isNull());
    auto other = Filter::filterWithName(QStringLiteral("HueFilter"));
    c.editor.applyKeyFramesToFilter(other.get(), at(2.0), false);
    EXPECT_FALSE(c.chain.filterKeyFrames().first()->filterKeyFrameUpdated);
}

TEST(KeyFramePairs, APairCapturedByEitherIndexGivesOneRecordKeyedToTheMainEffect)
{
    for (qsizetype chosen : {0, 1}) {
        SCOPED_TRACE(chosen);
        EditorFake c;
        FilterEntryRef companion = c.addEffect(QStringLiteral("HighlightShadowRed"));
        FilterEntryRef main = c.addEffect(QStringLiteral("ToneCurveFilter"));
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
    EXPECT_EQ(c.chain.filterKeyFrames().last()->filterKeyFrameData.value(ps::presetValues).toList().size(), 3);

    const KeyFrame &from = *c.chain.filterKeyFrames().first();
    const KeyFrame &to = *c.chain.filterKeyFrames().last();
    c.editor.interpolateFilterParametersFromDictionary(from.filterKeyFrameData, to.filterKeyFrameData,
                                                animation->filterObject.get(), 1.0, 3.0, 2.0, 0, false, false);
    EXPECT_NEAR(animation->filterObject->numberForKey("inputIntensity"), 0.5, 1e-6);
    EXPECT_NEAR(animation->filterObject->numberForKey("rotation"), 20.0, 1e-6);
    EXPECT_NEAR(rotation->floatValue(), 20.0, 1e-5);
    // And the other way round: the media entry of the earlier keyframe has no partner.
    c.editor.interpolateFilterParametersFromDictionary(to.filterKeyFrameData, from.filterKeyFrameData,
                                                animation->filterObject.get(), 1.0, 3.0, 1.5, 0, false, false);
    EXPECT_NEAR(animation->filterObject->numberForKey("rotation"), 25.0, 1e-5);
}

TEST(KeyFrameInterpolationOfControls, EveryControlKindBlendsAndExportLeavesSlidersAndWells)
{
    for (bool saving : {false, true}) {
        SCOPED_TRACE(saving);
        EditorFake c;
        FilterEntryRef vignette = c.addEffect(QStringLiteral("VignetteEffectFilter"));
        auto panel = c.addPanel({vignette});
        auto *angle = c.addControl(panel, new FakeSlider(0, 360, FilterSliderControl::Circular),
                                   QStringLiteral("inputAngle"), vignette);
        auto *well = c.addControl(panel, new FakeColorWell, QStringLiteral("inputColor"), vignette);
        auto *curve = c.addControl(panel, new ToneCurveView, QStringLiteral("inputPoints"), vignette);
        auto *pad = c.addControl(panel, new MousePositionView, QStringLiteral("inputPositionPoint"), vignette);
        pad->setMousePoint(QPointF(0, 0));

        auto set = [](double start, double angleValue, QVariantList colour, double curveY) {
            QVariantList flat;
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
        c.editor.interpolateFilterParametersFromDictionary(from, to, vignette->filterObject.get(), 0, 2, 1, 0, saving, false);

        Filter *f = vignette->filterObject.get();
        EXPECT_NEAR(f->numberForKey("inputAngle"), 360.0, 1e-4);
        const Color colour = f->valueForKey("inputColor").value<Color>();
        EXPECT_NEAR(colour.r, 0.5, 1e-6);
        EXPECT_NEAR(colour.b, 0.5, 1e-6);
        EXPECT_EQ(colour.a, 1.0);
        EXPECT_NEAR(f->valueForKey("inputPoint2").value<Vector>().y(), 0.5, 1e-6);
        EXPECT_NEAR(curve->percentPoints().at(2).y(), 0.5, 1e-6);
        EXPECT_EQ(curve->moves(), QList<bool>(5, false));
        // The pad runs ahead by the acceleration and stops at the target; the start point is linear.
        EXPECT_NEAR(pad->mousePoint().x(), 0.8, 1e-6);
        EXPECT_NEAR(c.effect(vignette)->start.x(), 0.5, 1e-6);
        EXPECT_EQ(angle->sets, saving ? 0 : 1);
        EXPECT_EQ(well->sets, saving ? 0 : 1);
        if (!saving) {
            EXPECT_NEAR(angle->floatValue(), 360.0, 1e-4);
            EXPECT_NEAR(well->color().blueF(), 0.5, 1e-3);
        }
    }
}

TEST(KeyFrameInterpolationOfControls, AnEffectOutsideTheChainIsLeftUnchanged)
{
    EditorFake c;
    c.addEffect(QStringLiteral("HueFilter"));
    auto stranger = Filter::filterWithName(QStringLiteral("HueFilter"));
    const QVariantMap set{{ps::presetValues,
                           QVariantList{QVariantMap{{ps::presetFilterValue, QVariantMap{{"inputIntensity", 0.9}}},
                                                    {ps::presetFilterIndex, 0},
                                                    {ps::presetFilterIdentifier, ps::notFound}}}}};
    c.editor.interpolateFilterParametersFromDictionary(set, set, stranger.get(), 0, 1, 0.5, 0, false, false);
    EXPECT_DOUBLE_EQ(stranger->numberForKey("inputIntensity"), 0.5);
}

} // namespace
