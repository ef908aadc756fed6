// The user look-up table's panel: the generic builder's intensity and fade rows, and above
// them the media well that takes ".cube" tables and lookup images.

#include "panels/LUTPanel.h"
#include "panels/PanelRecordList.h"

#include <QFileInfo>
#include <QImage>
#include <QLabel>

#include <cmath>

#include "controls/FilterView.h"
#include "chain/FilterPanelRecord.h"
#include "effects/colour/CubeLUT.h"
#include "effects/colour/ImageWellContents.h"
#include "effects/colour/LUTFilter.h"
#include "panels/BorderedImageView.h"
#include "panels/HandMadePanels.h"
#include "panels/PanelBuilders.h"
#include "panels/PanelControlInfo.h"
#include "panels/PanelControls.h"
#include "panels/PanelGeometry.h"
#include "panels/PanelBuilder.h"
#include "chain/ChainEditor.h"
#include "panels/ControlFactory.h"
#include "store/LibraryBrowserController.h"

namespace LUTPanel {

namespace {

const QString effectName = QStringLiteral("LUTFilter");
const QString panelName = QStringLiteral("LUT Filter");
constexpr quint64 wellColorType = 4; // grey border
constexpr qint64 nameLabelColorCode = 5; // grey

void moveVertically(QWidget *control, double dy)
{
    PanelGeometry::setFrame(control, PanelGeometry::frame(control).translated(0, dy));
}

} // namespace

BlockFrames blockFrames()
{
    BlockFrames f;
    f.well = QRectF(10, 18, 200, 150);
    f.caption = QRectF(f.well.center().x() - 100, f.well.bottom() + 10, 200, 17);
    f.name = QRectF(75, f.caption.bottom() + 12, 200, 17);
    const double top = f.name.bottom() + 12;
    f.removeButton = QRectF(276, top - 22, 70, 19);
    f.pauseButton = QRectF(276, top - 42, 70, 19);
    return f;
}

void registerBuilders()
{
    PanelBuilders::registerBuilder({effectName}, [](PanelBuilder &builder, const QString &) {
        return prepareViewForLUTFilter(builder);
    });
}

bool verifyCubeLUT(const QString &path, const QByteArray &mediaBookmark, ImageWellContents &well, QString *message)
{
    if (QFileInfo(path).suffix().compare(QLatin1String("cube"), Qt::CaseInsensitive) != 0) {
        if (message)
            *message = QStringLiteral("%1: not a .cube file").arg(QFileInfo(path).fileName());
        return false;
    }
    auto table = CubeLUT::readFile(path, message);
    if (!table)
        return false;
    well.cubeDataNeedsUpdate = true;
    well.cubeSize = table->size;
    well.cubeData = table->data;
    well.mediaURL = path;
    well.mediaBookmarkData = mediaBookmark;
    well.image = QImage();
    well.image = newImageForLUT(path);
    return true;
}

QImage newImageForLUT(const QString &path)
{
    // The same tile as the library's.
    return LibraryBrowserController::newImageForLUT(QUrl::fromLocalFile(path));
}

} // namespace LUTPanel

FilterView *LUTPanel::prepareViewForLUTFilter(PanelBuilder &builder)
{
    // The effect, its entry and record, the intensity and fade rows.
    FilterView *panel =
        builder.addFilter(LUTPanel::effectName, nullptr, PanelViewMinYMargin, false, LUTPanel::panelName);
    if (!panel)
        return nullptr;
    QList<QWidget *> builderControls;
    for (QObject *child : panel->children()) {
        auto *control = qobject_cast<QWidget *>(child);
        if (control && !control->isWindow())
            builderControls.append(control);
    }

    // Room for the block.
    const double builderHeight = panel->height();
    PanelGeometry::setPanelHeight(panel, builderHeight + LUTPanel::blockHeight);

    // The effect of the panel.
    const FilterPanelRecordRef record = builder.panelRecords().panelRecordForView(panel);
    Filter *effect = record && !record->filters.isEmpty() && record->filters.first()
                         ? record->filters.first()->filterObject.get()
                         : nullptr;

    const LUTPanel::BlockFrames frames = LUTPanel::blockFrames();
    // The well, shared with the effect, empty and taking tables.
    ControlBlockInfo wellInfo;
    wellInfo.frame = frames.well;
    wellInfo.autoresizingMask = LUTPanel::wellColorType;
    BorderedImageView *well = builder.controlFactory().imageViewBlockWithInfo(wellInfo);
    if (auto *lut = dynamic_cast<LUTFilter *>(effect))
        lut->setImageView(well->contents());
    well->contents()->cubeDataNeedsUpdate = true;
    well->setViewCanAcceptCubeLUT(true);
    well->contents()->cubeData = QByteArray();
    well->contents()->cubeSize = 0;
    // A new table or picture reaches the preview through the factory's observation of
    // the well's image.

    // Caption, name, "Remove" and "Pause".
    const QList<QWidget *> block{
        well,
        HandMadePanels::blockLabel(builder, frames.caption, QStringLiteral("3D LUT (.cube or image)")),
        HandMadePanels::blockLabel(builder, frames.name, LUTPanel::panelName, LUTPanel::nameLabelColorCode),
        builder.controlFactory().titledButtonWithInfo(HandMadePanels::blockInfo(frames.removeButton),
                                                   QStringLiteral("Remove"), ControlFactory::PanelButtonRole::Remove),
        builder.controlFactory().titledButtonWithInfo(HandMadePanels::blockInfo(frames.pauseButton),
                                                   QStringLiteral("Pause"), ControlFactory::PanelButtonRole::Pause),
    };
    for (QWidget *control : block)
        PanelGeometry::addControl(panel, control);

    // The block goes above the generic rows, which return to where the builder put them.
    for (QWidget *control : block)
        LUTPanel::moveVertically(control, builderHeight);
    for (QWidget *control : std::as_const(builderControls))
        LUTPanel::moveVertically(control, -LUTPanel::blockHeight);
    return panel;
}
