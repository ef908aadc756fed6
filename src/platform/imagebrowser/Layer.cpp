/*
 * Keeps a drawing in an off-screen image and reuses it until it goes stale. A new size or
 * setNeedsDisplay marks it stale and, outside painting, updates the host; renderInto then has the
 * subclass draw again.
 */
#include "platform/imagebrowser/Layer.h"

#include <QPainter>
#include <QWidget>

Layer::Layer() = default;
Layer::~Layer() = default;

void Layer::setBounds(const QRectF &bounds)
{
    if (bounds == m_bounds)
        return;
    const bool resized = bounds.size() != m_bounds.size();
    m_bounds = bounds;
    if (resized)
        setNeedsDisplay();
}

void Layer::setNeedsDisplay()
{
    m_needsDisplay = true;
    // While the host paints, the drawing that follows picks the change up.
    if (m_host && !m_host->paintingActive())
        m_host->update();
}

void Layer::renderInto(QPainter &painter)
{
    const QSize size = m_bounds.size().toSize();
    if (size.isEmpty())
        return;
    if (m_needsDisplay || m_backing.size() != size) {
        m_backing = QImage(size, QImage::Format_ARGB32_Premultiplied);
        m_backing.fill(Qt::transparent);
        QPainter context(&m_backing);
        context.setRenderHint(QPainter::Antialiasing);
        // Turns the image's downward y upwards: at height 100, y 0 lands on 100, the bottom edge,
        // and y 100 on 0.
        context.translate(0, size.height());
        context.scale(1, -1);
        drawInContext(context);
        context.end();
        m_needsDisplay = false;
        ++m_displayCount;
    }
    painter.drawImage(QPointF(0, 0), m_backing);
}

void Layer::drawText(QPainter &context, const QRectF &rect, int flags, const QString &text)
{
    // Flip back around the rectangle so that the glyphs stand upright where the rectangle is.
    context.save();
    // With top 20 and height 10 the text starts at y 30, the rectangle's upper edge here.
    context.translate(rect.left(), rect.top() + rect.height());
    context.scale(1, -1);
    context.drawText(QRectF(0, 0, rect.width(), rect.height()), flags, text);
    context.restore();
}
