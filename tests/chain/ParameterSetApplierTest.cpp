/*
 * Applies stored parameter sets to effects in a fake editor and checks what reaches the effect's
 * inputs, the panel controls, the records behind those controls and the chain entry. Most tests
 * build a chain and a panel, make a set with valueEntry and oneFilterSet, and pass it to
 * updateFilterParametersFromDictionary, whose last argument is false for preview and true for
 * export. Two tests first take their set from copyFilterParametersAtIndex, so they cover the round
 * trip, and one calls the model step directly on an entry. The effect and its controls have to be
 * in the chain before the set is applied.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "ChainTestSupport.h"
#include "controls/MousePositionView.h"
#include "controls/ToneCurveView.h"
#include "model/ParameterSet.h"
#include "model/PathRecord.h"
#include "platform/image/FilterRegistry.h"
#include "platform/image/Vector.h"

using namespace chaintest;
namespace ps = ParameterSet;

namespace {

// Builds one stored value. The index tells which of the set's filters it belongs to; the
// identifier picks the component of a vector field (0 for x, 1 for y, 2 for z) and stays notFound
// for controls that hold a whole value.
QVariantMap valueEntry(const QString &key, const QVariant &value, qint64 index = 0, qint64 identifier = ps::notFound)
{
    return {{ps::presetFilterValue, QVariantMap{{key, value}}},
            {ps::presetFilterIndex, index},
            {ps::presetFilterIdentifier, identifier}};
}

// Wraps the values in a set of a single filter at index 0. The name "x" matches no effect used
// here, and the values still arrive, so these tests do not depend on the stored name.
QVariantMap oneFilterSet(const QVariantList &values, const QVariantList &fades = {0.0, 0.0},
                         const QVariantMap &extra = {})
{
    QVariantMap parameters{{ps::parameterFilterIndex, 0}, {ps::parameterFilterTransitions, fades}};
    // insert replaces an existing key, so an extra entry can also override the index or the fades
    // set above.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        parameters.insert(it.key(), it.value());
    return {{ps::presetFilters, QStringList{QStringLiteral("x")}},
            {ps::presetFilterParameters, QVariantList{parameters}},
            {ps::presetValues, values}};
}

// A platform filter whose hard limit is wider than its panel slider: saturation has a hard
// minimum of 0 and no maximum.
class ApplierOverSliderRange : public ::testing::Test
{
protected:
    void SetUp() override
    {
        entry = c.addEffect(QStringLiteral("CIColorControls"));
        ASSERT_TRUE(entry);
        panel = c.addPanel({entry});
        // The slider spans 0 to 1 while the input may go higher, so a stored 2.0 is legal for the
        // filter but beyond what the slider can show.
        slider = c.addControl(panel, new FakeSlider(0.0, 1.0), QStringLiteral("inputSaturation"), entry, 1.0);
        slider->setFloatValue(0.5f);
        // The setup itself moves the slider, so the counter is cleared to make it count just what
        // applying a set does.
        slider->sets = 0;
    }
    EditorFake c;
    FilterEntryRef entry;
    std::shared_ptr<FilterPanelRecord> panel;
    FakeSlider *slider = nullptr;
};

TEST_F(ApplierOverSliderRange, PreviewSetsTheInputAndShowsTheSliderLimitedValue)
{
    c.editor.updateFilterParametersFromDictionary(oneFilterSet({valueEntry("inputSaturation", 2.0)}),
                                           entry->filterObject.get(), false);
    // The three places part ways in preview: the filter takes the full 2.0, the slider stops at
    // its maximum of 1.0, and the record follows the slider rather than the filter.
    EXPECT_DOUBLE_EQ(entry->filterObject->numberForKey("inputSaturation"), 2.0);
    EXPECT_FLOAT_EQ(slider->floatValue(), 1.0f);
    EXPECT_EQ(c.recordOf(panel, slider)->objectValue.toDouble(), 1.0);
    EXPECT_GT(slider->redraws, 0);
}

TEST_F(ApplierOverSliderRange, ExportKeepsTheStoredValueInTheRecordAndLeavesTheSlider)
{
    c.editor.updateFilterParametersFromDictionary(oneFilterSet({valueEntry("inputSaturation", 2.0)}),
                                           entry->filterObject.get(), true);
    EXPECT_DOUBLE_EQ(entry->filterObject->numberForKey("inputSaturation"), 2.0);
    // With no slider in between, the record keeps 2.0. If export took the preview route, it would
    // hold the limited 1.0 and the value would be lost from the record.
    EXPECT_EQ(c.recordOf(panel, slider)->objectValue.toDouble(), 2.0);
    EXPECT_EQ(slider->sets, 0);
    EXPECT_FLOAT_EQ(slider->floatValue(), 0.5f);
    EXPECT_EQ(slider->redraws, 0);
}

TEST_F(ApplierOverSliderRange, HardMinimumHoldsAndAnEffectOutsideTheChainIsLeftAlone)
{
    c.editor.updateFilterParametersFromDictionary(oneFilterSet({valueEntry("inputSaturation", -3.0)}),
                                           entry->filterObject.get(), true);
    EXPECT_DOUBLE_EQ(entry->filterObject->numberForKey("inputSaturation"), 0.0);

    // This filter has the same class as the one in the chain but was not added to it. Its
    // saturation stays at the default 1.0 instead of becoming 1.5, so the target is found by the
    // object and not by its class.
    auto stranger = Filter::filterWithName(QStringLiteral("CIColorControls"));
    c.editor.updateFilterParametersFromDictionary(oneFilterSet({valueEntry("inputSaturation", 1.5)}), stranger.get(), false);
    EXPECT_DOUBLE_EQ(stranger->numberForKey("inputSaturation"), 1.0);
}

TEST(ParameterSetApplier, VectorFieldsReplaceOnlyTheirComponentScaledAsTyping)
{
    // x and y reach the effect at the preview's scale, as a typed value does; z does not.
    for (const double scaling : {1.0, 0.5}) {
        // At scaling 0.5 the effect gets (0.125, 0.375, 4). The scaling of 1.0 alone could not
        // show whether x and y were scaled at all.
        SCOPED_TRACE(scaling);
        EditorFake c;
        c.engine.sizes().previewScaling = scaling;
        FilterEntryRef entry = c.addEffect(QStringLiteral("HSLFilter"));
        auto panel = c.addPanel({entry});
        // The text given to each fake field is its identifier, matched against the identifier of
        // the stored value. All three fields share one input key, so without it x, y and z could
        // not be told apart.
        auto *x = c.addControl(panel, new FakeTextField("0"), QStringLiteral("inputCenter"), entry, 10.0);
        auto *y = c.addControl(panel, new FakeTextField("1"), QStringLiteral("inputCenter"), entry, 20.0);
        auto *z = c.addControl(panel, new FakeTextField("2"), QStringLiteral("inputCenter"), entry, 30.0);

        c.editor.updateFilterParametersFromDictionary(oneFilterSet({valueEntry("inputCenter", 0.25, 0, 0),
                                                             valueEntry("inputCenter", 0.75, 0, 1),
                                                             valueEntry("inputCenter", 4.0, 0, 2)}),
                                               entry->filterObject.get(), false);
        EXPECT_EQ(entry->filterObject->valueForKey("inputCenter").value<Vector>(),
                  (Vector{0.25 * scaling, 0.75 * scaling, 4}));
        // The fields and their records keep the values as typed.
        EXPECT_EQ(x->text, QStringLiteral("0.25"));
        EXPECT_EQ(y->text, QStringLiteral("0.75"));
        // Fields show two decimals, so the stored 4.0 reads "4.00".
        EXPECT_EQ(z->text, QStringLiteral("4.00"));
        EXPECT_EQ(c.recordOf(panel, x)->objectValue.toDouble(), 0.25);
        EXPECT_EQ(c.recordOf(panel, y)->objectValue.toDouble(), 0.75);
    }
}

TEST(ParameterSetApplier, ATypedVectorComesBackAsTypedFromItsSet)
{
    // A medium larger than the preview cap: the preview runs at half the output's size.
    EditorFake c;
    // The scale must be in place before the edit, since the typed 100 is turned into 50 when it
    // reaches the effect.
    c.engine.sizes().previewScaling = 0.5;
    FilterEntryRef entry = c.addEffect(QStringLiteral("HSLFilter"));
    auto panel = c.addPanel({entry});
    auto *x = c.addControl(panel, new FakeTextField("0"), QStringLiteral("inputCenter"), entry, 10.0);
    x->text = QStringLiteral("100");
    c.edit(panel, x);
    const Vector typed = entry->filterObject->valueForKey("inputCenter").value<Vector>();
    ASSERT_EQ(typed.x(), 50.0);

    QVariantMap set;
    // The set has to carry the typed 100, not the effect's 50: applying scales again, so a stored
    // 50 would come back as 25.
    c.editor.copyFilterParametersAtIndex(0, set, 0);
    // Other values are put in the effect and the field, so that the checks below can pass only if
    // the set restores x. The 2 and 3 also show that y and z, which have no field and so no stored
    // value, are left as they are.
    entry->filterObject->setValue(QStringLiteral("inputCenter"), QVariant::fromValue(Vector{1, 2, 3}));
    x->text = QStringLiteral("1");
    c.editor.updateFilterParametersFromDictionary(set, entry->filterObject.get(), false);
    EXPECT_EQ(entry->filterObject->valueForKey("inputCenter").value<Vector>(), (Vector{50, 2, 3}));
    EXPECT_EQ(x->text, QStringLiteral("100.00"));
}

// Values of the wrong type or shape are skipped and leave the earlier state; numbers outside their
// range are brought back into it. So the string "0.9" is not converted and intensity stays 0.5,
// while 7.0 becomes the hard maximum 2.0 and a fade of 80 becomes 50.
TEST(ParameterSetApplier, DamagedValuesAreSkippedOrKeptInRange)
{
    struct Case
    {
        const char *what;
        QVariantMap set;
        double intensity;   // the slider's input afterwards
        double fadeIn;      // the entry's fade-in afterwards
        // The pop-up has three items and starts at 1. Index 99 falls back to 0, the first item,
        // instead of keeping 1, so this column tells a fallback from a skipped value.
        qint64 mode;        // the pop-up's record afterwards
        // The well starts black, so red stays 0 unless a colour was accepted. The short list
        // begins with 1.0, which would show up here if its two components were used.
        double red;         // the colour input's red afterwards
    } const cases[] = {
        {"NaN slider", oneFilterSet({valueEntry("inputIntensity", std::nan(""))}), 0.5, 0, 1, 0},
        {"fade 80", oneFilterSet({}, {80.0, -5.0}), 0.5, 50, 1, 0},
        {"pop-up 99", oneFilterSet({valueEntry("inputMode", 99)}), 0.5, 0, 0, 0},
        {"string for a number", oneFilterSet({valueEntry("inputIntensity", QStringLiteral("0.9"))}), 0.5, 0, 1, 0},
        {"short colour", oneFilterSet({valueEntry("inputColor", QVariantList{1.0, 1.0})}), 0.5, 0, 1, 0},
        {"slider above hard max", oneFilterSet({valueEntry("inputIntensity", 7.0)}), 2.0, 0, 1, 0},
        {"fades not numbers", oneFilterSet({}, {QStringLiteral("a"), 1.0}), 0.5, 0, 1, 0},
        {"entry without value dictionary",
         oneFilterSet({QVariantMap{{ps::presetFilterValue, 3}, {ps::presetFilterIndex, 0}}}), 0.5, 0, 1, 0},
        {"good colour", oneFilterSet({valueEntry("inputColor", QVariantList{0.25, 0.5, 1.0})}), 0.5, 0, 1, 0.25},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        // Each case gets a new editor, because a value left by one case would look like the kept
        // value of the next.
        EditorFake c;
        FilterEntryRef entry = c.addEffect(QStringLiteral("HueFilter"));
        auto panel = c.addPanel({entry});
        c.addControl(panel, new FakeSlider(0, 1), QStringLiteral("inputIntensity"), entry, 0.5);
        auto *popUp = c.addControl(panel, new FakePopUp({"a", "b", "c"}), QStringLiteral("inputMode"), entry, 1);
        // The visible choice starts equal to the record's 1, so the two agree before the set is
        // applied.
        popUp->selected = 1;
        c.addControl(panel, new FakeColorWell, QStringLiteral("inputColor"), entry, QColor(Qt::black));

        c.editor.updateFilterParametersFromDictionary(k.set, entry->filterObject.get(), false);
        EXPECT_DOUBLE_EQ(entry->filterObject->numberForKey("inputIntensity"), k.intensity);
        EXPECT_DOUBLE_EQ(entry->filterTransition.value(0), k.fadeIn);
        EXPECT_EQ(c.recordOf(panel, popUp)->objectValue.toLongLong(), k.mode);
        EXPECT_DOUBLE_EQ(entry->filterObject->valueForKey("inputColor").value<Color>().r, k.red);
    }
}

TEST(ParameterSetApplier, CurvePadsFadesAndStartPointOfAnOnVideoEffect)
{
    EditorFake c;
    FilterEntryRef vignette = c.addEffect(QStringLiteral("VignetteEffectFilter"));
    auto panel = c.addPanel({vignette});
    auto *curve = c.addControl(panel, new ToneCurveView, QStringLiteral("inputPoints"), vignette);
    auto *pad = c.addControl(panel, new MousePositionView, QStringLiteral("inputPositionPoint"), vignette);
    c.timeScale = 30000;

    QVariantList flat, moves;
    for (int k = 0; k < 5; ++k) {
        // Points are stored flat as x, y pairs, giving (0, 0), (0.2, 0.1), (0.4, 0.2), (0.6, 0.3)
        // and (0.8, 0.4). The moves list has one flag per point, true for the third.
        flat << k * 0.2 << k * 0.1;
        moves << (k == 2);
    }
    // The pad's own stored point (0.9, 0.9) differs from the start point (0.25, 0.75) on purpose:
    // it shows which of the two wins for an on-video effect. The set is applied as an export, and
    // the curve and the pad are still updated, unlike the slider in the fixture tests.
    const QVariantMap set = oneFilterSet(
        {valueEntry("inputPoints", QVariantMap{{ps::toneCurveMoves, moves}, {ps::toneCurvePoints, flat}}),
         valueEntry("inputPositionPoint", QVariantList{0.9, 0.9, 1.0, 2.0})},
        {12.0, 30.0}, {{ps::parameterStartPoint, QVariantList{0.25, 0.75}}});
    c.editor.updateFilterParametersFromDictionary(set, vignette->filterObject.get(), true);

    EXPECT_EQ(vignette->filterTransition, (QList<double>{12.0, 30.0}));
    EXPECT_EQ(c.effect(vignette)->start, QPointF(0.25, 0.75));
    // An on-video pad shows the start point; its times are zero.
    EXPECT_EQ(pad->mousePoint(), QPointF(0.25, 0.75));
    EXPECT_EQ(c.recordOf(panel, pad)->objectValue.toList().value(1).value<MediaTime>(), MediaTime::zero());
    ASSERT_EQ(curve->percentPoints().size(), 5);
    // Stored coordinates pass through single precision, so the expected numbers are rounded to
    // float and widened again; a plain 0.8 would not compare equal.
    EXPECT_EQ(curve->percentPoints().at(4), QPointF(double(0.8f), double(0.4f)));
    EXPECT_EQ(curve->moves().at(2), true);
    // The curve also feeds the effect's numbered point inputs, counted from 0: inputPoint3 is the
    // fourth point, (0.6, 0.3).
    EXPECT_EQ(vignette->filterObject->valueForKey("inputPoint3").value<Vector>(),
              Vector::withXY(double(float(0.6)), double(float(0.3))));
}

// The model step needs neither a controller nor a panel: fades are kept to [0, 50] on the
// entry, an on-video effect takes the start point, and a damaged dictionary changes nothing.
TEST(ParameterSetApplier, ModelStepPutsFadesAndStartPointOnTheEntryAlone)
{
    // The fake classes have to be registered before createFilter can make one by name.
    registerFakeEffects();
    std::unique_ptr<Filter> made = FilterRegistry::createFilter(QStringLiteral("VignetteEffectFilter"));
    ASSERT_TRUE(made);
    FilterEntry entry;
    entry.filterObject = std::shared_ptr<Filter>(std::move(made));
    auto *effect = dynamic_cast<FakeEffect *>(entry.filterObject.get());
    ASSERT_TRUE(effect);

    // The result holds the fades after limiting, -5 to 0 and 80 to 50, and is empty when the
    // stored fades cannot be used.
    const auto kept = ps::applyPerFilterDictionaryToEntry(
        {{ps::parameterFilterTransitions, QVariantList{-5.0, 80.0}},
         {ps::parameterStartPoint, QVariantList{0.25, 0.75}}},
        entry);
    ASSERT_TRUE(kept);
    EXPECT_EQ(*kept, (QList<double>{0.0, 50.0}));
    EXPECT_EQ(entry.filterTransition, (QList<double>{0.0, 50.0}));
    EXPECT_EQ(effect->start, QPointF(0.25, 0.75));

    // Both fields are damaged here, one by a string and one by NaN. The checks after it rely on
    // the values the first call left on the entry, so the order of the two calls matters.
    EXPECT_FALSE(ps::applyPerFilterDictionaryToEntry(
        {{ps::parameterFilterTransitions, QVariantList{QStringLiteral("x"), 1.0}},
         {ps::parameterStartPoint, QVariantList{std::nan(""), 0.5}}},
        entry));
    EXPECT_EQ(entry.filterTransition, (QList<double>{0.0, 50.0}));
    EXPECT_EQ(effect->start, QPointF(0.25, 0.75));
}

// The counterpart of the on-video case: HueFilter has no start point to follow, so the four stored
// numbers are used as x, y and two times in seconds.
TEST(ParameterSetApplier, PadOfAnEffectOffTheVideoTakesTheStoredPointAndTimes)
{
    EditorFake c;
    FilterEntryRef hue = c.addEffect(QStringLiteral("HueFilter"));
    auto panel = c.addPanel({hue});
    auto *pad = c.addControl(panel, new MousePositionView, QStringLiteral("inputPositionPoint"), hue);
    c.timeScale = 600;
    c.editor.updateFilterParametersFromDictionary(oneFilterSet({valueEntry("inputPositionPoint", QVariantList{0.5, 0.25, 1.5, 3.0})}),
                                           hue->filterObject.get(), false);
    EXPECT_EQ(pad->mousePoint(), QPointF(0.5, 0.25));
    const QVariantList record = c.recordOf(panel, pad)->objectValue.toList();
    // Seconds become ticks of the editor's time scale: 1.5 * 600 = 900 and 3.0 * 600 = 1800. The
    // record lists the point first, then the two times.
    EXPECT_EQ(record.value(1).value<MediaTime>(), MediaTime::make(900, 600));
    EXPECT_EQ(record.value(2).value<MediaTime>(), MediaTime::make(1800, 600));
}

TEST(ParameterSetApplier, CompanionPairSetAppliedToTheMainEffectTakesTheMainFades)
{
    EditorFake c;
    FilterEntryRef companion = c.addEffect(QStringLiteral("HighlightShadowRed"));
    FilterEntryRef main = c.addEffect(QStringLiteral("ToneCurveFilter"));
    // The companion comes first in both the chain and the panel, so index 0 of the set's
    // parameters is the companion's and index 1 the main effect's.
    auto panel = c.addPanel({companion, main});
    auto *mainSlider = c.addControl(panel, new FakeSlider(0, 1), QStringLiteral("inputIntensity"), main, 0.5);
    auto *companionSlider = c.addControl(panel, new FakeSlider(0, 1), QStringLiteral("inputIntensity"), companion, 0.5);
    // The pair is stored under a single filter name but with two parameter dictionaries. Taking
    // the first one for the named effect would give it the companion's fades of 1 and 2 instead of
    // 3 and 4.
    const QVariantMap set{
        {ps::presetFilters, QStringList{QStringLiteral("ToneCurveFilter")}},
        {ps::presetFilterParameters,
         QVariantList{QVariantMap{{ps::parameterFilterIndex, 0}, {ps::parameterFilterTransitions, QVariantList{1.0, 2.0}}},
                      QVariantMap{{ps::parameterFilterIndex, 1}, {ps::parameterFilterTransitions, QVariantList{3.0, 4.0}}}}},
        {ps::presetValues, QVariantList{valueEntry("inputIntensity", 0.125, 0), valueEntry("inputIntensity", 0.875, 1)}}};
    c.editor.updateFilterParametersFromDictionary(set, main->filterObject.get(), false);
    EXPECT_EQ(main->filterTransition, (QList<double>{3.0, 4.0}));
    // Both entries meet only the main effect's controls; the later one stays.
    EXPECT_FLOAT_EQ(mainSlider->floatValue(), 0.875f);
    // The companion is a separate target: applying the pair to the main effect touches neither its
    // slider nor its fades.
    EXPECT_EQ(companionSlider->sets, 0);
    EXPECT_EQ(companion->filterTransition, (QList<double>{0.0, 0.0}));
}

TEST(ParameterSetApplier, PathsLoadAtTheEndAndLookPackRowsRefreshOnlyInPreview)
{
    EditorFake c;
    FilterEntryRef look = c.addEffect(QStringLiteral("CCFilter"));
    FilterEntryRef vignette = c.addEffect(QStringLiteral("VignetteEffectFilter"));
    PathRecord stored;
    stored.pathName = QStringLiteral("P");
    // The path travels as a stored record inside the filter's parameters, next to the fades, and
    // not as one of the set's values.
    const QVariantMap set = oneFilterSet({}, {0.0, 0.0}, {{ps::parameterCurrentPath, stored.storedRecord()}});
    // The row text is set by hand so that a refresh can be seen: export leaves "stale" in place,
    // and preview clears it although the set is applied to the other effect.
    c.setRowText(look->filterObject.get(), QStringLiteral("stale"));

    c.editor.updateFilterParametersFromDictionary(set, vignette->filterObject.get(), true);
    EXPECT_EQ(c.rowText(look->filterObject.get()), QStringLiteral("stale"));
    ASSERT_TRUE(c.effect(vignette)->path);
    EXPECT_EQ(c.effect(vignette)->path->name(), QStringLiteral("P"));
    // The path goes to two places, the effect and the chain's list, and does so in export as well.
    ASSERT_EQ(c.chain.pathsArray().size(), 1);

    c.editor.updateFilterParametersFromDictionary(set, vignette->filterObject.get(), false);
    EXPECT_EQ(c.rowText(look->filterObject.get()), QString());
    EXPECT_EQ(c.chain.pathsArray().size(), 1) << "a path of a listed name is not listed twice";
}

TEST(ParameterSetApplier, ATextFaceIsFoundByItsTitleWhereTheFontsDiffer)
{
    EditorFake c;
    FilterEntryRef text = c.addEffect(QStringLiteral("TextFilter"));
    auto panel = c.addPanel({text});
    FakeTextField field(QString::number(ps::notFound));
    field.text = QStringLiteral("Title");
    c.effect(text)->text = &field;
    c.effect(text)->fonts = {QStringLiteral("DejaVu Sans"), QStringLiteral("Nimbus Sans")};
    // The pop-up works with an index into the face list, here 1 for "Nimbus Sans". An index means
    // nothing on a machine with other fonts, which is why the set also carries the title.
    auto *popUp = c.addControl(panel, new FakePopUp(c.effect(text)->fonts), QStringLiteral("inputSelectedFont"), text,
                               QVariant::fromValue(uint(1)));
    Filter *effect = text->filterObject.get();
    effect->setValue(QStringLiteral("inputSelectedFont"), 1);

    QVariantMap set;
    c.editor.copyFilterParametersAtIndex(0, set, 0);
    // toList and toMap return copies, so later changes to these parameters do not reach the set
    // until they are inserted again.
    QVariantMap parameters = set.value(ps::presetFilterParameters).toList().value(0).toMap();
    EXPECT_EQ(parameters.value(ps::parameterFontName), QVariant(QStringLiteral("Nimbus Sans")));
    EXPECT_EQ(parameters.value(ps::parameterCurrentString), QVariant(QStringLiteral("Title")));

    // This machine has gained a face before it: the title still finds it.
    c.effect(text)->fonts.prepend(QStringLiteral("Added"));
    // The pop-up has its own list of items, so the new face goes into both lists to keep their
    // indexes equal. "Nimbus Sans" moves from 1 to 2.
    popUp->items.prepend(QStringLiteral("Added"));
    c.editor.updateFilterParametersFromDictionary(set, effect, false);
    EXPECT_EQ(effect->numberForKey(QStringLiteral("inputSelectedFont")), 2);

    // A face this machine lacks, or a set without a title: the stored index.
    for (const QVariant &title : {QVariant(QStringLiteral("Gone")), QVariant()}) {
        QVariantMap other = set;
        if (title.isValid())
            parameters.insert(ps::parameterFontName, title);
        else
            parameters.remove(ps::parameterFontName);
        other.insert(ps::presetFilterParameters, QVariantList{parameters});
        c.editor.updateFilterParametersFromDictionary(other, effect, false);
        // Index 1 is now "DejaVu Sans" in the longer list: without a usable title the stored
        // number is taken as it is, even though it names another face.
        EXPECT_EQ(effect->numberForKey(QStringLiteral("inputSelectedFont")), 1) << title.toString().toStdString();
    }
}

} // namespace

namespace {

// Whether an effect takes the start point depends on its class including base classes, so a
// subclass need not be listed by itself.
TEST(ParameterSetApplierClasses, ASubclassOfAnOnVideoClassTakesTheStartPoint)
{
    EditorFake c;
    FilterEntryRef sub = c.addEffect(QStringLiteral("FakeSubclassOfVignette"));
    FilterEntryRef plain = c.addEffect(QStringLiteral("HueFilter"));
    const QVariantMap set = oneFilterSet({}, {0.0, 0.0}, {{ps::parameterStartPoint, QVariantList{0.1, 0.9}}});
    c.editor.updateFilterParametersFromDictionary(set, sub->filterObject.get(), true);
    c.editor.updateFilterParametersFromDictionary(set, plain->filterObject.get(), true);
    EXPECT_EQ(c.effect(sub)->start, QPointF(double(0.1f), double(0.9f)));
    // Counting the calls is stricter than comparing the point: it also catches a start point that
    // was set to the value it already had.
    EXPECT_EQ(c.effect(plain)->startPointSets, 0);
}

} // namespace
