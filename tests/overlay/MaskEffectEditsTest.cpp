// The drawing editor's mask edits reach the real mask effect of the chain: a submask drawn
// into the mask it shows (and its undo) has it render the mask again, a rename does not, and
// removing the mask leaves it without one, its "Masks" menu back at "No mask".

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>

#include "DrawingBench.h"
#include "FakeMaskEffect.h"
#include "controls/Popover.h"
#include "effects/keying/MaskFilter.h"
#include "model/FilterEntry.h"
#include "platform/image/Color.h"
#include "platform/image/FilterAttributes.h"
#include "support/FakePositionPad.h"
#include "support/ImageTestSupport.h"

namespace {

const Rect kFrame(0, 0, 64, 36);

struct MaskEffectBench : DrawingBench
{
    std::shared_ptr<MaskFilter> effect = std::make_shared<MaskFilter>();
    FakeMasksPopUp masksPopUp;
    FakePositionPad pad;
    Image chainImage = Image::imageWithColor(Color(1, 0, 0, 1)).imageByCroppingToRect(kFrame);
    Image original = Image::imageWithColor(Color(0, 0, 1, 1)).imageByCroppingToRect(kFrame);

    MaskEffectBench()
    {
        effect->setMasksPopUpButton(&masksPopUp);
        effect->setMousePositionView(&pad);
        effect->setValue(QStringLiteral("inputSelectedFilter"), 8.0);
        auto entry = std::make_shared<FilterEntry>();
        entry->filterObject = effect;
        chain.appendEntry(entry);
    }
    Image render()
    {
        effect->setValue(kCIInputImageKey, QVariant::fromValue(chainImage));
        effect->setValue(QStringLiteral("inputOriginalImage"), QVariant::fromValue(original));
        return effect->outputImage();
    }
    void stroke(double x)
    {
        if (!view.recordMask())
            controls().recordMaskButton->click();
        const StrokeEvent down{QPointF(x, 100), 0};
        view.mouseDownWithEvent(&down);
        const StrokeEvent move{QPointF(x + 50, 150), 0.1};
        view.mouseDraggedWithEvent(&move);
        view.mouseUp(StrokeEvent{QPointF(x + 50, 200), 0.2});
        settle();
    }
};

} // namespace

TEST(MaskEffectEdits, TheMaskEffectDrawsAgainAfterAnEditAndLosesARemovedMask)
{
    MaskEffectBench b;
    b.controls().addMaskToSelectedMaskCheck->click();
    b.stroke(100);
    ASSERT_EQ(b.chain.masksArray().size(), 1);
    b.controls().maskNamePopover->close();
    const MaskRecordRef mask = b.chain.masksArray().front();
    EXPECT_EQ(b.masksPopUp.titles, (QStringList{"No mask", "Mask 1"}));
    // The user picks it in the effect's "Masks" pop-up.
    b.effect->setCurrentMask(mask);
    b.masksPopUp.selectItemAtIndex(1);
    b.render();
    b.render();
    EXPECT_EQ(b.effect->maskRenderings(), 1u);

    // A submask drawn into it, its undo and its redo: each time the mask is drawn again.
    b.stroke(300);
    ASSERT_TRUE(mask->maskSubmasks && mask->maskSubmasks->size() == 1);
    b.render();
    EXPECT_EQ(b.effect->maskRenderings(), 2u);
    b.undo.undo();
    b.render();
    EXPECT_EQ(b.effect->maskRenderings(), 3u);
    b.undo.redo();
    b.render();
    b.render();
    EXPECT_EQ(b.effect->maskRenderings(), 4u);

    // A rename changes nothing the mask is drawn from.
    b.editor.showMaskPopoverForRename();
    b.controls().maskTextField->setText(QStringLiteral("Face"));
    emit b.controls().maskTextField->returnPressed();
    EXPECT_EQ(b.masksPopUp.titles, (QStringList{"No mask", "Face"}));
    EXPECT_EQ(b.masksPopUp.selected, 1);
    b.render();
    EXPECT_EQ(b.effect->maskRenderings(), 4u);

    // Removed from the options popover (which lists the masks anew): no mask, "No mask"
    // selected, and the chain's image shows whole.
    b.view.openMaskOptionsPopoverFrom(nullptr);
    ASSERT_EQ(b.controls().masksPopUpButton->currentText(), QStringLiteral("Face"));
    b.editor.removeMaskFrom(nullptr);
    EXPECT_FALSE(b.effect->currentMask());
    EXPECT_EQ(b.masksPopUp.titles, QStringList{"No mask"});
    EXPECT_EQ(b.masksPopUp.selected, 0);
    EXPECT_EQ(imagetest::maxDifference(imagetest::render(b.render(), kFrame), imagetest::render(b.chainImage, kFrame)),
              0.0f);
    // Its undo gives the mask back to the effect, drawn afresh.
    b.undo.undo();
    EXPECT_EQ(b.effect->currentMask(), mask);
    EXPECT_EQ(b.masksPopUp.selected, 1);
    b.render();
    EXPECT_EQ(b.effect->maskRenderings(), 5u);
}
