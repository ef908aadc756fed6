/*
 * Captures QPainter output for tests as a list of operations instead of pixels. A painter opened
 * on the device draws through the device's engine, which stores pen and brush when the painter
 * reports a change and appends one entry per line, rectangle, path or text item with the colours
 * current at that moment. Nothing clears the list when painting begins, so a device painted on
 * twice holds both passes in order.
 */
#pragma once

#include <QList>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainterPath>
#include <QPen>
#include <QTextItem>

// A paint device that keeps what is drawn on it, in the painter's own coordinates (the
// engine takes every primitive untransformed): lines, rectangles, paths and texts, each
// with the pen it was drawn with.
struct Recording
{
    // The kind decides which fields count: a line fills line, a rectangle or path fills rect, and
    // a text fills text plus rect, which is then a position with no size. Of pen and brush only
    // the colour is kept.
    struct Op
    {
        enum Kind { Line, Rect, Path, Text } kind = Line;
        QLineF line;
        QRectF rect;
        QString text;
        QColor pen;
        QColor brush;
    };
    QList<Op> ops;

    QList<Op> ofKind(Op::Kind kind) const
    {
        QList<Op> found;
        for (const Op &op : ops) {
            if (op.kind == kind)
                found.append(op);
        }
        return found;
    }
    QStringList texts() const
    {
        QStringList found;
        for (const Op &op : ofKind(Op::Text))
            found.append(op.text);
        return found;
    }
};

class RecordingPaintEngine : public QPaintEngine
{
public:
    using Op = Recording::Op;
    Recording recording;

    // Claiming all features keeps QPainter from applying the transform itself before it calls the
    // engine.
    RecordingPaintEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }
    void updateState(const QPaintEngineState &state) override
    {
        if (state.state() & DirtyPen)
            m_pen = state.pen();
        if (state.state() & DirtyBrush)
            m_brush = state.brush();
    }
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
    void drawLines(const QLineF *lines, int count) override
    {
        for (int i = 0; i < count; ++i)
            recording.ops.append(Op{Op::Line, lines[i], {}, {}, m_pen.color(), m_brush.color()});
    }
    void drawRects(const QRectF *rects, int count) override
    {
        for (int i = 0; i < count; ++i)
            recording.ops.append(Op{Op::Rect, {}, rects[i], {}, m_pen.color(), m_brush.color()});
    }
    void drawPath(const QPainterPath &path) override
    {
        // A path is reduced to its bounding box, so two shapes with equal bounds look alike here.
        recording.ops.append(Op{Op::Path, {}, path.boundingRect(), {}, m_pen.color(), m_brush.color()});
    }
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
    void drawTextItem(const QPointF &p, const QTextItem &item) override
    {
        recording.ops.append(Op{Op::Text, {}, QRectF(p, QSizeF()), item.text(), m_pen.color(), {}});
    }

private:
    QPen m_pen;
    QBrush m_brush;
};

class RecordingPaintDevice : public QPaintDevice
{
public:
    mutable RecordingPaintEngine engine;
    QPaintEngine *paintEngine() const override { return &engine; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        // The values agree with each other: 1000 pixels at 72 dots per inch are about 353 mm,
        // close to the 350 reported.
        switch (metric) {
        case PdmWidth:
        case PdmHeight:
            return 1000;
        case PdmWidthMM:
        case PdmHeightMM:
            return 350;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 72;
        case PdmDepth:
            return 32;
        case PdmNumColors:
            return 0x7fffffff;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(QPaintDevice::devicePixelRatioFScale());
        default:
            return 0;
        }
    }
};
