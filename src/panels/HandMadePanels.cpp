/*
 * Builds the panels of the effects placed on a point and holds the helpers that hand-made panels
 * share; it also starts the registration of the other hand-made groups. Registration ties effect
 * names to builders. A builder first lets the generic addFilter make the effect, its rows and its
 * panel record, then finds the effect again through that record, makes room in the panel and adds
 * its own pad, pop-ups and buttons. The panel record is the shared state: each pad and pop-up is
 * noted there with its starting value. Room must be made before a builder adds controls, since
 * growing the panel moves what it already holds.
 */
#include "panels/HandMadePanels.h"
#include "panels/PanelRecordList.h"

#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QRectF>
#include <QScrollArea>
#include <QScrollBar>

#include "chain/FilterPanelRecord.h"
#include "controls/FilterView.h"
#include "controls/MousePositionView.h"
#include "effects/FilterClassRegistry.h"
#include "model/capabilities/AnimationTimeFilter.h"
#include "model/capabilities/CurrentTimeFilter.h"
#include "model/capabilities/DistortionPanelFilter.h"
#include "model/capabilities/LiveAnimationFilter.h"
#include "model/capabilities/PlacedFilter.h"
#include "model/capabilities/PositionPadFilter.h"
#include "model/capabilities/StartPointFilter.h"
#include "model/capabilities/VideoRectangleView.h"
#include "overlay/TiltShiftLayer.h"
#include "panels/AudioPanels.h"
#include "panels/BorderedImageView.h"
#include "panels/LUTPanel.h"
#include "panels/LookPackPanel.h"
#include "panels/MaskPanels.h"
#include "panels/Object3DPanel.h"
#include "panels/PanelBuilders.h"
#include "panels/PanelControlInfo.h"
#include "panels/PanelControls.h"
#include "model/PlaybackClock.h"
#include "panels/PanelBuilder.h"
#include "chain/ChainEditor.h"
#include "panels/ControlFactory.h"
#include "panels/PictureBlendPanels.h"
#include "panels/PanelGeometry.h"
#include "panels/PointPanelLayout.h"
#include "panels/TextPanel.h"
#include "panels/ToneCurvePanel.h"
#include "panels/VideoLayerPanels.h"
#include "platform/image/Filter.h"
#include "platform/image/FilterRegistry.h"
#include "platform/media/MutableComposition.h"
#include "model/PlaybackClock.h"
#include "playback/PanelPlayback.h"
#include "playback/PlayedComposition.h"

// Has to run before panels are asked for, because a name without a registered builder gets the
// generic panel or none. A new hand-made group needs its call here.
void registerHandMadePanelBuilders()
{
    LookPackPanel::registerBuilders();
    ToneCurvePanel::registerBuilders();
    LUTPanel::registerBuilders();
    registerPointCentredBuilders();
    VideoLayerPanels::registerBuilders();
    AudioPanels::registerBuilders();
    PictureBlendPanels::registerBuilders();
    Object3DPanel::registerBuilders();
    TextPanel::registerBuilders();
    MaskPanels::registerBuilders();
}

namespace HandMadePanels {

namespace {

constexpr double labelFontSize = 13;

} // namespace

// The flexible bottom margin keeps a control at its distance from the panel's top when the panel's
// height changes.
ControlBlockInfo blockInfo(const QRectF &frame)
{
    ControlBlockInfo info;
    info.frame = frame;
    info.autoresizingMask = PanelViewMinYMargin;
    return info;
}

// Only makes the label. The caller still has to put it into the panel with addControl.
QLabel *blockLabel(PanelBuilder &builder, const QRectF &frame, const QString &text, qint64 colorCode)
{
    ControlBlockInfo info = blockInfo(frame);
    info.fontSize = labelFontSize;
    info.colorCode = colorCode;
    return builder.controlFactory().labelBlockWithInfo(info, text);
}

// Asks the bar for its size hint, not its current width, so the result does not depend on the bar
// being shown or laid out. Without a scroll area it is 0.
double scrollerWidth(const PanelBuilder &builder)
{
    const QScrollArea *column = builder.views().scrollView;
    const QScrollBar *bar = column ? column->verticalScrollBar() : nullptr;
    return bar ? bar->sizeHint().width() : 0;
}

} // namespace HandMadePanels


// ---- Wiring shared by the hand-made builders ----------------------------------------------

