#include "model/VideoPlacement.h"

#include "model/EffectFrameValues.h"
#include "model/capabilities/PositionPad.h"

QPointF VideoPlacement::padPoint() const
{
    // A frame that places the effect (its keyframes) gives the point the pad would show.
    if (const EffectFrameValues *frame = EffectFrameValues::current(); frame && frame->padPoint)
        return *frame->padPoint;
    const auto *pad = dynamic_cast<const PositionPad *>(m_pad.data());
    return pad ? pad->mousePoint() : QPointF();
}

void VideoPlacement::movePadTo(QPointF point) const
{
    auto *pad = dynamic_cast<PositionPad *>(m_pad.data());
    if (!pad)
        return;
    // Exact comparison: the dot is set again only when it would move.
    const QPointF shown = pad->mousePoint();
    if (shown.x() != point.x() || shown.y() != point.y()) {
        pad->setMousePoint(point);
        pad->setNeedsDisplay();
    }
}

void VideoPlacement::publishImageRect() const
{
    if (const VideoRectangleEntryRef entry = m_entry.lock())
        entry->objectRect = m_imageRect;
}

AffineTransform VideoPlacement::placeRect(QPointF point, const Size &rectSize, const Size &backgroundSize,
                                          double scale)
{
    const double width = rectSize.width * scale, height = rectSize.height * scale;
    const double tx = backgroundSize.width * point.x() - width * 0.5;
    const double ty = backgroundSize.height * point.y() - height * 0.5;
    const AffineTransform transform =
        AffineTransform::identity().concatenating(AffineTransform{scale, 0, 0, scale, tx, ty});
    // The picture's rectangle mapped by the transform (as the transform maps it, without
    // the bounding-box rules that would turn an empty size into the null rectangle).
    m_imageRect = Rect(tx, ty, width, height);
    return transform;
}
