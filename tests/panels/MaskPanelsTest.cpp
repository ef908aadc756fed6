// The panels of the mask effect and the masked variable blur: their bands as pure layout, the
// "Masks" menu and the effects as the builders leave them (timing, mask, blend or the three
// pop-ups, well, pad and the rectangle entry).

#include <gtest/gtest.h>

#include "BuilderTestSupport.h"
#include "effects/FilterClassRegistry.h"
#include "effects/keying/MaskFilter.h"
#include "effects/stylize/MaskedVariableBlurFilter.h"
#include "model/EffectChain.h"
#include "model/capabilities/VideoRectangleView.h"
#include "panels/BorderedImageView.h"
#include "panels/HandMadePanels.h"
#include "panels/MaskPanels.h"
#include "panels/PanelBuilders.h"
#include "panels/PanelControls.h"
#include "playback/PlaybackEngine.h"

namespace maskpanelstest {

// Checks panel layouts as plain arithmetic, then builds both panels through a BuilderHost and
// reads back the effect that each panel's record holds. Every expected time rests on setUpWindow,
// which fixes the player time, composition start, time scale and preview scaling before a panel is
// created. VideoView stands in for the player's view: its public entry list lets a test compare
// the last rectangle entry with the one the effect refers to. Expectations on pop-ups look at the
// control and at the control record that ties it to an input key.
class VideoView : public QWidget, public VideoRectangleView
{
public:
    QList<VideoRectangleEntryRef> &rectangleObjects() override { return entries; }
    // Does nothing, so the drawing size expected of the blur effect cannot have come back through
    // this view.
    void setDrawingSize(const Size &) override {}
    QList<VideoRectangleEntryRef> entries;
};

// Only the path name is filled in, as that is the text the masks menu shows.
MaskRecordRef named(const char *name)
{
    auto mask = std::make_shared<MaskRecord>();
    mask->pathName = QString::fromLatin1(name);
    return mask;
}

// The player at 3 s into a composition that starts at 2 s, the preview at half size, with
// the builders of the real effects.
void setUpWindow(buildertest::BuilderHost &c, VideoView &view)
{
    c.setVideoView(&view);
    // Added to the composition start of 2 s set below, this gives the 5 s the builder tests expect
    // as the effect's current time.
    c.playerTime = 3.0;
    {
        // Works on a copy and hands it back through adoptMedium. The time scale of 600 must be in
        // place before a panel is built, since the expected times are made with it.
        PlayedMedium medium = c.playback().medium();
        medium.videoTimeScale = 600;
        c.playback().adoptMedium(std::move(medium));
    }
    c.playback().playerState().compositionStartTime = 2.0;
    c.playback().sizes().previewScaling = 0.5;
    // Both registrations come before any lookup by name: the tests ask for a builder and then for
    // a view, which needs the effect's class as well.
    FilterClassRegistry::registerFilterClasses();
    registerHandMadePanelBuilders();
}

TEST(MaskPanels, TheBandTheMenuAndTheEffectTime)
{
    // Distances from the top of a 500-point panel, as the layout table gives them for the two
    // bands, row by row (a top of -1: the mask effect's band has no such control).
    const MaskPanels::MaskFilterFrames f = MaskPanels::maskFilterFrames(500);
    const MaskPanels::MaskedVariableBlurFrames b = MaskPanels::maskedVariableBlurFrames(500);
    struct Row
    {
        const char *control;
        QRectF mask, blur;
        // Both bands share x, width and height in each row; only the distance from the top can
        // differ.
        double x, maskTop, blurTop, width, height;
    };
    const Row rows[] = {
        {"remove", f.removeButton, b.removeButton, 276, 3, 3, 70, 19},
        {"title", f.title, b.title, 75, 12, 12, 200, 17},
        {"pause", f.pauseButton, b.pauseButton, 276, 23, 23, 70, 19},
        {"well label", f.wellLabel, b.wellLabel, 10, 41, 41, 200, 17},
        {"pad label", f.padLabel, b.padLabel, 231, 63, 63, 100, 17},
        {"well", f.well, b.well, 10, 68, 68, 200, 150},
        {"pad", f.pad, b.pad, 231, 90, 90, 100, 100},
        {"first label", f.blendLabel, b.maskLabel, 44, 224, 236, 200, 17},
        {"first pop-up", f.blendPopUp, b.maskPopUp, 54, 251, 263, 180, 26},
        {"second label", f.masksLabel, b.gradientLabel, 44, 299, 299, 200, 17},
        {"second pop-up", f.masksPopUp, b.gradientPopUp, 54, 326, 326, 180, 26},
        {"third label", {}, b.liveLabel, 44, -1, 362, 200, 17},
        {"third pop-up", {}, b.livePopUp, 54, -1, 389, 180, 26},
    };
    // Tops are measured downwards but the frames have their origin at the bottom, so y = 500 - top
    // - height. The remove button, 3 from the top and 19 high, gets y = 478.
    for (const Row &r : rows) {
        // The last two rows hold an empty rectangle for the mask effect. Without this check the
        // third label would be compared with a frame at y = 500 + 1 - 17 = 484.
        if (r.maskTop >= 0) {
            EXPECT_EQ(r.mask, QRectF(r.x, 500 - r.maskTop - r.height, r.width, r.height)) << r.control;
        }
        EXPECT_EQ(r.blur, QRectF(r.x, 500 - r.blurTop - r.height, r.width, r.height)) << r.control;
    }
    // Each growth ends 10 points below the lowest pop-up: 326 + 26 + 10 = 362 here, and 389 + 26 +
    // 10 = 425 for the blur.
    EXPECT_EQ(MaskPanels::maskFilterGrowth, 362);
    EXPECT_EQ(MaskPanels::maskedVariableBlurGrowth, 425);

    // "No mask" is there even for an empty list, so the mask at index i stands at item i + 1: B,
    // at index 1, becomes item 2.
    EXPECT_EQ(MaskPanels::masksMenu({}), QStringList{QStringLiteral("No mask")});
    EXPECT_EQ(MaskPanels::masksMenu({named("A"), named("B")}),
              (QStringList{QStringLiteral("No mask"), QStringLiteral("A"), QStringLiteral("B")}));
    // The two times are added, 3 + 2 = 5 s, and expressed in the given time scale: 3000 units of
    // 1/600 s.
    EXPECT_EQ(MaskPanels::effectTime(3, 2, 600), MediaTime::makeWithSeconds(5, 600));
}

TEST(MaskPanels, TheBuilderLeavesTheEffectWithoutAMaskAtSourceOver)
{
    buildertest::BuilderHost c;
    VideoView view;
    setUpWindow(c, view);
    // Set before the panel is created, because the builder fills the pop-up from the chain: two
    // masks and "No mask" make the three items expected below.
    c.chain().masksArray() = {named("A"), named("B")};
    ASSERT_TRUE(PanelBuilders::builderForName(QStringLiteral("MaskFilter")));
    QWidget *panel = c.builder.createViewForFilterName(QStringLiteral("MaskFilter"));
    ASSERT_TRUE(panel);
    const auto record = c.panelRecordForView(panel);
    // The cast gives null if the panel's first filter is of another class, and the assertion after
    // it stops the test before the pointer is used.
    auto *effect = dynamic_cast<MaskFilter *>(record->filters.first()->filterObject.get());
    ASSERT_TRUE(effect);
    EXPECT_EQ(effect->currentTime(), MediaTime::makeWithSeconds(5, 600));
    EXPECT_EQ(effect->animationStart(), MediaTime::zero());
    EXPECT_EQ(effect->previewScaling(), 0.5);
    EXPECT_FALSE(effect->currentMask());
    // Unlike the masks pop-up, which starts at item 0, this input starts at 8.
    EXPECT_EQ(effect->valueForKey(QStringLiteral("inputSelectedFilter")).toInt(), 8);
    EXPECT_TRUE(dynamic_cast<BorderedImageView *>(effect->imageView()));
    EXPECT_TRUE(effect->mousePositionView());
    // Must be an assertion that ends the test, as last() may not be called on an empty list.
    ASSERT_FALSE(view.entries.isEmpty());
    EXPECT_EQ(effect->positionDictionary(), view.entries.last());
    auto *masks = dynamic_cast<PanelPopUpButton *>(effect->masksPopUpButton());
    ASSERT_TRUE(masks);
    EXPECT_EQ(masks->numberOfItems(), 3);
    EXPECT_EQ(masks->itemTitleAtIndex(2), QStringLiteral("B"));
    EXPECT_EQ(masks->indexOfSelectedItem(), 0);
    // Key and control have to match in the same entry; a record for "currentMask" that belongs to
    // another control does not count.
    bool maskRecord = false;
    for (const auto &[control, controlRecord] : record->objects)
        maskRecord |= controlRecord->objectKey == QLatin1String("currentMask") && control == masks;
    EXPECT_TRUE(maskRecord);
}

TEST(MaskPanels, TheBlurBuilderStartsFromTheCentreWithTheRadialGradient)
{
    buildertest::BuilderHost c;
    VideoView view;
    setUpWindow(c, view);
    // Given before the panel is built, as the effect's drawing size is expected to equal it.
    c.playback().sizes().currentPreviewSize = Size{960, 540};
    ASSERT_TRUE(PanelBuilders::builderForName(QStringLiteral("MaskedVariableBlurFilter")));
    ASSERT_TRUE(PanelBuilders::buildsRealEffect(QStringLiteral("MaskedVariableBlurFilter")));
    QWidget *panel = c.builder.createViewForFilterName(QStringLiteral("MaskedVariableBlurFilter"));
    ASSERT_TRUE(panel);
    const auto record = c.panelRecordForView(panel);
    auto *effect = dynamic_cast<MaskedVariableBlurFilter *>(record->filters.first()->filterObject.get());
    ASSERT_TRUE(effect);
    EXPECT_EQ(effect->currentTime(), MediaTime::makeWithSeconds(5, 600));
    EXPECT_EQ(effect->animationStart(), MediaTime::zero());
    EXPECT_EQ(effect->previewScaling(), 0.5);
    EXPECT_EQ(effect->drawingSize(), (Size{960, 540}));
    // A fraction of the drawing size, not points: the centre of 960 × 540 would otherwise be (480,
    // 270).
    EXPECT_EQ(effect->startPoint(), QPointF(0.5, 0.5));
    EXPECT_EQ(effect->timeScale(), 600);
    EXPECT_EQ(effect->liveAnimationDuration(), MediaTime::makeWithSeconds(5, 600));
    EXPECT_EQ(effect->imageRect(), Rect());
    EXPECT_TRUE(dynamic_cast<BorderedImageView *>(effect->imageView()));
    EXPECT_TRUE(effect->mousePositionView());
    ASSERT_FALSE(view.entries.isEmpty());
    EXPECT_EQ(effect->positionDictionary(), view.entries.last());

    // The three pop-ups at item 0, their inputs at 0, each with its control record.
    const struct
    {
        const char *key;
        // The live menu is taken from the effect itself, so the loop only shows that the pop-up
        // agrees with it; its length of 13 is checked separately at the end.
        QStringList items;
    } popUps[] = {
        {"inputSelectedMask", {"Gradient", "Image"}},
        {"inputSelectedGradient", {"Radial Gradient", "Gaussian Gradient"}},
        {"inputSelectedLiveAnimation", effect->liveMenu()},
    };
    for (const auto &p : popUps) {
        SCOPED_TRACE(p.key);
        EXPECT_EQ(effect->valueForKey(QLatin1String(p.key)).toInt(), 0);
        // Stays null when no record has the key or its control is no pop-up; the assertion below
        // then ends the test before it is used.
        PanelPopUpButton *popUp = nullptr;
        for (const auto &[control, controlRecord] : record->objects)
            if (controlRecord->objectKey == QLatin1String(p.key))
                popUp = dynamic_cast<PanelPopUpButton *>(control.data());
        ASSERT_TRUE(popUp);
        EXPECT_EQ(popUp->numberOfItems(), p.items.size());
        EXPECT_EQ(popUp->itemTitleAtIndex(p.items.size() - 1), p.items.last());
        EXPECT_EQ(popUp->indexOfSelectedItem(), 0);
    }
    EXPECT_EQ(effect->liveMenu().size(), 13);
}

} // namespace maskpanelstest
