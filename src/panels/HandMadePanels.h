#pragma once

#include <QtGlobal>

class GLVideoController;
class QLabel;
class QRectF;
class QString;
struct ControlBlockInfo;

// Registers every hand-made panel builder (start-up calls it with the effect classes;
// registering again replaces the earlier entries).
void registerHandMadePanelBuilders();

// What the hand-made builders share for the controls they add to a panel.
namespace HandMadePanels {

// The factories' info for a control at `frame` that keeps its distance from the panel's
// top edge when the panel grows (flexible bottom margin).
ControlBlockInfo blockInfo(const QRectF &frame);
// A 13-point label at `frame` in label colour `colorCode`, kept under the top edge.
QLabel *blockLabel(GLVideoController &controller, const QRectF &frame, const QString &text, qint64 colorCode = 0);

} // namespace HandMadePanels
