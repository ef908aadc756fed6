/*
 * Renders a mask record and its submasks into one grey bitmap and works out the mean of their
 * points. drawNewMask prepares the bitmap, blackens it and calls drawNewMaskWithDictionary once
 * per record; that method paints the shape and adds its points to the centroid. Until drawNewMask
 * divides it at the end, the centroid member is therefore a running sum. Positions are fractions
 * of the frame's width and height, while clip sizes and brush widths are fractions of its shorter
 * side.
 */
#include "effects/keying/MaskDrawing.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <QTransform>

#include "platform/image/BitmapContext.h"
#include "platform/image/Path.h"

namespace maskdrawing {
namespace {

// The clip shape of `mask` about `last` (pixels), turned clockwise by its angle unless it is
// the circle. `m` is the bitmap's shorter side.
Path clipShape(const MaskRecord &mask, QPointF last, double m)
{
    using Clip = MaskRecord::ClipShape;
    // Both sides scale by the shorter side, so equal percentages stay square in a wide frame: 0.5
    // by 0.5 in 1920 × 1080 is 540 × 540.
    const double a = mask.maskClipXPercent * m, b = mask.maskClipYPercent * m;
    Path path;
    switch (mask.maskClipType) {
    case Clip::Rectangle:
        path.addRect(QRectF(last.x() - a / 2, last.y() - b / 2, a, b));
        break;
    case Clip::RoundedRectangle:
        path.addRoundedRect(QRectF(last.x() - a / 2, last.y() - b / 2, a, b), a / 10, b / 10);
        break;
    case Clip::Circle: {
        // Radii of half the side turn the rounded rectangle into a circle; it returns early
        // because turning it would change nothing.
        const double r = std::min(a, b) / 2;
        path.addRoundedRect(QRectF(last.x() - r, last.y() - r, 2 * r, 2 * r), r, r);
        return path;
    }
    case Clip::Ellipse: {
        // Kept no taller than it is wide.
        const double h = std::min(a, b);
        path.addRoundedRect(QRectF(last.x() - a / 2, last.y() - h / 2, a, h), a / 2, h / 2);
        break;
    }
    case Clip::Triangle:
        path.moveTo(last.x() - a / 2, last.y() - b / 2);
        path.lineTo(last.x(), last.y() + b / 2);
        path.lineTo(last.x() + a / 2, last.y() - b / 2);
        path.closeSubpath();
        break;
    }
    // y is up: a negative angle turns clockwise on screen.
    QTransform turn;
    // QTransform applies the last call first: the centre moves to the origin, the shape turns
    // there and then moves back. In another order the shape would swing about the frame's corner.
    turn.translate(last.x(), last.y());
    turn.rotateRadians(mask.maskClipAngle * -std::numbers::pi / 180);
    turn.translate(-last.x(), -last.y());
    return path.transformed(turn);
}

} // namespace
} // namespace maskdrawing

MaskDrawing::MaskDrawing() = default;
MaskDrawing::~MaskDrawing() = default;

QImage MaskDrawing::drawNewMask(const MaskRecord &currentMask, const Rect &extent)
{
    const int w = int(extent.width), h = int(extent.height);
    if (!m_drawingContext || m_drawingContext->width() != w || m_drawingContext->height() != h)
        m_drawingContext = BitmapContext::create(w, h, BitmapContext::Format::Grey8);
    // Reset before anything can fail, so without a bitmap the centroid is (0, 0) and no earlier
    // value lingers.
    m_pathCentroid = QPointF(0, 0);
    if (!m_drawingContext) {
        m_customMaskImage = {};
        return {};
    }
    // A reused bitmap still holds the previous mask and has to be blackened first.
    m_drawingContext->saveGState();
    m_drawingContext->setGrayFillColor(0, 1);
    m_drawingContext->fillRect(QRectF(0, 0, w, h));
    m_drawingContext->restoreGState();
    // Order matters, since an eraser only removes what was painted before it. Submasks of a
    // submask are not followed.
    quint64 n = drawNewMaskWithDictionary(currentMask);
    if (currentMask.maskSubmasks) {
        for (const MaskRecordRef &submask : *currentMask.maskSubmasks) {
            if (submask)
                n += drawNewMaskWithDictionary(*submask);
        }
    }
    // Each point weighs the same, not each shape: polygon (0, 0), (0.6, 0), (0.6, 0.6) and a clip
    // shape at (0.8, 0.2) sum to (2.0, 0.8), and over 4 points give (0.5, 0.2). With nothing
    // counted it stays (0, 0).
    if (n != 0)
        m_pathCentroid /= double(n);
    const QImage picture = m_drawingContext->makeImage();
    m_customMaskImage = m_drawingContext->image().imageByCroppingToRect(extent);
    return picture;
}

// Adds to the bitmap and to the centroid sum without clearing either, so a complete mask has to go
// through drawNewMask.
quint64 MaskDrawing::drawNewMaskWithDictionary(const MaskRecord &mask)
{
    if (!m_drawingContext)
        return 0;
    using Type = MaskRecord::Type;
    const double w = m_drawingContext->width(), h = m_drawingContext->height(), m = std::min(w, h);
    const QList<QPointF> &points = mask.pathPercentPoints;
    // A polygon or brush without points draws nothing; a clip shape without one is centred
    // on the origin.
    if (mask.maskType != Type::ClipShape && points.isEmpty())
        return 0;
    const QPointF lastPoint = points.isEmpty() ? QPointF(0, 0) : points.last();
    Path path;
    if (mask.maskType == Type::ClipShape) {
        path = maskdrawing::clipShape(mask, QPointF(lastPoint.x() * w, lastPoint.y() * h), m);
    } else {
        path.moveTo(points.first().x() * w, points.first().y() * h);
        for (qsizetype i = 1; i < points.size(); ++i)
            path.lineTo(points[i].x() * w, points[i].y() * h);
        if (mask.maskType == Type::Selection)
            path.closeSubpath();
    }
    BitmapContext &context = *m_drawingContext;
    context.saveGState();
    context.setLineWidth(1);
    context.setLineJoin(BitmapContext::LineJoin::Round);
    context.setLineCap(BitmapContext::LineCap::Round);
    const double grey = mask.maskIsEraser ? 0 : 1;
    context.setGrayFillColor(grey, 1);
    context.setGrayStrokeColor(grey, 1);
    context.beginPath();
    context.addPath(path);
    if (mask.maskType == Type::Brush) {
        // Replaces the width of 1 set above: a brush size of 0.05 in a 1920 × 1080 frame strokes
        // 54 pixels wide.
        context.setLineWidth(m * mask.maskBrushSize);
        context.strokePath();
    } else {
        context.fillPath();
    }
    context.restoreGState();

    // The eraser has painted black by now, but its points must not pull the centroid towards the
    // erased area.
    if (mask.maskIsEraser)
        return 0;
    if (mask.maskType == Type::ClipShape) {
        m_pathCentroid += lastPoint;
        return 1;
    }
    for (const QPointF &p : points)
        m_pathCentroid += p;
    return quint64(points.size());
}
