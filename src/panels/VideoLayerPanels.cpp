/*
 * Builds the panels of two layer effects and readies each new effect for the window it appears in.
 * Registration ties an effect's name to a thin wrapper, which calls one shared procedure with the
 * title and whether there is a clip row. That procedure has the builder make the generic panel,
 * grows it, creates the effect's menus, sets the effect up from the playback state, then places
 * the controls. The order matters: the menus must exist before the pop-ups read them, and the
 * panel must have its final height before the frames are computed.
 */
#include "panels/VideoLayerPanels.h"

#include <QLabel>
#include <QPointer>

#include "chain/ChainEditor.h"
#include "controls/FilterView.h"
#include "controls/MousePositionView.h"
#include "effects/FilterClassRegistry.h"
#include "effects/layers/AnimationFilter.h"
#include "model/EffectChain.h"
#include "panels/ControlFactory.h"
#include "panels/EffectPlayerWindow.h"
#include "panels/HandMadePanels.h"
#include "panels/MediaView.h"
#include "model/PlaybackClock.h"
#include "panels/PanelBuilder.h"
#include "panels/PanelBuilders.h"
#include "panels/PanelControlInfo.h"
#include "panels/PanelControls.h"
#include "panels/PanelGeometry.h"
#include "panels/VideoLayerPanelLayout.h"
#include "platform/image/FilterRegistry.h"
#include "platform/media/MutableComposition.h"
#include "model/PlaybackClock.h"
#include "playback/PanelPlayback.h"
#include "playback/PlayedComposition.h"
#include "playback/PlayerState.h"
#include "playback/PreviewSizes.h"

