// The panels' records as the chain's edits read them: found by view (a deleted view's
// address taken by a new one finds nothing of the old), and the controls still to come of
// a panel made when the records are taken to be changed, or when its effect's are asked for.

#include <gtest/gtest.h>

#include <QWidget>

#include "panels/PanelRecordList.h"
#include "platform/image/Filter.h"

namespace panelrecordlisttest {

FilterEntryRef entryOf(const std::shared_ptr<Filter> &effect)
{
    auto entry = std::make_shared<FilterEntry>();
    entry->filterObject = effect;
    return entry;
}

// A record whose controls come later; `made` counts their making.
FilterPanelRecordRef recordToCome(const std::shared_ptr<Filter> &effect, int &made)
{
    auto record = std::make_shared<FilterPanelRecord>();
    record->filters = {entryOf(effect)};
    record->makeControls = [&made] { ++made; };
    return record;
}

TEST(PanelRecordList, AViewFindsItsFirstRecordAndADeletedViewsAddressFindsNothingOfIt)
{
    PanelRecordList list;
    auto view = std::make_unique<QWidget>();
    const auto first = std::make_shared<FilterPanelRecord>(), second = std::make_shared<FilterPanelRecord>();
    list.addPanelRecord(view.get(), first);
    list.addPanelRecord(view.get(), second);
    EXPECT_EQ(list.panelRecordForView(view.get()), first);

    const QWidget *gone = view.get();
    view.reset();
    EXPECT_EQ(list.panelRecordForView(gone), nullptr);
    auto other = std::make_unique<QWidget>();
    const auto third = std::make_shared<FilterPanelRecord>();
    list.addPanelRecord(other.get(), third);
    EXPECT_EQ(list.panelRecordForView(other.get()), third);

    list.removePanelRecords(other.get());
    EXPECT_EQ(list.panelRecordForView(other.get()), nullptr);
    EXPECT_EQ(std::as_const(list).panelRecords().size(), 2);
    list.clearPanelRecords();
    EXPECT_TRUE(std::as_const(list).panelRecords().isEmpty());
}

TEST(PanelRecordList, ControlsToComeAreMadeForTheirEffectOrWhenTheRecordsAreTakenToChange)
{
    PanelRecordList list;
    const std::shared_ptr<Filter> blur(Filter::filterWithName(QStringLiteral("CIGaussianBlur")));
    const std::shared_ptr<Filter> tint(Filter::filterWithName(QStringLiteral("CIColorControls")));
    ASSERT_TRUE(blur && tint);
    int blurMade = 0, tintMade = 0;
    QWidget blurView, tintView;
    list.addPanelRecord(&blurView, recordToCome(blur, blurMade));
    list.addPanelRecord(&tintView, recordToCome(tint, tintMade));
    EXPECT_TRUE(list.controlsMayBeToCome());

    // Reading the records as they stand makes nothing.
    EXPECT_EQ(std::as_const(list).panelRecords().size(), 2);
    EXPECT_EQ(blurMade + tintMade, 0);

    list.completePanelsOfEffect(blur.get());
    EXPECT_EQ(blurMade, 1);
    EXPECT_EQ(tintMade, 0);
    EXPECT_TRUE(list.controlsMayBeToCome());

    list.panelRecords();
    EXPECT_EQ(tintMade, 1);
    EXPECT_EQ(blurMade, 1) << "made once";
    EXPECT_FALSE(list.controlsMayBeToCome());
}

} // namespace panelrecordlisttest