namespace HandMadePanels {

// Reads the first effect in the panel's record, which is the one addFilter has just added when the
// panel is new. Returns null when there is no record, no entry or an empty entry. The entry keeps
// ownership, so the pointer must not be deleted or kept beyond it.
Filter *panelEffect(PanelBuilder &builder, FilterView *panel)
{
    const FilterPanelRecordRef record = builder.panelRecords().panelRecordForView(panel);
    return record && !record->filters.isEmpty() && record->filters.first()
               ? record->filters.first()->filterObject.get()
               : nullptr;
}

// Does nothing when the panel has no record, so it must come after addFilter has made one. The
// control is held weakly, and the record does not keep the effect alive either.
void addRecord(PanelBuilder &builder, FilterView *panel, QObject *control, const QVariant &value,
               const QString &key, Filter *effect)
{
    if (const FilterPanelRecordRef record = builder.panelRecords().panelRecordForView(panel)) {
        record->objects.append({QPointer<QObject>(control), std::make_shared<FilterControlRecord>(FilterControlRecord{
                                                                value, key, QPointer<Filter>(effect)})});
    }
}

void addAt(FilterView *panel, QWidget *control, const QRectF &frame)
{
    PanelGeometry::setFrame(control, frame);
    PanelGeometry::setAutoresizingMask(control, PanelViewMinYMargin);
    PanelGeometry::addControl(panel, control);
}

// The controls a builder found in the generic part, before it adds its own.
QList<QWidget *> controlsOf(FilterView *panel)
{
    // Looks at direct children only. Children that are not widgets drop out through the cast, and
    // those that are windows of their own are left out because they have no place in the panel's
    // layout.
    QList<QWidget *> controls;
    for (QObject *child : panel->children()) {
        auto *control = qobject_cast<QWidget *>(child);
        if (control && !control->isWindow())
            controls.append(control);
    }
    return controls;
}

// Grows the panel by `growth` and puts the generic rows back where the generic builder
// made them, at the bottom (their flexible bottom margin lifted them with the top).
void growUnderneath(FilterView *panel, double growth)
{
    // The list is taken before the height changes and covers whatever is in the panel at that
    // moment. Call this before adding hand-made controls, or they would be moved as well.
    const QList<QWidget *> generic = controlsOf(panel);
    PanelGeometry::setPanelHeight(panel, panel->height() + growth);
    // With a growth of 100, a row at y 10 counted from the bottom is lifted to 110 by the resize
    // and brought back to 10 here. The free strip ends up above the generic rows.
    for (QWidget *control : generic)
        PanelGeometry::setFrame(control, PanelGeometry::frame(control).translated(0, -growth));
}


// The pad wired to the effect, the controller, the record and the video view (steps of
// every builder); the effect keeps its rectangle entry when it has one.
MousePositionView *addPositionPad(PanelBuilder &builder, FilterView *panel, Filter *effect,
                                  const PadSetUp &setUp)
{
    auto *pad = new MousePositionView;
    pad->setMouseColor(setUp.dotColour);
    // This and the later casts give null for a null effect or one without the capability, so just
    // that step is skipped and the pad is still built.
    if (auto *placed = dynamic_cast<PositionPadFilter *>(effect))
        placed->setMousePositionView(pad);
    addAt(panel, pad, setUp.frame);
    // The panels' shadow: black, blur 6, one point up.
    auto *shadow = new QGraphicsDropShadowEffect(pad);
    shadow->setColor(Qt::black);
    shadow->setBlurRadius(6);
    // Qt's y axis points down, so a negative offset moves the shadow up.
    shadow->setOffset(0, -1);
    pad->setGraphicsEffect(shadow);
    // The starting value is a list of three: the pad's point, the time from the set-up and a zero
    // time. Code that reads this record must expect a list, unlike the single number of a pop-up.
    addRecord(builder, panel, pad,
              QVariantList{pad->mousePoint(), QVariant::fromValue(setUp.time), QVariant::fromValue(MediaTime::zero())},
              QStringLiteral("inputPositionPoint"), effect);
    // One shared entry goes both into the view's list and to the effect, so the two work on the
    // same rectangle. It begins with an empty Rect and points weakly at the effect. Without a
    // video rectangle view this step is left out.
    if (VideoRectangleView *view = builder.editor().videoRectangleView()) {
        auto entry = std::make_shared<VideoRectangleEntry>(VideoRectangleEntry{Rect(), QPointer<Filter>(effect)});
        view->rectangleObjects().append(entry);
        view->setDrawingSize(builder.playback().currentPreviewSize());
        if (auto *placed = dynamic_cast<PlacedFilter *>(effect))
            placed->setPositionDictionary(entry);
    }
    builder.controlFactory().bindToViewControlsEnabled(pad, "acceptsMouseEvents");
    PanelGeometry::addControl(panel, HandMadePanels::blockLabel(builder, setUp.labelFrame, QStringLiteral("Position")));
    return pad;
}

// Shows the items with `selected` chosen and writes the same index into the effect, so both agree
// before the user touches the pop-up. Without an effect the control and its record are still made.
PanelPopUpButton *addPopUp(PanelBuilder &builder, FilterView *panel, Filter *effect, const QRectF &frame,
                           const QStringList &items, int selected, const QString &key)
{
    PanelPopUpButton *popUp = builder.controlFactory().popUpButtonBlockWithInfo(HandMadePanels::blockInfo(frame));
    for (const QString &item : items)
        popUp->addItemWithTitle(item);
    // The items have to be in place first, since the index refers to them.
    popUp->selectItemAtIndex(selected);
    if (effect)
        effect->setValue(key, selected);
    // The record keeps the index as an unsigned number, whereas the effect receives an int.
    addRecord(builder, panel, popUp, QVariant::fromValue(uint(selected)), key, effect);
    PanelGeometry::addControl(panel, popUp);
    return popUp;
}

// For panels whose generic part was asked for without a title and buttons. On a complete panel
// they would appear twice.
void addTitleAndButtons(PanelBuilder &builder, FilterView *panel, const QString &title, const QRectF &titleFrame,
                        const QRectF &removeFrame, const QRectF &pauseFrame, qint64 titleColour)
{
    PanelGeometry::addControl(panel, HandMadePanels::blockLabel(builder, titleFrame, title, titleColour));
    ControlFactory &controls = builder.controlFactory();
    using Role = ControlFactory::PanelButtonRole;
    PanelGeometry::addControl(panel, controls.titledButtonWithInfo(HandMadePanels::blockInfo(removeFrame),
                                                                   QStringLiteral("Remove"), Role::Remove));
    PanelGeometry::addControl(panel, controls.titledButtonWithInfo(HandMadePanels::blockInfo(pauseFrame),
                                                                   QStringLiteral("Pause"), Role::Pause));
}

} // namespace HandMadePanels

