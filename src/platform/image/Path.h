#pragma once

#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QTransform>

// A mutable 2D outline in user space (origin bottom-left, y up), the stand-in for the
// platform's path objects. Every "add" takes an optional transform that is applied to the
// added points, as the platform's path functions do. Filling uses the non-zero winding rule
// unless the caller asks for even-odd when drawing or clipping.
class Path
{
public:
    Path();

    bool isEmpty() const;
    QPointF currentPoint() const;
    QRectF boundingBox() const;
    bool containsPoint(const QPointF &point, bool evenOdd = false) const;

    void moveTo(double x, double y, const QTransform *m = nullptr);
    void lineTo(double x, double y, const QTransform *m = nullptr);
    void quadCurveTo(double cx, double cy, double x, double y, const QTransform *m = nullptr);
    void curveTo(double c1x, double c1y, double c2x, double c2y, double x, double y,
                 const QTransform *m = nullptr);
    void closeSubpath();

    void addRect(const QRectF &rect, const QTransform *m = nullptr);
    void addLines(const QList<QPointF> &points, const QTransform *m = nullptr);
    void addEllipseInRect(const QRectF &rect, const QTransform *m = nullptr);
    // Corner radii are clamped to half the rectangle's width and height.
    void addRoundedRect(const QRectF &rect, double cornerWidth, double cornerHeight,
                        const QTransform *m = nullptr);
    // Angles in radians, measured counter-clockwise from the +x axis (y up). A line joins the
    // current point to the arc's start when the path has one.
    void addArc(double x, double y, double radius, double startAngle, double endAngle,
                bool clockwise, const QTransform *m = nullptr);
    void addPath(const Path &other, const QTransform *m = nullptr);

    Path transformed(const QTransform &m) const;
    const QPainterPath &painterPath() const { return path_; }

private:
    void append(QPainterPath piece, const QTransform *m, bool connect);
    QPainterPath path_;
};
