/*
 * Builds the filter column's panels for three effects that bring in a picture of their own. A
 * builder gets the generic panel from PanelBuilder, grows it to open a band above the generic
 * rows, then places its controls in frames measured down from the new top edge. Two effects share
 * prepareBlendPanel and differ in names and well label, while the third has its own shorter
 * layout. The effect is found by a cast that may give null; the controls are still placed then,
 * but no effect is set up or handed the well.
 */
#include "panels/PictureBlendPanels.h"

#include "controls/FilterView.h"
#include "effects/FilterClassRegistry.h"
#include "effects/layers/PictureBlendEffect.h"
#include "model/capabilities/ImageKeyPanelFilter.h"
#include "panels/BorderedImageView.h"
#include "panels/ControlFactory.h"
#include "panels/HandMadePanels.h"
#include "panels/PanelBuilder.h"
#include "panels/PanelBuilders.h"
#include "panels/PanelControlInfo.h"
#include "panels/PanelGeometry.h"
#include "platform/image/FilterRegistry.h"
#include "playback/PanelPlayback.h"
#include "playback/PreviewSizes.h"

namespace pictureblendpanels {
namespace {

// Grey is 4 as a border, 2 as a dot and 5 as a title: the numbering differs by kind of control, so
// a border code can't stand in for a title code.
constexpr quint64 kGreyBorder = 4;
constexpr quint64 kLightBlueBorder = 0;
constexpr uint kGreyDot = 2;
constexpr qint64 kGreyTitle = 5;
constexpr qint64 kLightBlueTitle = 1;

// A control `top` points below the panel's top edge.
QRectF fromTop(double height, double x, double top, double w, double h)
{
    // Turns a distance from the top into a y-up origin: in a panel 500 high, a 17-point title 12
    // below the top gets y = 500 - 12 - 17 = 471.
    return QRectF(x, height - top - h, w, h);
}

BorderedImageView *addWell(PanelBuilder &builder, FilterView *panel, const QRectF &frame, quint64 colourType)
{
    ControlBlockInfo info;
    info.frame = frame;
    info.autoresizingMask = colourType; // the factory reads the border colour here
    BorderedImageView *well = builder.controlFactory().imageViewBlockWithInfo(info);
    HandMadePanels::addAt(panel, well, frame);
    return well;
}

// Shared by the compositing and blend panels. Null from addFilter is passed on before anything is
// grown or placed.
FilterView *prepareBlendPanel(PanelBuilder &builder, const QString &name, const QString &title, const QString &wellTitle)
{
    using namespace HandMadePanels;
    FilterView *panel = builder.addFilter(name, nullptr, PanelViewMinYMargin, false, title);
    if (!panel)
        return nullptr;
    // Has to come before the height is read for the frames. A generic panel of 200 becomes 499, so
    // the pop-up lands at 499 - 263 - 26 = 210, 10 above the generic rows; with the old height it
    // would fall below the panel.
    growUnderneath(panel, PictureBlendPanels::blendGrowth);
    auto *effect = dynamic_cast<PictureBlendEffect *>(panelEffect(builder, panel));
    const PictureBlendPanels::BandFrames f = PictureBlendPanels::blendFrames(panel->height());
    if (effect) {
        // The menu is made here because the pop-up further down copies its items from
        // effect->menu().
        effect->createMenu();
        effect->setImageRect(Rect());
        effect->setPreviewScaling(builder.playback().sizes().previewScaling);
    }
    BorderedImageView *well = addWell(builder, panel, f.well, kGreyBorder);
    if (effect)
        effect->setImageView(well);
    PanelGeometry::addControl(panel, blockLabel(builder, f.wellLabel, wellTitle));
    addPositionPad(builder, panel, effect, {f.pad, f.padLabel, kGreyDot});
    addTitleAndButtons(builder, panel, title, f.title, f.removeButton, f.pauseButton, kGreyTitle);
    // The starting item is given by its position, 8, so a change to the order of the effect's menu
    // must be matched here. Without an effect the list is empty.
    addPopUp(builder, panel, effect, f.popUp, effect ? effect->menu() : QStringList(), 8,
             QStringLiteral("inputSelectedFilter"));
    PanelGeometry::addControl(panel, blockLabel(builder, f.popUpLabel, QStringLiteral("Blend Mode")));
    return panel;
}

} // namespace
} // namespace pictureblendpanels

