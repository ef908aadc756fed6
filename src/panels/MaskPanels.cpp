/*
 * Builds the panels of two mask effects on top of the generic panel that PanelBuilder::addFilter
 * makes. Each prepare function grows that panel, gives the effect its starting values, computes
 * the control frames from the grown height and then adds the controls. The two bands share their
 * upper part through placeTopOfBand and addTopOfBand and differ in the pop-ups beneath it. Growing
 * has to come before the frames, because they are measured down from the panel's new top edge.
 * When the effect is missing or of another class, the controls are still built, with empty effect
 * menus.
 */
#include "panels/MaskPanels.h"

#include <functional>

#include "controls/FilterView.h"
#include "effects/FilterClassRegistry.h"
#include "effects/keying/MaskFilter.h"
#include "effects/stylize/MaskedVariableBlurFilter.h"
#include "model/EffectChain.h"
#include "model/capabilities/FilterPopUpControl.h"
#include "panels/ControlFactory.h"
#include "panels/HandMadePanels.h"
#include "model/PlaybackClock.h"
#include "panels/PanelBuilder.h"
#include "panels/PanelBuilders.h"
#include "panels/PanelControlInfo.h"
#include "panels/PanelControls.h"
#include "panels/PanelGeometry.h"
#include "panels/BorderedImageView.h"
#include "platform/image/FilterRegistry.h"
#include "platform/media/MutableComposition.h"
#include "model/PlaybackClock.h"
#include "playback/PanelPlayback.h"
#include "playback/PlayedComposition.h"
#include "playback/PreviewSizes.h"

namespace maskpanels {
namespace {

const QString kEffect = QStringLiteral("MaskFilter");
const QString kTitle = QStringLiteral("Mask Filter");
// The well, the pad's dot and the title each number their colours differently: grey is 4, 2 and 5
// here, green 2, 1 and 3 below. A code can't be moved from one control to another.
constexpr quint64 kWellColourType = 4; // grey
constexpr uint kPadDotColour = 2;      // grey
constexpr qint64 kTitleColourCode = 5; // grey

const QString kBlurEffect = QStringLiteral("MaskedVariableBlurFilter");
const QString kBlurTitle = QStringLiteral("Masked Variable Blur");
constexpr quint64 kBlurWellColourType = 2; // green
constexpr uint kBlurPadDotColour = 1;      // green
constexpr qint64 kBlurTitleColourCode = 3; // green

// A frame given by its distance from the panel's top edge.
QRectF fromTop(double panelHeight, double x, double top, double width, double height)
{
    // Panel coordinates start at the bottom-left, so y is the frame's lower edge. In a panel 800
    // points high, a frame 3 below the top and 19 high gets y = 800 - 3 - 19 = 778.
    return QRectF(x, panelHeight - top - height, width, height);
}

// The top of both bands: the buttons, the title, the well and the pad with their labels.
template <class Frames>
void placeTopOfBand(Frames &f, double panelHeight)
{
    // Both frame structs compile here because they share the names of these seven rectangles; a
    // rename in one of them has to be made in the other and here.
    const double h = panelHeight;
    f.removeButton = fromTop(h, 276, 3, 70, 19);
    f.title = fromTop(h, 75, 12, 200, 17);
    f.pauseButton = fromTop(h, 276, 23, 70, 19);
    f.wellLabel = fromTop(h, 10, 41, 200, 17);
    f.padLabel = fromTop(h, 231, 63, 100, 17);
    // The well ends 68 + 150 = 218 points below the top, so a band's own controls have to start
    // lower than that.
    f.well = fromTop(h, 10, 68, 200, 150);
    f.pad = fromTop(h, 231, 90, 100, 100);
}

// What the top of a band shows: the well's border colour and label, the pad's dot, the title
// and its colour.
struct BandStyle
{
    // Both prepare functions fill this struct by position, so a change in the order of the fields
    // has to be repeated in their initialisers.
    quint64 wellColourType;
    QString wellLabel;
    uint dotColour;
    QString title;
    qint64 titleColour;
};

// The well (handed to the effect by `giveWell`), the pad with the video view's rectangle
// entry, the title, "Remove" and "Pause".
template <class Frames>
void addTopOfBand(PanelBuilder &builder, FilterView *panel, Filter *effect, const Frames &f, const BandStyle &style,
                  const MediaTime &now, const std::function<void(QObject *)> &giveWell)
{
    using namespace HandMadePanels;
    ControlBlockInfo wellInfo = blockInfo(f.well);
    // The border colour travels to the control factory in the autoresizingMask field of the block
    // info; here it is a colour code, not a resizing rule.
    wellInfo.autoresizingMask = style.wellColourType;
    BorderedImageView *well = builder.controlFactory().imageViewBlockWithInfo(wellInfo);
    // The callback lets each caller hand the well to its own effect class, since this template
    // knows the effect just as a Filter. It runs before this function returns.
    giveWell(well);
    addAt(panel, well, f.well);
    PanelGeometry::addControl(panel, blockLabel(builder, f.wellLabel, style.wellLabel));
    // The pad appends the video view's rectangle entry and gives it to the effect.
    addPositionPad(builder, panel, effect, {f.pad, f.padLabel, style.dotColour, now});
    addTitleAndButtons(builder, panel, style.title, f.title, f.removeButton, f.pauseButton, style.titleColour);
}

} // namespace
} // namespace maskpanels

