#pragma once

#include <QList>
#include <QRectF>

class QWidget;

// Placing controls in a panel view. A panel is not flipped: control frames are given from
// its bottom-left corner, y upwards, and kept as the control's "panelFrame" until the
// control is put into a panel of known height; from then on the widget geometry is the
// truth. When a panel's height changes, each control moves by its autoresizing mask: with a
// flexible bottom margin (PanelViewMinYMargin) it keeps its distance from the top edge,
// otherwise from the bottom edge.
namespace PanelGeometry {

void setFrame(QWidget *control, const QRectF &frame);
void setAutoresizingMask(QWidget *control, quint64 mask);
quint64 autoresizingMask(const QWidget *control);

// The control's frame in its panel's bottom-left coordinates.
QRectF frame(const QWidget *control);

// Makes `control` a child of `panel` at its frame and shows it (unless it was hidden).
void addControl(QWidget *panel, QWidget *control);

// Gives the panel a new height, keeping its width, and moves its controls by their masks.
void setPanelHeight(QWidget *panel, double height);

} // namespace PanelGeometry