void PictureBlendPanels::registerBuilders()
{
    // The names must equal those the prepare functions pass to addFilter. The lambdas ignore the
    // class name they are given, since each function builds for one fixed class.
    const QList<std::pair<QString, PanelBuilders::Builder>> builders{
        {QStringLiteral("CompositingFilter"), [](PanelBuilder &h, const QString &) { return prepareViewForCompositingFilter(h); }},
        {QStringLiteral("BlendFilter"), [](PanelBuilder &h, const QString &) { return prepareViewForBlendFilter(h); }},
        {QStringLiteral("ChromaKeyImageFilter"),
         [](PanelBuilder &h, const QString &) { return prepareViewForChromaKeyImageFilter(h); }},
    };
    // An effect still to come keeps its commands and menu item hidden.
    for (const auto &[name, builder] : builders)
        if (PanelBuilders::isRealEffect(name))
            PanelBuilders::registerBuilder({name}, builder);
}

PictureBlendPanels::BandFrames PictureBlendPanels::blendFrames(double height)
{
    using pictureblendpanels::fromTop;
    // Down the 299-point band: title 12 to 29, well label 41 to 58, well 68 to 218, pop-up label
    // 236 to 253, pop-up 263 to 289, then 10 points of gap. Moving one row means moving those
    // below it and changing blendGrowth.
    BandFrames f;
    f.removeButton = fromTop(height, 276, 3, 70, 19);
    f.title = fromTop(height, 75, 12, 200, 17);
    f.pauseButton = fromTop(height, 276, 23, 70, 19);
    f.wellLabel = fromTop(height, 10, 41, 200, 17);
    f.padLabel = fromTop(height, 231, 63, 100, 17);
    f.well = fromTop(height, 10, 68, 200, 150);
    f.pad = fromTop(height, 231, 90, 100, 100);
    f.popUpLabel = fromTop(height, 44, 236, 200, 17);
    f.popUp = fromTop(height, 54, 263, 180, 26);
    return f;
}

PictureBlendPanels::BandFrames PictureBlendPanels::imageKeyFrames(double height, double width, double scroller)
{
    using pictureblendpanels::fromTop;
    BandFrames f;
    // Half the visible width less half the 200-point well: a width of 360 with a scroller of 16
    // gives 172 - 100 = 72.
    const double x = (width - scroller) / 2 - 100;
    f.removeButton = fromTop(height, 276, 9, 70, 19);
    f.title = fromTop(height, 75, 18, 200, 17);
    f.pauseButton = fromTop(height, 276, 29, 70, 19);
    f.wellLabel = fromTop(height, x, 47, 200, 17);
    // Ends 224 below the top, which leaves 18 of the 242-point band above the generic rows.
    f.well = fromTop(height, x, 74, 200, 150);
    return f;
}

FilterView *PictureBlendPanels::prepareViewForCompositingFilter(PanelBuilder &builder)
{
    return pictureblendpanels::prepareBlendPanel(builder, QStringLiteral("CompositingFilter"),
                                                 QStringLiteral("Compositing Filter"), QStringLiteral("Image"));
}

FilterView *PictureBlendPanels::prepareViewForBlendFilter(PanelBuilder &builder)
{
    return pictureblendpanels::prepareBlendPanel(builder, QStringLiteral("BlendFilter"), QStringLiteral("Blend Filter"),
                                                 QStringLiteral("Mask"));
}

FilterView *PictureBlendPanels::prepareViewForChromaKeyImageFilter(PanelBuilder &builder)
{
    using namespace HandMadePanels;
    const QString title = QStringLiteral("Chroma Key (Image)");
    FilterView *panel =
        builder.addFilter(QStringLiteral("ChromaKeyImageFilter"), nullptr, PanelViewMinYMargin, false, title);
    if (!panel)
        return nullptr;
    growUnderneath(panel, imageKeyGrowth);
    // The cast is to a capability interface, so the panel doesn't depend on the effect's concrete
    // class.
    auto *effect = dynamic_cast<ImageKeyPanelFilter *>(panelEffect(builder, panel));
    // Keyed over the well's picture rather than returned with its transparency.
    if (effect)
        effect->setFilterIsForVideo(false);
    // Read after the growth, as the frames count the band in the height.
    const BandFrames f = imageKeyFrames(panel->height(), panel->width(), scrollerWidth(builder));
    BorderedImageView *well = pictureblendpanels::addWell(builder, panel, f.well, pictureblendpanels::kLightBlueBorder);
    if (effect)
        effect->setImageView(well);
    PanelGeometry::addControl(panel, blockLabel(builder, f.wellLabel, QStringLiteral("Image")));
    addTitleAndButtons(builder, panel, title, f.title, f.removeButton, f.pauseButton, pictureblendpanels::kLightBlueTitle);
    return panel;
}