namespace videolayerpanels {
namespace {

// Each name serves twice, as the key its builder is registered under and as the name addFilter
// gets to make the effect, so both uses share one constant.
const QString kAnimationFilter = QStringLiteral("AnimationFilter");
const QString kChromaKeyVideoFilter = QStringLiteral("ChromaKeyVideoFilter");

// The new effect takes its place in the window: its drawing layer, the player, the
// composition and the time it is made at; it starts without media, over the whole
// composition, at the pad's centre, its animations 5 s long.
MediaTime prepareEffect(PanelBuilder &builder, LayerEffect &effect)
{
    const PanelPlayback &playback = builder.playback();
    const PlaybackClock &clock = builder.clock();
    // The clock's time scale can be zero or less; 600 units per second then stands in, so that the
    // times made below have a usable scale.
    const int32_t scale = clock.videoTimeScale() > 0 ? clock.videoTimeScale() : 600;
    effect.setImageRect(Rect());
    const Size preview = playback.currentPreviewSize();
    // The editor has to create the layer at the preview's size before the chain's layer is read
    // below. Without an editor the effect gets whatever layer the chain already holds.
    if (ChainEditor *editor = builder.controlFactory().chainEditor())
        editor->createCGLayerWithSize(preview.width, preview.height);
    effect.setCgLayer(builder.chain().cgLayer());
    effect.setPlayer(playback.playerState().player);
    effect.setCurrentComposition(playback.played().composition);
    effect.setCurrentAudioMix(playback.played().audioMix);
    effect.setCompositionStartTime(clock.compositionStartTime());
    effect.setPreviewScaling(playback.sizes().previewScaling);
    effect.setDrawingSize(preview);
    // The player's time counts from the composition's start time, so the two are added: a start of
    // 10 s with the player at 2 s gives 12 s, or 7200 units at scale 600.
    const MediaTime now = MediaTime::makeWithSeconds(clock.playerCurrentTime() + clock.compositionStartTime(), scale);
    effect.setAnimationStart(MediaTime::zero());
    // The animation spans the played asset's whole duration; with no asset loaded, start and end
    // are both zero.
    effect.setAnimationEnd(playback.played().playerAsset ? playback.played().playerAsset->duration() : MediaTime::zero());
    effect.setCurrentTimeRange(TimeRange::zero());
    effect.setUpdateTimeRangeFromPreset(false);
    effect.setStartPoint(QPointF(0.5, 0.5));
    effect.setVideoTimeScale(scale);
    effect.setCurrentTime(now);
    effect.setTrackID(-1);
    effect.setVolumeMix(0.5);
    // Negative infinity lies before every real time, so no actual frame time can be earlier than
    // this starting value.
    effect.videoReader().setNextFramePresentationTime(MediaTime::negativeInfinity());
    const MediaTime five = MediaTime::makeWithSeconds(5, scale);
    effect.setStartAnimationDuration(five);
    effect.setLiveAnimationDuration(five);
    effect.setEndAnimationDuration(five);
    return now;
}

QWidget *place(FilterView *panel, QWidget *control)
{
    PanelGeometry::addControl(panel, control);
    return control;
}

// Returns null only when the builder makes no panel. clipRow has to reach the growth, the frames,
// the clip menu and the clip pop-up alike, since the layout has a "Clip" frame only when it is
// set.
FilterView *prepareViewForLayerEffect(PanelBuilder &builder, const QString &name, const QString &title, bool clipRow)
{
    using namespace HandMadePanels;
    FilterView *panel = builder.addFilter(name, nullptr, PanelViewMinYMargin, false, title);
    if (!panel)
        return nullptr;
    const double growth = VideoLayerPanelLayout::growth(clipRow);
    // Growing comes before frames() is called, because the frames are measured from the top of the
    // grown panel. The room added is 606 points with the clip row and 543 without.
    growUnderneath(panel, growth);
    // If the panel's effect is not a LayerEffect, the panel is returned with its added room but
    // without the controls placed below.
    auto *effect = dynamic_cast<LayerEffect *>(panelEffect(builder, panel));
    if (!effect)
        return panel;

    // Null for a layer effect of another class. The clip menu and the enabling of live items
    // depend on it; everything else works through LayerEffect alone.
    auto *layer = dynamic_cast<AnimationFilter *>(effect);
    effect->createMenu();
    effect->createStartMenu();
    effect->createLiveMenu();
    effect->createEndMenu();
    if (layer && clipRow)
        layer->createClipMenu();
    // The time the effect is made at is kept, since the position pad further down needs the same
    // value.
    const MediaTime now = prepareEffect(builder, *effect);

    const VideoLayerPanelLayout::Frames f = VideoLayerPanelLayout::frames(panel->height(), clipRow);
    ControlFactory &controls = builder.controlFactory();

    // The trim fields and the duration label: 0, "--" and 0 until a video fills them.
    PanelTextField *trimStart = controls.textFieldTrimBlockWithInfo(blockInfo(f.trimStart));
    trimStart->setFloatValue(0);
    addRecord(builder, panel, trimStart, 0.0, QStringLiteral("trimStart"), effect);
    // The effect is handed both trim fields directly, besides their records, so it can reach the
    // widgets themselves.
    effect->setTrimTextFieldStart(trimStart);
    place(panel, trimStart);
    place(panel, blockLabel(builder, f.startCaption, QStringLiteral("Start Time (s)")));
    PanelTextField *trimEnd = controls.textFieldTrimBlockWithInfo(blockInfo(f.trimEnd));
    trimEnd->setFloatValue(0);
    addRecord(builder, panel, trimEnd, 0.0, QStringLiteral("trimEnd"), effect);
    effect->setTrimTextFieldEnd(trimEnd);
    place(panel, trimEnd);
    place(panel, blockLabel(builder, f.endCaption, QStringLiteral("End Time (s)")));
    place(panel, blockLabel(builder, f.durationCaption, QStringLiteral("Duration")));
    ControlBlockInfo labelInfo = blockInfo(f.durationLabel);
    labelInfo.fontSize = 11;
    QLabel *duration = controls.labelBlockWithInfo(labelInfo, QStringLiteral("--"));
    duration->setAlignment(Qt::AlignCenter);
    duration->setProperty("identifier", QString::fromLatin1(PanelStyle::noComponentIdentifier));
    addRecord(builder, panel, duration, 0.0, QStringLiteral("trimLabelTime"), effect);
    place(panel, duration);

    // The media well, which the effect listens to.
    ControlBlockInfo wellInfo;
    wellInfo.frame = f.well;
    wellInfo.autoresizingMask = 0; // border colour type
    MediaView *well = controls.mediaViewBlockWithInfo(wellInfo);
    effect->setImageView(well);
    place(panel, well);
    place(panel, blockLabel(builder, f.wellCaption, QStringLiteral("Drag and Drop Image or Video")));

    addPositionPad(builder, panel, effect, {f.pad, f.padCaption, 0, now});
    addTitleAndButtons(builder, panel, title, f.heading, f.removeButton, f.pauseButton);

    // The menu rows, bottom up: each pop-up shows the effect's own menu.
    QList<VideoLayerPanelLayout::MenuRow> rows = f.rows;
    // Finds a row by its exact caption, so the captions used below must be spelled as in the
    // layout's frames(). A caption that isn't there yields a default row with empty frames.
    const auto rowFor = [&rows](const QString &caption) {
        for (const auto &row : rows)
            if (row.caption == caption)
                return row;
        return VideoLayerPanelLayout::MenuRow();
    };
    // Adds one row's pop-up and caption and returns the pop-up, which the live animation row needs
    // for its extra wiring. The key names the effect's input that the choice belongs to.
    const auto menuRow = [&](const QString &caption, const QStringList &items, int selected, const QString &key) {
        const VideoLayerPanelLayout::MenuRow row = rowFor(caption);
        PanelPopUpButton *popUp = addPopUp(builder, panel, effect, row.popUpFrame, items, selected, key);
        place(panel, blockLabel(builder, row.captionFrame, caption));
        return popUp;
    };
    menuRow(QStringLiteral("Ending Animation"), effect->endMenu(), 0, QStringLiteral("inputSelectedEndAnimation"));
    PanelPopUpButton *live =
        menuRow(QStringLiteral("Live Animation"), effect->liveMenu(), 0, QStringLiteral("inputSelectedLiveAnimation"));
    if (layer) {
        // Following a path, the layer offers only the live items that still act.
        effect->setLivePopUpButton(live);
        // The pop-up's callback may run long after this procedure has returned. The QPointer turns
        // null once the effect is destroyed, and the callback then returns an empty list instead
        // of using a dead object.
        const QPointer<LayerEffect> owner(effect);
        live->setItemsEnabledWhenOpening([owner] {
            // The effect is asked at each opening, with its live menu as it is then, so the
            // enabled items follow its current state rather than the one at build time.
            return owner ? owner->menuWillOpen(owner->liveMenu()) : QList<bool>();
        });
    }
    menuRow(QStringLiteral("Starting Animation"), effect->startMenu(), 0, QStringLiteral("inputSelectedStartAnimation"));
    // The same condition as for createClipMenu above, so the pop-up is added only when its menu
    // was created.
    if (layer && clipRow)
        menuRow(QStringLiteral("Clip"), layer->clipMenu(), 0, QStringLiteral("inputSelectedClip"));
    menuRow(QStringLiteral("Blend Mode"), effect->menu(), 8, QStringLiteral("inputSelectedFilter"));
    return panel;
}

} // namespace
} // namespace videolayerpanels

