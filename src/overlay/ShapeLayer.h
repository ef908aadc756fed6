#pragma once

#include <QColor>
#include <QObject>
#include <QPainterPath>
#include <QPointer>

class QPainter;
class QVariantAnimation;

// A shape drawn over the video: a path in the video view's points (origin bottom-left, y up)
// with its stroke and fill, as the drawing feedback, the tool previews and the tracked box
// show it. The view paints its shapes above the picture in the order they were added; a
// shape that changes asks its view to paint again. Main thread only.
class ShapeLayer : public QObject
{
    Q_OBJECT

public:
    explicit ShapeLayer(QObject *parent = nullptr);
    ~ShapeLayer() override;

    // The look of a stroked outline: white at 0.8, 2 points wide, round caps and joins,
    // no fill. Of a filled marker: `fill`, no stroke. Of the tracked box: amber at 0.8,
    // 2 points, round, no fill.
    static ShapeLayer *outline(QObject *parent = nullptr);
    static ShapeLayer *filled(const QColor &fill, QObject *parent = nullptr);
    static ShapeLayer *trackedBox(QObject *parent = nullptr);

    const QPainterPath &path() const { return m_path; }
    void setPath(const QPainterPath &path);
    QColor strokeColor() const { return m_strokeColor; }
    QColor fillColor() const { return m_fillColor; }
    void setFillColor(const QColor &color);
    double lineWidth() const { return m_lineWidth; }

    // Turns the fill from `from` to `to` over `seconds`, again and again for
    // `repeatSeconds` in all (0: once); the last colour stays once it ends.
    void animateFillColor(const QColor &from, const QColor &to, double seconds, double repeatSeconds);
    bool isAnimating() const;

    // Paints the shape into a painter whose y grows downwards over a view `viewHeight`
    // points high.
    void paint(QPainter &painter, double viewHeight) const;

signals:
    void needsDisplay();

private:
    QPainterPath m_path;
    QColor m_strokeColor;
    QColor m_fillColor;
    double m_lineWidth = 0;
    QPointer<QVariantAnimation> m_animation;
};
