#include "panels/HandMadePanels.h"

#include <QLabel>
#include <QRectF>

#include "app/GLVideoController.h"
#include "panels/LUTPanel.h"
#include "panels/LookPackPanel.h"
#include "panels/PanelControlInfo.h"
#include "panels/ToneCurvePanel.h"

void registerHandMadePanelBuilders()
{
    LookPackPanel::registerBuilders();
    ToneCurvePanel::registerBuilders();
    LUTPanel::registerBuilders();
}

namespace HandMadePanels {

namespace {

constexpr double labelFontSize = 13;

} // namespace

ControlBlockInfo blockInfo(const QRectF &frame)
{
    ControlBlockInfo info;
    info.frame = frame;
    info.autoresizingMask = PanelViewMinYMargin;
    return info;
}

QLabel *blockLabel(GLVideoController &controller, const QRectF &frame, const QString &text, qint64 colorCode)
{
    ControlBlockInfo info = blockInfo(frame);
    info.fontSize = labelFontSize;
    info.colorCode = colorCode;
    return controller.labelBlockWithInfo(info, text);
}

} // namespace HandMadePanels