void VideoLayerPanels::registerBuilders()
{
    EffectPlayerWindow::installFactory();
    // Each builder serves a single effect, so the name passed to it is ignored.
    const QList<std::pair<QString, PanelBuilders::Builder>> builders{
        {videolayerpanels::kAnimationFilter, [](PanelBuilder &h, const QString &) { return prepareViewForAnimationFilter(h); }},
        {videolayerpanels::kChromaKeyVideoFilter,
         [](PanelBuilder &h, const QString &) { return prepareViewForChromaKeyVideoFilter(h); }},
    };
    // An effect still to come keeps its placeholder and its commands stay hidden.
    for (const auto &[name, builder] : builders)
        if (PanelBuilders::isRealEffect(name))
            PanelBuilders::registerBuilder({name}, builder);
}

FilterView *VideoLayerPanels::prepareViewForAnimationFilter(PanelBuilder &builder)
{
    // The clip flag is on here, which gives five menu rows.
    return videolayerpanels::prepareViewForLayerEffect(builder, videolayerpanels::kAnimationFilter,
                                                       QStringLiteral("Animated Composition"), true);
}

FilterView *VideoLayerPanels::prepareViewForChromaKeyVideoFilter(PanelBuilder &builder)
{
    // With the clip flag off there are four menu rows, and the clip menu is never created.
    return videolayerpanels::prepareViewForLayerEffect(builder, videolayerpanels::kChromaKeyVideoFilter,
                                                       QStringLiteral("Chroma Key (Video)"), false);
}