// ---- The panels of the effects placed on a point ------------------------------------
// The wiring of their position pad: the pad given to the effect and to the controller, its
// control record, the effect's rectangle entry on the video view, and the live-animation
// set-up. Their frames are PointPanelLayout's.

namespace pointcentredpanels {
namespace {

using HandMadePanels::addAt;
using HandMadePanels::addPopUp;
using HandMadePanels::addPositionPad;
using HandMadePanels::addRecord;
using HandMadePanels::addTitleAndButtons;
using HandMadePanels::growUnderneath;
using HandMadePanels::panelEffect;
using HandMadePanels::PadSetUp;

constexpr uint kDepthOfFieldDotColour = 3;
// Despite its name, this goes into the autoresizing mask of the image well's description.
constexpr quint64 kWellColourType = 0;
// These two keys name both the effect's value and the pop-up's control record, so they have to
// match the keys the effect knows.
const QString kLiveKey = QStringLiteral("inputSelectedLiveAnimation");
const QString kKindKey = QStringLiteral("inputSelectedFilter");

// Resets the image rectangle and passes on the current preview size. Effects without a position
// pad are left untouched.
void setUpPlacement(PanelBuilder &builder, Filter *effect)
{
    if (auto *placed = dynamic_cast<PositionPadFilter *>(effect)) {
        placed->setImageRect(Rect());
        placed->setDrawingSize(builder.playback().currentPreviewSize());
    }
}

// A new animated effect runs over the whole composition from the centre, without motion,
// on 5-second cycles, at the player's time.
MediaTime setUpTiming(PanelBuilder &builder, Filter *effect)
{
    const PanelPlayback &playback = builder.playback();
    const PlaybackClock &clock = builder.clock();
    const int32_t scale = clock.videoTimeScale();
    // The player's time counts from the start of the composition's range, so that start is added:
    // a player at 2 s with a start of 3 s gives 5 s.
    const MediaTime now = MediaTime::makeWithSeconds(clock.playerCurrentTime() + clock.compositionStartTime(), scale);
    if (auto *timed = dynamic_cast<AnimationTimeFilter *>(effect)) {
        timed->setAnimationStart(MediaTime::zero());
        // Without an asset the end is zero like the start, which leaves an empty range.
        timed->setAnimationEnd(playback.played().playerAsset ? playback.played().playerAsset->duration() : MediaTime::zero());
    }
    if (auto *placed = dynamic_cast<StartPointFilter *>(effect))
        placed->setStartPoint(QPointF(0.5, 0.5));
    auto *live = dynamic_cast<LiveAnimationFilter *>(effect);
    if (live)
        live->setTimeScale(scale);
    if (auto *timed = dynamic_cast<CurrentTimeFilter *>(effect))
        timed->setCurrentTime(now);
    setUpPlacement(builder, effect);
    if (live)
        live->setLiveAnimationDuration(MediaTime::makeWithSeconds(5, scale));
    // Handed back so that the pad's control record starts from the very time given to the effect.
    return now;
}

// Depth of field, zoom blur and transform: one behaviour, three effects.
FilterView *completePanelWithPad(PanelBuilder &builder, const QString &name, const QString &title,
                                 uint dotColour)
{
    // Asks for the complete generic panel, so the title and the Remove and Pause buttons are
    // already there and only the pad is added.
    FilterView *panel = builder.addFilter(name, nullptr, PanelViewMinYMargin, true, title);
    if (!panel)
        return nullptr;
    // The generic controls keep their distance from the top: a strip opens at the bottom.
    PanelGeometry::setPanelHeight(panel, panel->height() + PointPanelLayout::completeGrowth);
    Filter *effect = panelEffect(builder, panel);
    setUpPlacement(builder, effect);
    const PointPanelLayout::PadFrames frames =
        PointPanelLayout::centredPad(panel->width(), HandMadePanels::scrollerWidth(builder));
    // The set-up's time is not given and keeps its default, because these effects go through no
    // timing set-up.
    addPositionPad(builder, panel, effect, {frames.pad, frames.label, dotColour});
    return panel;
}

} // namespace
} // namespace pointcentredpanels

