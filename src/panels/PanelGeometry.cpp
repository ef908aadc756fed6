/*
 * Keeps a control's frame and mask as dynamic properties on the widget itself and leaves the flip
 * between y-up frames and Qt's y-down geometry to PanelLayout. Callers set a frame and a mask,
 * then add the control, which turns the stored frame into geometry against the panel's current
 * height. A later height change works on that geometry directly and needs only the mask. Null
 * widgets are ignored or give an empty value.
 */
#include "panels/PanelGeometry.h"

#include <QVariant>
#include <QWidget>

#include <cmath>

#include "panels/PanelControlInfo.h"
#include "panels/PanelLayout.h"

namespace PanelGeometry {

namespace {

constexpr char framePropertyName[] = "panelFrame";
constexpr char maskPropertyName[] = "autoresizingMask";

} // namespace

void setFrame(QWidget *control, const QRectF &frame)
{
    if (!control)
        return;
    control->setProperty(framePropertyName, frame);
    // lround goes to the nearest pixel where a bare cast would truncate: 21.6 becomes 22, not 21.
    control->resize(int(std::lround(frame.width())), int(std::lround(frame.height())));
    if (QWidget *panel = control->parentWidget())
        control->setGeometry(PanelLayout::widgetGeometry(frame, panel->height()));
}

void setAutoresizingMask(QWidget *control, quint64 mask)
{
    if (control)
        control->setProperty(maskPropertyName, QVariant::fromValue<quint64>(mask));
}

quint64 autoresizingMask(const QWidget *control)
{
    return control ? control->property(maskPropertyName).value<quint64>() : 0;
}

QRectF frame(const QWidget *control)
{
    if (!control)
        return {};
    if (const QWidget *panel = control->parentWidget())
        return PanelLayout::panelFrame(control->geometry(), panel->height());
    return control->property(framePropertyName).toRectF();
}

void addControl(QWidget *panel, QWidget *control)
{
    if (!panel || !control)
        return;
    // Must be read before setParent(): once the new parent is in place, frame() would derive the
    // frame from the widget's old geometry instead of the stored property.
    const QRectF f = frame(control);
    // A control hidden on purpose before it is placed stays hidden.
    const bool hiddenOnPurpose =
        control->testAttribute(Qt::WA_WState_ExplicitShowHide) && control->testAttribute(Qt::WA_WState_Hidden);
    // setParent() hides the widget, so the wish to stay hidden is read before it and show() has to
    // follow.
    control->setParent(panel);
    control->setGeometry(PanelLayout::widgetGeometry(f, panel->height()));
    if (!hiddenOnPurpose)
        control->show();
}

void setPanelHeight(QWidget *panel, double height)
{
    if (!panel)
        return;
    const int newHeight = int(std::lround(height));
    // Taken before the resize, which would otherwise make it zero.
    const int delta = newHeight - panel->height();
    panel->resize(panel->width(), newHeight);
    if (delta == 0)
        return;
    for (QObject *child : panel->children()) {
        auto *control = qobject_cast<QWidget *>(child);
        // A child that is a window of its own has screen coordinates, so the panel's height does
        // not concern it.
        if (!control || control->isWindow())
            continue;
        const quint64 mask = autoresizingMask(control);
        QRect g = control->geometry();
        // Tested first, so it wins when both bits are set. Growing a panel from 200 to 250 makes
        // delta 50: a control at y 20 and 30 high becomes 80 high here, stays as it is with
        // PanelViewMinYMargin, and moves to y 70 with neither bit.
        if (mask & PanelViewHeightSizable) {
            // Both margins fixed: the control grows with the panel.
            g.setHeight(g.height() + delta);
        } else if (!(mask & PanelViewMinYMargin)) {
            // A fixed or flexible top margin keeps the control's distance from the bottom.
            g.translate(0, delta);
        }
        control->setGeometry(g);
    }
}

} // namespace PanelGeometry
