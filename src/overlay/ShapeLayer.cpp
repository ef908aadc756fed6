/*
 * Holds one vector shape with its fill and stroke, and paints it on request into a view's painter.
 * The factories set only the colours they need, and paint skips a fill or stroke that was left
 * unset. Changes to the path or fill emit needsDisplay, and the fill animation runs through the
 * same setter, so each of its steps asks for a repaint too.
 */
#include "overlay/ShapeLayer.h"

#include <QPainter>
#include <QPen>
#include <QVariantAnimation>

#include <cmath>

namespace shapelayer {
namespace {

QColor rgb(double r, double g, double b, double a)
{
    return QColor::fromRgbF(float(r), float(g), float(b), float(a));
}

} // namespace
} // namespace shapelayer

ShapeLayer::ShapeLayer(QObject *parent) : QObject(parent) {}

ShapeLayer::~ShapeLayer() = default;

ShapeLayer *ShapeLayer::outline(QObject *parent)
{
    auto *layer = new ShapeLayer(parent);
    layer->m_strokeColor = shapelayer::rgb(1, 1, 1, 0.8);
    layer->m_lineWidth = 2.0;
    return layer;
}

ShapeLayer *ShapeLayer::filled(const QColor &fill, QObject *parent)
{
    auto *layer = new ShapeLayer(parent);
    layer->m_fillColor = fill;
    return layer;
}

ShapeLayer *ShapeLayer::trackedBox(QObject *parent)
{
    auto *layer = new ShapeLayer(parent);
    layer->m_strokeColor = shapelayer::rgb(1.0, 0.73, 0.15, 0.8);
    layer->m_lineWidth = 2.0;
    return layer;
}

void ShapeLayer::setPath(const QPainterPath &path)
{
    m_path = path;
    emit needsDisplay();
}

void ShapeLayer::setFillColor(const QColor &color)
{
    m_fillColor = color;
    emit needsDisplay();
}

void ShapeLayer::animateFillColor(const QColor &from, const QColor &to, double seconds, double repeatSeconds)
{
    // Stopping comes before the check on the duration, so a call with zero seconds cancels a
    // running animation and leaves the fill at its current colour.
    if (m_animation)
        m_animation->stop();
    // Written as a negation so that NaN is turned away as well.
    if (!(seconds > 0))
        return;
    auto *animation = new QVariantAnimation(this);
    animation->setStartValue(from);
    animation->setEndValue(to);
    // At least one millisecond: 0.0004 s would otherwise round to a duration of 0.
    animation->setDuration(std::max(1, int(std::lround(seconds * 1000))));
    // Once per interval for as long as the repeat lasts; the colour stays where it ends.
    const double cycles = repeatSeconds > 0 ? std::ceil(repeatSeconds / seconds) : 1;
    // Whole cycles only: a repeat of 1 s with cycles of 0.3 s gives ceil(3.33) = 4 loops, 1.2 s in
    // all. The upper bound keeps the conversion to int in range.
    animation->setLoopCount(int(std::clamp(cycles, 1.0, 1e6)));
    connect(animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { setFillColor(value.value<QColor>()); });
    m_fillColor = from;
    m_animation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

bool ShapeLayer::isAnimating() const
{
    // The animation deletes itself after stopping, which clears the guarded pointer; until that
    // deletion happens, the state check gives the answer.
    return m_animation && m_animation->state() == QAbstractAnimation::Running;
}

void ShapeLayer::paint(QPainter &painter, double viewHeight) const
{
    if (m_path.isEmpty())
        return;
    painter.save();
    // The path's y grows upwards from the view's bottom.
    painter.translate(0, viewHeight);
    // With the translation this maps y to viewHeight - y: in a view 100 high, a point at 10 is
    // painted at 90.
    painter.scale(1, -1);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_fillColor.isValid() && m_fillColor.alpha() > 0)
        painter.fillPath(m_path, m_fillColor);
    if (m_strokeColor.isValid() && m_lineWidth > 0) {
        QPen pen(m_strokeColor, m_lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.strokePath(m_path, pen);
    }
    painter.restore();
}
