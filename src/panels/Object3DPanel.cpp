/*
 * Builds the panel of the "3D Objects" effect by hand on top of the generic one.
 * PanelBuilder::addFilter first makes the effect, its records and its input rows; the panel is
 * then grown and the extra band is filled from the rectangles that frames() works out for the
 * grown height. The effect is reached through casts to its capabilities, so the well, the menus
 * and the preview scaling are connected only where it offers them. registerBuilders() has to run
 * before a panel is asked for by the effect's name.
 */
#include "panels/Object3DPanel.h"

#include <QLabel>

#include "controls/FilterView.h"
#include "effects/FilterClassRegistry.h"
#include "model/capabilities/ExportScaledFilter.h"
#include "model/capabilities/PositionPadFilter.h"
#include "model/capabilities/SceneObjectFilter.h"
#include "panels/BorderedImageView.h"
#include "panels/ControlFactory.h"
#include "panels/HandMadePanels.h"
#include "panels/PanelBuilder.h"
#include "panels/PanelBuilders.h"
#include "panels/PanelControlInfo.h"
#include "panels/PanelGeometry.h"
#include "platform/image/Filter.h"
#include "platform/image/FilterRegistry.h"
#include "playback/PanelPlayback.h"
#include "playback/PreviewSizes.h"

namespace object3dpanel {
namespace {

const QString kClassName = QStringLiteral("DObjectFilter");
const QString kTitle = QStringLiteral("3D Objects");
constexpr quint64 kWellColourType = 4; // grey
constexpr uint kPadDotColour = 2;      // grey
constexpr qint64 kTitleColourCode = 5; // grey
constexpr int kAmbientLight = 1;
constexpr int kSourceOver = 8;

} // namespace
} // namespace object3dpanel

namespace Object3DPanel {

Frames frames(double panelHeight)
{
    // The band is told from the panel's top edge: x, top, width, height.
    const auto at = [panelHeight](double x, double top, double width, double height) {
        // Turns a distance from the top into a bottom-left y. In a panel 500 high the "Remove"
        // button, top 3 and height 19, gets y = 500 - 3 - 19 = 478.
        return QRectF(x, panelHeight - top - height, width, height);
    };
    Frames f;
    f.removeButton = at(276, 3, 70, 19);
    f.title = at(75, 12, 200, 17);
    f.pauseButton = at(276, 23, 70, 19);
    f.wellLabel = at(10, 41, 200, 17);
    f.padLabel = at(231, 63, 100, 17);
    f.well = at(10, 68, 200, 150);
    f.pad = at(231, 90, 100, 100);
    f.blendLabel = at(44, 224, 200, 17);
    f.blendPopUp = at(54, 251, 180, 26);
    f.lightLabel = at(44, 299, 200, 17);
    f.lightPopUp = at(54, 326, 180, 26);
    return f;
}

void registerBuilders()
{
    using namespace object3dpanel;
    if (PanelBuilders::isRealEffect(kClassName))
        PanelBuilders::registerBuilder({kClassName}, [](PanelBuilder &builder, const QString &) {
            return prepareViewForObject3DFilter(builder);
        });
}

FilterView *prepareViewForObject3DFilter(PanelBuilder &builder)
{
    using namespace object3dpanel;
    using namespace HandMadePanels;
    // Passing false for a complete view also rules out deferral in addFilter, so the input rows
    // and their records exist before the band's own controls are added below.
    FilterView *panel = builder.addFilter(kClassName, nullptr, PanelViewMinYMargin, false, kTitle);
    if (!panel)
        return nullptr;
    // Has to come before frames(), which measures from the top edge of the grown panel.
    growUnderneath(panel, growth);
    Filter *effect = panelEffect(builder, panel);
    // Null when the effect lacks this capability; the well then stays unconnected and both pop-ups
    // get empty lists.
    auto *scene = dynamic_cast<SceneObjectPanelFilter *>(effect);
    if (auto *placed = dynamic_cast<PositionPadFilter *>(effect))
        placed->setImageRect(Rect());
    if (auto *scaled = dynamic_cast<ExportScaledFilter *>(effect))
        scaled->setPreviewScaling(builder.playback().sizes().previewScaling);
    const Frames f = frames(panel->height());

    ControlBlockInfo wellInfo;
    wellInfo.frame = f.well;
    // The mask field carries the well's colour type here, not a resizing mask.
    wellInfo.autoresizingMask = kWellColourType;
    BorderedImageView *well = builder.controlFactory().imageViewBlockWithInfo(wellInfo);
    well->setViewCanAccept3DObject(true);
    if (scene)
        scene->setImageView(well);
    addAt(panel, well, f.well);
    PanelGeometry::addControl(panel, blockLabel(builder, f.wellLabel, QStringLiteral("3D Object")));

    addPositionPad(builder, panel, effect, {f.pad, f.padLabel, kPadDotColour});

    PanelGeometry::addControl(panel, blockLabel(builder, f.title, kTitle, kTitleColourCode));
    ControlFactory &controls = builder.controlFactory();
    using Role = ControlFactory::PanelButtonRole;
    PanelGeometry::addControl(panel, controls.titledButtonWithInfo(blockInfo(f.removeButton), QStringLiteral("Remove"), Role::Remove));
    PanelGeometry::addControl(panel, controls.titledButtonWithInfo(blockInfo(f.pauseButton), QStringLiteral("Pause"), Role::Pause));

    // The light first, then the blend: the order of their records.
    addPopUp(builder, panel, effect, f.lightPopUp, scene ? scene->createLightMenu() : QStringList(), kAmbientLight,
             QStringLiteral("inputSelectedLight"));
    PanelGeometry::addControl(panel, blockLabel(builder, f.lightLabel, QStringLiteral("Light Type")));
    addPopUp(builder, panel, effect, f.blendPopUp, scene ? scene->createCompositingMenu() : QStringList(), kSourceOver,
             QStringLiteral("inputSelectedFilter"));
    PanelGeometry::addControl(panel, blockLabel(builder, f.blendLabel, QStringLiteral("Blend Mode")));
    return panel;
}

} // namespace Object3DPanel
