// The panels' side of applying a parameter set: real panel controls follow the records the
// chain's editor wrote, within their own limits.

#include <gtest/gtest.h>

#include "BuilderTestSupport.h"
#include "controls/FilterView.h"
#include "model/FilterControlRecord.h"
#include "model/ParameterSet.h"
#include "panels/PanelControlInfo.h"
#include "panels/PanelControls.h"
#include "panels/ParameterControls.h"
#include "support/TestEnvironment.h"

namespace parametercontrolstest {

using buildertest::BuilderHost;
using buildertest::PanelWindow;

// One panel takes the same set twice, first with no panel sync and then with the host's own, so
// that the two passes differ only in whether the controls are told of the written records.
TEST(ParameterControls, ASetReachesTheEffectAndTheRecordsAndTheControlsFollowOnlyWithThePanels)
{
    namespace ps = ParameterSet;
    PanelWindow c;
    FilterView *panel = c.createViewForFilterName(QStringLiteral("CIColorControls"));
    ASSERT_TRUE(panel);
    const auto record = c.panelRecordForView(panel);
    Filter *effect = record->filters.first()->filterObject.get();
    const auto &[control, saturation] = record->objects.first();
    auto *slider = dynamic_cast<PanelSlider *>(control.data());
    ASSERT_TRUE(slider);
    ASSERT_EQ(saturation->objectKey, QStringLiteral("inputSaturation"));
    // The set's 3.0 has to lie above the slider's maximum. Within the range, a limited value and a
    // plainly copied one would be equal, and the expectations on the slider and the record could
    // not tell them apart.
    ASSERT_LT(slider->maxValue(), 3.0f);
    const QVariantMap set{
        {ps::presetFilters, QStringList{QStringLiteral("CIColorControls")}},
        {ps::presetFilterParameters,
         QVariantList{QVariantMap{{ps::parameterFilterIndex, 0}, {ps::parameterFilterTransitions, QVariantList{0.0, 0.0}}}}},
        {ps::presetValues, QVariantList{QVariantMap{{ps::presetFilterValue, QVariantMap{{"inputSaturation", 3.0}}},
                                                    {ps::presetFilterIndex, 0},
                                                    {ps::presetFilterIdentifier, ps::notFound}}}}};

    for (const bool withPanels : {false, true}) {
        SCOPED_TRACE(withPanels ? "with the panels" : "a chain alone");
        // Slider and effect go back to values other than the expected ones, so each pass proves
        // its own writes and not what the pass before left behind.
        slider->setFloatValue(0.5f);
        effect->setValue(QStringLiteral("inputSaturation"), 1.0);
        c.editor.setPanelSync(withPanels ? &c.panelControls : nullptr);
        c.editor.updateFilterParametersFromDictionary(set, effect, false);
        EXPECT_DOUBLE_EQ(effect->numberForKey(QStringLiteral("inputSaturation")), 3.0);
        EXPECT_FLOAT_EQ(slider->floatValue(), withPanels ? slider->maxValue() : 0.5f);
        // With the panels the record ends at the slider's limited value although the effect keeps
        // the full 3.0; alone, the record holds the 3.0 as the editor wrote it.
        EXPECT_DOUBLE_EQ(saturation->objectValue.toDouble(), withPanels ? double(slider->maxValue()) : 3.0);
    }
}

TEST(ParameterControls, ASliderShowsTheValueWithinItsRangeAndItsRecordKeepsWhatItShows)
{
    BuilderHost host;
    FilterView *panel = host.builder.createViewForFilterName(QStringLiteral("CIColorControls"));
    ASSERT_TRUE(panel);
    const auto &[control, record] = host.panelRecordForView(panel)->objects.first();
    auto *slider = dynamic_cast<PanelSlider *>(control.data());
    ASSERT_TRUE(slider);
    ASSERT_EQ(record->objectKey, QStringLiteral("inputSaturation"));
    const float top = slider->maxValue();
    ParameterControls controls;

    struct Case
    {
        const char *name;
        bool isSaving;
        double stored;
        float shown;
        double kept;
    };
    // The rows depend on their order. 9.0 leaves the slider at its top, and the export row expects
    // it to be there still, because saving does not move the control; its record keeps the stored
    // 0.25.
    for (const Case &k : {Case{"within", false, 0.5, 0.5f, 0.5}, Case{"above the slider", false, 9.0, top, double(top)},
                          Case{"export", true, 0.25, top, 0.25}}) {
        SCOPED_TRACE(k.name);
        record->objectValue = k.stored; // as the model step stores it
        PanelSync::Shown shown;
        shown.number = k.stored;
        shown.isSaving = k.isSaving;
        controls.controlFollowsRecord(slider, *record, shown);
        EXPECT_FLOAT_EQ(slider->floatValue(), k.shown);
        EXPECT_DOUBLE_EQ(record->objectValue.toDouble(), k.kept);
    }
}

TEST(ParameterControls, AMasksMenuChoosesTheTakenMaskNowOrByItsTitleOnceTheLoopHasRun)
{
    BuilderHost host;
    ControlBlockInfo info;
    info.frame = QRectF(10, 10, 150, 22);
    std::unique_ptr<PanelPopUpButton> menu(host.factory.popUpButtonBlockWithInfo(info));
    for (const char *title : {"No Mask", "Oval", "Star"})
        menu->addItemWithTitle(QString::fromLatin1(title));
    FilterControlRecord record;
    ParameterControls controls;

    PanelSync::Shown shown;
    shown.masksMenu = true;
    shown.maskItem = 2;
    shown.maskName = QStringLiteral("Star");
    controls.controlFollowsRecord(menu.get(), record, shown);
    EXPECT_EQ(menu->indexOfSelectedItem(), 2);

    // A rebuilt menu: the title is looked up after the rebuild, not the item number.
    shown.selectMaskLater = true;
    menu->selectItemAtIndex(0);
    controls.controlFollowsRecord(menu.get(), record, shown);
    menu->removeAllItems();
    for (const char *title : {"No Mask", "Star", "Oval"})
        menu->addItemWithTitle(QString::fromLatin1(title));
    // The rebuilt menu stands at item 0, so only the postponed choice can move it. "Star" is now
    // item 1 while `maskItem` still says 2, which is "Oval": an index of 1 can only come from the
    // title.
    menu->selectItemAtIndex(0);
    // The postponed choice waits for the event loop; without this turn of it the menu would still
    // stand at item 0.
    testenv::spin();
    EXPECT_EQ(menu->indexOfSelectedItem(), 1);

    // No mask taken, or an export: none, or left as it is.
    shown = PanelSync::Shown{};
    // The fresh `Shown` carries no item and no name, so the selection goes from 1 back to item 0,
    // "No Mask".
    shown.masksMenu = true;
    controls.controlFollowsRecord(menu.get(), record, shown);
    EXPECT_EQ(menu->indexOfSelectedItem(), 0);
    // Item 2 differs from the item 0 that these same fields chose just before, so staying at 2
    // shows that `isSaving` keeps the menu from being touched.
    menu->selectItemAtIndex(2);
    shown.isSaving = true;
    controls.controlFollowsRecord(menu.get(), record, shown);
    EXPECT_EQ(menu->indexOfSelectedItem(), 2);
}

} // namespace parametercontrolstest
