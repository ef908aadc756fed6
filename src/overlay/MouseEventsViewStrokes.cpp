// The three drawing modes under the mouse: a press starts the stroke (or, without an
// event, a tool's preview at the centre of the picture), moves extend it, the release
// hands it on.
#include "overlay/MouseEventsView.h"

#include <QComboBox>
#include <QLineF>

#include "controls/SliderDoubleValue.h"
#include "overlay/DrawingEditor.h"
#include "overlay/DrawingPreview.h"
#include "overlay/DrawingSpace.h"
#include "overlay/FeedbackShapes.h"
#include "overlay/ShapeLayer.h"

namespace mouseeventsviewstrokes {
namespace {

// The fills of the path's head and of the brush's dabs.
QColor amber(double alpha)
{
    return QColor::fromRgbF(1.0f, 0.73f, 0.15f, float(alpha));
}

} // namespace
} // namespace mouseeventsviewstrokes

using namespace mouseeventsviewstrokes;

QPainterPath MouseEventsView::maskShapeAt(const QPointF &p) const
{
    const double m = referenceLength();
    if (m_maskType == MaskRecord::Type::Brush)
        return FeedbackShapes::circle(p, m_maskBrushSize * m);
    const int index = m_controls.maskClipPopUpButton ? m_controls.maskClipPopUpButton->currentIndex() : 0;
    return FeedbackShapes::clipShape(index, p, m_clipXPercent * m, m_clipYPercent * m, m_clipAngle);
}

QPainterPath MouseEventsView::trackingBoxAt(const QPointF &p) const
{
    // The box the tracker will get: fractions of the picture's width and height.
    return FeedbackShapes::box(p, m_trackingXPercent * m_drawingRect.width, m_trackingYPercent * m_drawingRect.height);
}

void MouseEventsView::mouseDownWithEvent(const StrokeEvent *event)
{
    if (!(m_acceptsMouseInputEvents || m_recordMask || m_recordPath || m_recordTracking))
        return;
    m_movingIndexObject = kNotFound;
    updateDrawingRect();
    // Without a frame there is nothing to draw on, hit or record.
    if (!DrawingSpace::holdsDrawing(m_drawingRect))
        return;
    const QPointF p = event ? event->location : QPointF(m_drawingRect.midX(), m_drawingRect.midY());
    if (m_recordMask)
        maskMouseDown(event, p);
    else if (m_recordTracking)
        trackingMouseDown(event, p);
}

void MouseEventsView::mouseDraggedWithEvent(const StrokeEvent *event)
{
    if (!(m_acceptsMouseInputEvents || m_isPlayingForPath || m_isPlayingForMask || m_isPlayingForTracking))
        return;
    const QPointF p = event ? event->location : QPointF(m_drawingRect.midX(), m_drawingRect.midY());
    if (m_recordMask)
        strokeMouseDragged(event, p, false);
    else if (m_recordTracking)
        trackingMouseDragged(event, p);
}

void MouseEventsView::mouseUp(const StrokeEvent &)
{
}

void MouseEventsView::maskMouseDown(const StrokeEvent *event, const QPointF &p)
{
    m_tempMasksArray.clear();
    if (QComboBox *clip = m_controls.maskClipPopUpButton; clip && clip->currentIndex() > 0) {
        m_maskClipType = clip->currentIndex();
        m_maskType = MaskRecord::Type::ClipShape;
    } else {
        const QAbstractButton *selection = m_controls.selectionCheck;
        m_maskType = selection && selection->isChecked() ? MaskRecord::Type::Selection : MaskRecord::Type::Brush;
    }
    if (!event) {
        // A preview: the brush's dab or the clip shape, nothing recorded.
        dropLayer(m_circlePathLayer);
        m_circlePathLayer = m_maskType == MaskRecord::Type::Brush ? ShapeLayer::filled(amber(0.5), this)
                                                                   : ShapeLayer::outline(this);
        m_circlePathLayer->setPath(maskShapeAt(p));
        addSublayer(m_circlePathLayer);
        m_isPlayingForMask = true;
        m_mousePoint = p;
    }
}

void MouseEventsView::trackingMouseDown(const StrokeEvent *event, const QPointF &p)
{
    m_trackingArray.clear();
    if (!event) {
        m_isPlayingForTracking = true;
        dropLayer(m_linePathLayer);
        m_linePathLayer = ShapeLayer::outline(this);
        m_linePathLayer->setPath(trackingBoxAt(p));
        addSublayer(m_linePathLayer);
        m_mousePoint = p;
    }
}

void MouseEventsView::strokeMouseDragged(const StrokeEvent *event, const QPointF &p, bool)
{
    // Previews follow the slider: the dab or the shape as it now is, in place of the last.
    if (!event && m_circlePathLayer && m_maskType != MaskRecord::Type::Selection)
        m_circlePathLayer->setPath(maskShapeAt(p));
    m_mousePoint = p;
}

void MouseEventsView::trackingMouseDragged(const StrokeEvent *event, const QPointF &p)
{
    if (event && QLineF(m_mousePoint, p).length() < 1.0)
        return;
    if (m_linePathLayer)
        m_linePathLayer->setPath(trackingBoxAt(p));
    m_mousePoint = p;
}
