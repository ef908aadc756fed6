// The mask effect's panel: its band as pure layout, the "Masks" menu and the effect as the
// builder leaves it (timing, mask, blend, well, pad and the rectangle entry).

#include <gtest/gtest.h>

#include "BuilderTestSupport.h"
#include "effects/FilterClassRegistry.h"
#include "effects/keying/MaskFilter.h"
#include "model/EffectChain.h"
#include "model/capabilities/VideoRectangleView.h"
#include "panels/BorderedImageView.h"
#include "panels/HandMadePanels.h"
#include "panels/MaskPanels.h"
#include "panels/PanelBuilders.h"
#include "panels/PanelControls.h"
#include "playback/PlaybackEngine.h"

namespace maskpanelstest {

class VideoView : public QWidget, public VideoRectangleView
{
public:
    QList<VideoRectangleEntryRef> &rectangleObjects() override { return entries; }
    void setDrawingSize(const Size &) override {}
    QList<VideoRectangleEntryRef> entries;
};

MaskRecordRef named(const char *name)
{
    auto mask = std::make_shared<MaskRecord>();
    mask->pathName = QString::fromLatin1(name);
    return mask;
}

TEST(MaskPanels, TheBandTheMenuAndTheEffectTime)
{
    // Distances from the top of a 500-point panel, as the layout table gives them.
    const MaskPanels::MaskFilterFrames f = MaskPanels::maskFilterFrames(500);
    struct Case
    {
        const char *control;
        QRectF frame;
        double x, top, width, height;
    };
    const Case cases[] = {
        {"remove", f.removeButton, 276, 3, 70, 19},   {"title", f.title, 75, 12, 200, 17},
        {"pause", f.pauseButton, 276, 23, 70, 19},    {"well label", f.wellLabel, 10, 41, 200, 17},
        {"pad label", f.padLabel, 231, 63, 100, 17},  {"well", f.well, 10, 68, 200, 150},
        {"pad", f.pad, 231, 90, 100, 100},            {"blend label", f.blendLabel, 44, 224, 200, 17},
        {"blend", f.blendPopUp, 54, 251, 180, 26},    {"masks label", f.masksLabel, 44, 299, 200, 17},
        {"masks", f.masksPopUp, 54, 326, 180, 26},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.frame, QRectF(c.x, 500 - c.top - c.height, c.width, c.height)) << c.control;
    EXPECT_EQ(MaskPanels::maskFilterGrowth, 362);

    EXPECT_EQ(MaskPanels::masksMenu({}), QStringList{QStringLiteral("No mask")});
    EXPECT_EQ(MaskPanels::masksMenu({named("A"), named("B")}),
              (QStringList{QStringLiteral("No mask"), QStringLiteral("A"), QStringLiteral("B")}));
    EXPECT_EQ(MaskPanels::effectTime(3, 2, 600), MediaTime::makeWithSeconds(5, 600));
}

TEST(MaskPanels, TheBuilderLeavesTheEffectWithoutAMaskAtSourceOver)
{
    buildertest::BuilderHost c;
    VideoView view;
    c.setVideoView(&view);
    c.currentTime = 3.0;
    c.playback().setVideoTimeScale(600);
    c.playback().setCompositionStartTime(2.0);
    c.playback().setPreviewScaling(0.5);
    c.chain().masksArray() = {named("A"), named("B")};
    FilterClassRegistry::registerFilterClasses();
    registerHandMadePanelBuilders();
    ASSERT_TRUE(PanelBuilders::builderForName(QStringLiteral("MaskFilter")));
    QWidget *panel = c.builder.createViewForFilterName(QStringLiteral("MaskFilter"));
    ASSERT_TRUE(panel);
    const auto record = c.panelRecordForView(panel);
    auto *effect = dynamic_cast<MaskFilter *>(record->filters.first()->filterObject.get());
    ASSERT_TRUE(effect);
    EXPECT_EQ(effect->currentTime(), MediaTime::makeWithSeconds(5, 600));
    EXPECT_EQ(effect->animationStart(), MediaTime::zero());
    EXPECT_EQ(effect->previewScaling(), 0.5);
    EXPECT_FALSE(effect->currentMask());
    EXPECT_EQ(effect->valueForKey(QStringLiteral("inputSelectedFilter")).toInt(), 8);
    EXPECT_TRUE(dynamic_cast<BorderedImageView *>(effect->imageView()));
    EXPECT_TRUE(effect->mousePositionView());
    ASSERT_FALSE(view.entries.isEmpty());
    EXPECT_EQ(effect->positionDictionary(), view.entries.last());
    auto *masks = dynamic_cast<PanelPopUpButton *>(effect->masksPopUpButton());
    ASSERT_TRUE(masks);
    EXPECT_EQ(masks->numberOfItems(), 3);
    EXPECT_EQ(masks->itemTitleAtIndex(2), QStringLiteral("B"));
    EXPECT_EQ(masks->indexOfSelectedItem(), 0);
    bool maskRecord = false;
    for (const auto &[control, controlRecord] : record->objects)
        maskRecord |= controlRecord->objectKey == QLatin1String("currentMask") && control == masks;
    EXPECT_TRUE(maskRecord);
}

} // namespace maskpanelstest
