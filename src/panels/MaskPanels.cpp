#include "panels/MaskPanels.h"

#include "controls/FilterView.h"
#include "effects/FilterClassRegistry.h"
#include "effects/keying/MaskFilter.h"
#include "model/EffectChain.h"
#include "model/capabilities/FilterPopUpControl.h"
#include "panels/ControlFactory.h"
#include "panels/HandMadePanels.h"
#include "panels/PanelBuilder.h"
#include "panels/PanelBuilders.h"
#include "panels/PanelControlInfo.h"
#include "panels/PanelControls.h"
#include "panels/PanelGeometry.h"
#include "panels/PanelHost.h"
#include "panels/BorderedImageView.h"
#include "platform/image/FilterRegistry.h"
#include "platform/media/MutableComposition.h"
#include "playback/PlaybackEngine.h"

namespace maskpanels {
namespace {

const QString kEffect = QStringLiteral("MaskFilter");
const QString kTitle = QStringLiteral("Mask Filter");
constexpr quint64 kWellColourType = 4; // grey
constexpr uint kPadDotColour = 2;      // grey
constexpr qint64 kTitleColourCode = 5; // grey

// A frame given by its distance from the panel's top edge.
QRectF fromTop(double panelHeight, double x, double top, double width, double height)
{
    return QRectF(x, panelHeight - top - height, width, height);
}

} // namespace
} // namespace maskpanels

MaskPanels::MaskFilterFrames MaskPanels::maskFilterFrames(double panelHeight)
{
    using maskpanels::fromTop;
    const double h = panelHeight;
    MaskFilterFrames f;
    f.removeButton = fromTop(h, 276, 3, 70, 19);
    f.title = fromTop(h, 75, 12, 200, 17);
    f.pauseButton = fromTop(h, 276, 23, 70, 19);
    f.wellLabel = fromTop(h, 10, 41, 200, 17);
    f.padLabel = fromTop(h, 231, 63, 100, 17);
    f.well = fromTop(h, 10, 68, 200, 150);
    f.pad = fromTop(h, 231, 90, 100, 100);
    f.blendLabel = fromTop(h, 44, 224, 200, 17);
    f.blendPopUp = fromTop(h, 54, 251, 180, 26);
    f.masksLabel = fromTop(h, 44, 299, 200, 17);
    f.masksPopUp = fromTop(h, 54, 326, 180, 26);
    return f;
}

QStringList MaskPanels::masksMenu(const QList<MaskRecordRef> &masks)
{
    QStringList items{QStringLiteral("No mask")};
    for (const MaskRecordRef &mask : masks)
        items.append(mask ? mask->name() : QString());
    return items;
}

MediaTime MaskPanels::effectTime(double playerSeconds, double compositionStartSeconds, int32_t scale)
{
    return MediaTime::makeWithSeconds(playerSeconds + compositionStartSeconds, scale);
}

void MaskPanels::registerBuilders()
{
    using maskpanels::kEffect;
    if (FilterRegistry::isRegistered(kEffect) && !FilterClassRegistry::isPlaceholderName(kEffect))
        PanelBuilders::registerBuilder({kEffect}, [](PanelHost &host, const QString &) {
            return prepareViewForMaskFilter(host);
        });
}

FilterView *MaskPanels::prepareViewForMaskFilter(PanelHost &host)
{
    using namespace HandMadePanels;
    using namespace maskpanels;
    FilterView *panel = host.panelBuilder().addFilter(kEffect, nullptr, PanelViewMinYMargin, false, kTitle);
    if (!panel)
        return nullptr;
    growUnderneath(panel, maskFilterGrowth);
    auto *effect = dynamic_cast<MaskFilter *>(panelEffect(host, panel));
    const PlaybackEngine &playback = host.playback();
    const MediaTime now = effectTime(host.playerCurrentTime(), playback.compositionStartTime(), playback.videoTimeScale());
    if (effect) {
        effect->createMenu();
        effect->setImageRect(Rect());
        effect->setPreviewScaling(playback.previewScaling());
        effect->setCurrentMask(nullptr);
        effect->setAnimationStart(MediaTime::zero());
        effect->setAnimationEnd(playback.playerAssetRef() ? playback.playerAssetRef()->duration() : MediaTime::zero());
        effect->setCurrentTime(now);
    }
    const MaskFilterFrames f = maskFilterFrames(panel->height());

    ControlBlockInfo wellInfo = blockInfo(f.well);
    wellInfo.autoresizingMask = kWellColourType;
    BorderedImageView *well = host.controlFactory().imageViewBlockWithInfo(wellInfo);
    if (effect)
        effect->setImageView(well);
    addAt(panel, well, f.well);
    PanelGeometry::addControl(panel, blockLabel(host, f.wellLabel, QStringLiteral("Mask Image")));
    // The pad appends the video view's rectangle entry and gives it to the effect.
    addPositionPad(host, panel, effect, {f.pad, f.padLabel, kPadDotColour, now});
    PanelGeometry::addControl(panel, blockLabel(host, f.title, kTitle, kTitleColourCode));
    using Role = ControlFactory::PanelButtonRole;
    PanelGeometry::addControl(panel, host.controlFactory().titledButtonWithInfo(
                                         blockInfo(f.removeButton), QStringLiteral("Remove"), Role::Remove));
    PanelGeometry::addControl(panel, host.controlFactory().titledButtonWithInfo(
                                         blockInfo(f.pauseButton), QStringLiteral("Pause"), Role::Pause));

    PanelPopUpButton *masks = host.controlFactory().popUpButtonBlockWithInfo(blockInfo(f.masksPopUp));
    for (const QString &item : masksMenu(host.chain().masksArray()))
        masks->addItemWithTitle(item);
    masks->selectItemAtIndex(0);
    if (effect)
        effect->setMasksPopUpButton(masks);
    addRecord(host, panel, masks, QVariant::fromValue(MaskRecordRef()), QStringLiteral("currentMask"), effect);
    PanelGeometry::addControl(panel, masks);
    PanelGeometry::addControl(panel, blockLabel(host, f.masksLabel, QStringLiteral("Custom Masks")));

    addPopUp(host, panel, effect, f.blendPopUp, effect ? effect->menu() : QStringList(), 8,
             QStringLiteral("inputSelectedFilter"));
    PanelGeometry::addControl(panel, blockLabel(host, f.blendLabel, QStringLiteral("Blend Mode")));
    return panel;
}