void registerPointCentredBuilders()
{
    using Builder = PanelBuilders::Builder;
    // Effects in one row share a builder. Builders for a single effect ignore the name they are
    // passed; the shared one needs it to know which effect to build.
    const QList<std::pair<QStringList, Builder>> builders{
        {{QStringLiteral("DepthOfFieldFilter")},
         [](PanelBuilder &h, const QString &) { return PointCentredPanels::prepareViewForDepthOfFieldFilter(h); }},
        {{QStringLiteral("ZoomBlurFilter")},
         [](PanelBuilder &h, const QString &) { return PointCentredPanels::prepareViewForZoomBlurFilter(h); }},
        {{QStringLiteral("AffineTransformFilter")},
         [](PanelBuilder &h, const QString &) { return PointCentredPanels::prepareViewForAffineTransformFilter(h); }},
        {{QStringLiteral("VignetteEffectFilter"), QStringLiteral("StarShine"), QStringLiteral("Sunbeams"),
          QStringLiteral("LenticularHalo")},
         [](PanelBuilder &h, const QString &name) {
             return PointCentredPanels::prepareViewForAnimatedPositionFilter(h, name);
         }},
        {{QStringLiteral("DistortionFilter")},
         [](PanelBuilder &h, const QString &) { return PointCentredPanels::prepareViewForDistortionFilter(h); }},
    };
    for (const auto &[names, builder] : builders) {
        for (const QString &name : names) {
            // Names that are not yet real effects get no builder, so choosing one cannot start a
            // hand-made panel for an effect that does not exist.
            if (PanelBuilders::isRealEffect(name))
                PanelBuilders::registerBuilder({name}, builder);
        }
    }
    // Outside the loop, so the guide factory is installed even when none of the names above was
    // registered.
    TiltShiftLayer::installGuideFactory();
}

FilterView *PointCentredPanels::prepareViewForDepthOfFieldFilter(PanelBuilder &builder)
{
    return pointcentredpanels::completePanelWithPad(builder, QStringLiteral("DepthOfFieldFilter"),
                                                    QStringLiteral("Depth of Field"),
                                                    pointcentredpanels::kDepthOfFieldDotColour);
}

FilterView *PointCentredPanels::prepareViewForZoomBlurFilter(PanelBuilder &builder)
{
    return pointcentredpanels::completePanelWithPad(builder, QStringLiteral("ZoomBlurFilter"), QStringLiteral("Zoom Blur"), 0);
}

FilterView *PointCentredPanels::prepareViewForAffineTransformFilter(PanelBuilder &builder)
{
    return pointcentredpanels::completePanelWithPad(builder, QStringLiteral("AffineTransformFilter"),
                                                    QStringLiteral("Transform"), 0);
}