MaskPanels::MaskFilterFrames MaskPanels::maskFilterFrames(double panelHeight)
{
    using maskpanels::fromTop;
    using maskpanels::placeTopOfBand;
    const double h = panelHeight;
    MaskFilterFrames f;
    placeTopOfBand(f, h);
    f.blendLabel = fromTop(h, 44, 224, 200, 17);
    f.blendPopUp = fromTop(h, 54, 251, 180, 26);
    // The lowest pop-up ends 326 + 26 = 352 points below the top. maskFilterGrowth is 362, which
    // leaves 10 points above the generic rows; a lower control needs a larger growth.
    f.masksLabel = fromTop(h, 44, 299, 200, 17);
    f.masksPopUp = fromTop(h, 54, 326, 180, 26);
    return f;
}

MaskPanels::MaskedVariableBlurFrames MaskPanels::maskedVariableBlurFrames(double panelHeight)
{
    using maskpanels::fromTop;
    using maskpanels::placeTopOfBand;
    const double h = panelHeight;
    MaskedVariableBlurFrames f;
    placeTopOfBand(f, h);
    f.maskLabel = fromTop(h, 44, 236, 200, 17);
    f.maskPopUp = fromTop(h, 54, 263, 180, 26);
    f.gradientLabel = fromTop(h, 44, 299, 200, 17);
    f.gradientPopUp = fromTop(h, 54, 326, 180, 26);
    f.liveLabel = fromTop(h, 44, 362, 200, 17);
    // The last control ends at 389 + 26 = 415 of the 425 points in maskedVariableBlurGrowth, again
    // leaving 10 points.
    f.livePopUp = fromTop(h, 54, 389, 180, 26);
    return f;
}

QStringList MaskPanels::masksMenu(const QList<MaskRecordRef> &masks)
{
    // Item 0 stands for no mask, so the mask at position i of the list is item i + 1. A null
    // record still adds an empty item, which keeps this offset true for the masks after it.
    QStringList items{QStringLiteral("No mask")};
    for (const MaskRecordRef &mask : masks)
        items.append(mask ? mask->name() : QString());
    return items;
}

MediaTime MaskPanels::effectTime(double playerSeconds, double compositionStartSeconds, int32_t scale)
{
    // With the player at 3 s and a composition that starts at 2 s, the effect's time is 5 s,
    // expressed in the given scale.
    return MediaTime::makeWithSeconds(playerSeconds + compositionStartSeconds, scale);
}

void MaskPanels::registerBuilders()
{
    using namespace maskpanels;
    // Without the real effect in the registry no builder is registered for the name. The name
    // passed to the builder is ignored, since each lambda serves one effect.
    if (PanelBuilders::isRealEffect(kEffect))
        PanelBuilders::registerBuilder({kEffect}, [](PanelBuilder &builder, const QString &) {
            return prepareViewForMaskFilter(builder);
        });
    if (PanelBuilders::isRealEffect(kBlurEffect))
        PanelBuilders::registerBuilder({kBlurEffect}, [](PanelBuilder &builder, const QString &) {
            return prepareViewForMaskedVariableBlurFilter(builder);
        });
}