// Shared by the effects that have a position pad and a live animation menu. The generic part is
// asked for without title and buttons, which this layout places itself above the generic rows.
FilterView *PointCentredPanels::prepareViewForAnimatedPositionFilter(PanelBuilder &builder, const QString &name)
{
    using namespace pointcentredpanels;
    FilterView *panel =
        builder.addFilter(name, nullptr, PanelViewMinYMargin, false, QStringLiteral("Effect"));
    if (!panel)
        return nullptr;
    // Read before the panel grows, because the frames below are worked out from the height of the
    // generic part alone. Read afterwards, it would include the growth.
    const double genericHeight = panel->height();
    growUnderneath(panel, PointPanelLayout::liveAnimationGrowth);
    Filter *effect = panelEffect(builder, panel);
    auto *live = dynamic_cast<LiveAnimationFilter *>(effect);
    // The menu must be created before liveMenu() is read for the pop-up further down.
    if (live)
        live->createLiveMenu();
    const MediaTime now = setUpTiming(builder, effect);

    const PointPanelLayout::LiveAnimationFrames f =
        PointPanelLayout::liveAnimationFrames(genericHeight, panel->width(), HandMadePanels::scrollerWidth(builder));
    addPositionPad(builder, panel, effect, {f.pad, f.padLabel, 0, now});
    addTitleAndButtons(builder, panel, PointPanelLayout::animatedPositionTitle(name), f.title, f.removeButton,
                       f.pauseButton);
    // Starts on the first item. An effect without live animation gets an empty pop-up here, and
    // index 0 is still written to it.
    addPopUp(builder, panel, effect, f.popUp, live ? live->liveMenu() : QStringList(), 0, kLiveKey);
    PanelGeometry::addControl(panel, HandMadePanels::blockLabel(builder, f.popUpLabel, QStringLiteral("Live Animation")));
    return panel;
}

// Follows the same steps as the animated position panels, with an image well and a second pop-up
// for the kind of distortion.
FilterView *PointCentredPanels::prepareViewForDistortionFilter(PanelBuilder &builder)
{
    using namespace pointcentredpanels;
    const QString name = QStringLiteral("DistortionFilter");
    FilterView *panel = builder.addFilter(name, nullptr, PanelViewMinYMargin, false,
                                                      QStringLiteral("Distortion Filter"));
    if (!panel)
        return nullptr;
    const double genericHeight = panel->height();
    growUnderneath(panel, PointPanelLayout::distortionGrowth);
    Filter *effect = panelEffect(builder, panel);
    auto *distortion = dynamic_cast<DistortionPanelFilter *>(effect);
    auto *live = dynamic_cast<LiveAnimationFilter *>(effect);
    // Both menus are created here, ahead of the pop-ups that read them at the end.
    if (distortion)
        distortion->createMenu();
    if (live)
        live->createLiveMenu();
    const MediaTime now = setUpTiming(builder, effect);

    const PointPanelLayout::DistortionFrames f = PointPanelLayout::distortionFrames(genericHeight);
    ControlBlockInfo wellInfo;
    wellInfo.frame = f.well;
    wellInfo.autoresizingMask = kWellColourType;
    BorderedImageView *well = builder.controlFactory().imageViewBlockWithInfo(wellInfo);
    if (distortion)
        distortion->setImageView(well);
    // The well is given its frame again here, and its mask becomes the flexible bottom margin of
    // the other hand-made controls.
    addAt(panel, well, f.well);
    PanelGeometry::addControl(panel, HandMadePanels::blockLabel(builder, f.wellLabel, QStringLiteral("Image")));
    addPositionPad(builder, panel, effect, {f.pad, f.padLabel, 0, now});
    addTitleAndButtons(builder, panel, QStringLiteral("Distortion Filter"), f.title, f.removeButton, f.pauseButton);
    addPopUp(builder, panel, effect, f.livePopUp, live ? live->liveMenu() : QStringList(), 0, kLiveKey);
    PanelGeometry::addControl(panel, HandMadePanels::blockLabel(builder, f.livePopUpLabel, QStringLiteral("Live Animation")));
    // Starts on index 1, the second item, while the live animation pop-up starts on 0. addPopUp
    // writes that 1 into the effect under kKindKey, so the effect starts with the kind the pop-up
    // shows.
    addPopUp(builder, panel, effect, f.distortionPopUp, distortion ? distortion->menu() : QStringList(), 1, kKindKey);
    PanelGeometry::addControl(panel, HandMadePanels::blockLabel(builder, f.distortionPopUpLabel, QStringLiteral("Distortion")));
    return panel;
}