FilterView *MaskPanels::prepareViewForMaskFilter(PanelBuilder &builder)
{
    using namespace HandMadePanels;
    using namespace maskpanels;
    FilterView *panel = builder.addFilter(kEffect, nullptr, PanelViewMinYMargin, false, kTitle);
    if (!panel)
        return nullptr;
    // The height changes here, and maskFilterFrames reads it further down; computing the frames
    // earlier would place the band for the old, lower panel.
    growUnderneath(panel, maskFilterGrowth);
    // The cast gives null for a missing effect or one of another class, which is why each later
    // use of the effect is guarded.
    auto *effect = dynamic_cast<MaskFilter *>(panelEffect(builder, panel));
    const PanelPlayback &playback = builder.playback();
    const PlaybackClock &clock = builder.clock();
    const MediaTime now = effectTime(clock.playerCurrentTime(), clock.compositionStartTime(), clock.videoTimeScale());
    if (effect) {
        // The menu has to exist before effect->menu() is read for the "Blend Mode" pop-up below.
        effect->createMenu();
        effect->setImageRect(Rect());
        effect->setPreviewScaling(playback.sizes().previewScaling);
        effect->setCurrentMask(nullptr);
        effect->setAnimationStart(MediaTime::zero());
        // The effect spans the whole movie; with no player asset the end is zero, the same as the
        // start.
        effect->setAnimationEnd(playback.played().playerAsset ? playback.played().playerAsset->duration() : MediaTime::zero());
        effect->setCurrentTime(now);
    }
    const MaskFilterFrames f = maskFilterFrames(panel->height());
    addTopOfBand(builder, panel, effect, f, {kWellColourType, QStringLiteral("Mask Image"), kPadDotColour, kTitle, kTitleColourCode},
                 now, [effect](QObject *well) {
                     if (effect)
                         effect->setImageView(well);
                 });

    PanelPopUpButton *masks = builder.controlFactory().popUpButtonBlockWithInfo(blockInfo(f.masksPopUp));
    for (const QString &item : masksMenu(builder.chain().masksArray()))
        masks->addItemWithTitle(item);
    // "No mask" is chosen, in step with the null current mask set on the effect above.
    masks->selectItemAtIndex(0);
    if (effect)
        effect->setMasksPopUpButton(masks);
    // The record ties the pop-up to the "currentMask" key, with a null mask as its value, matching
    // the selected first item.
    addRecord(builder, panel, masks, QVariant::fromValue(MaskRecordRef()), QStringLiteral("currentMask"), effect);
    PanelGeometry::addControl(panel, masks);
    PanelGeometry::addControl(panel, blockLabel(builder, f.masksLabel, QStringLiteral("Custom Masks")));

    // The pop-up starts at index 8 of the effect's menu, so reordering that menu changes which
    // mode a new panel shows.
    addPopUp(builder, panel, effect, f.blendPopUp, effect ? effect->menu() : QStringList(), 8,
             QStringLiteral("inputSelectedFilter"));
    PanelGeometry::addControl(panel, blockLabel(builder, f.blendLabel, QStringLiteral("Blend Mode")));
    return panel;
}

FilterView *MaskPanels::prepareViewForMaskedVariableBlurFilter(PanelBuilder &builder)
{
    using namespace HandMadePanels;
    using namespace maskpanels;
    FilterView *panel = builder.addFilter(kBlurEffect, nullptr, PanelViewMinYMargin, false, kBlurTitle);
    if (!panel)
        return nullptr;
    growUnderneath(panel, maskedVariableBlurGrowth);
    auto *effect = dynamic_cast<MaskedVariableBlurFilter *>(panelEffect(builder, panel));
    const PanelPlayback &playback = builder.playback();
    const PlaybackClock &clock = builder.clock();
    // One scale serves the current time, the effect's own time scale and the 5-second cycle, so
    // the three agree.
    const int32_t scale = clock.videoTimeScale();
    const MediaTime now = effectTime(clock.playerCurrentTime(), clock.compositionStartTime(), scale);
    // A new blur runs over the whole movie from the centre, without motion, on 5-second
    // cycles, at the player's time.
    if (effect) {
        // The three menus are created first because the pop-up table below reads them back from
        // the effect.
        effect->createLiveMenu();
        effect->createMaskMenu();
        effect->createGradientMenu();
        effect->setImageRect(Rect());
        effect->setDrawingSize(playback.currentPreviewSize());
        effect->setAnimationStart(MediaTime::zero());
        effect->setAnimationEnd(playback.played().playerAsset ? playback.played().playerAsset->duration() : MediaTime::zero());
        effect->setStartPoint(QPointF(0.5, 0.5));
        effect->setTimeScale(scale);
        effect->setCurrentTime(now);
        effect->setImageRect(Rect());
        effect->setPreviewScaling(playback.sizes().previewScaling);
        effect->setLiveAnimationDuration(MediaTime::makeWithSeconds(5, scale));
    }
    const MaskedVariableBlurFrames f = maskedVariableBlurFrames(panel->height());
    addTopOfBand(builder, panel, effect, f,
                 {kBlurWellColourType, QStringLiteral("Image"), kBlurPadDotColour, kBlurTitle, kBlurTitleColourCode}, now,
                 [effect](QObject *well) {
                     if (effect)
                         effect->setImageView(well);
                 });

    // One row for each pop-up: its frames, its items, the effect key it sets and its label. The
    // rows run from the lowest control to the highest, and the controls are added to the panel in
    // that order.
    const struct
    {
        QRectF popUp, label;
        QStringList items;
        const char *key, *title;
    } popUps[] = {
        {f.livePopUp, f.liveLabel, effect ? effect->liveMenu() : QStringList(), "inputSelectedLiveAnimation",
         "Live Animation"},
        {f.gradientPopUp, f.gradientLabel, effect ? effect->gradientMenu() : QStringList(), "inputSelectedGradient",
         "Gradient"},
        {f.maskPopUp, f.maskLabel, effect ? effect->maskMenu() : QStringList(), "inputSelectedMask", "Mask"},
    };
    for (const auto &p : popUps) {
        // Index 0 selects the first item of each menu.
        addPopUp(builder, panel, effect, p.popUp, p.items, 0, QLatin1String(p.key));
        PanelGeometry::addControl(panel, blockLabel(builder, p.label, QLatin1String(p.title)));
    }
    return panel;
}
