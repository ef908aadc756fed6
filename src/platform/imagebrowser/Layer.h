#pragma once

#include <QImage>
#include <QRectF>

class QPainter;
class QWidget;

// A drawing kept over a view and drawn again only when asked (setNeedsDisplay) or when
// its bounds change; nothing about it is animated. The painter it draws with has its
// origin at the bottom-left of the bounds and y growing upwards. Main thread.
class Layer
{
public:
    Layer();
    virtual ~Layer();
    Layer(const Layer &) = delete;
    Layer &operator=(const Layer &) = delete;

    QRectF bounds() const { return m_bounds; }
    // A change of size marks the drawing stale.
    void setBounds(const QRectF &bounds);
    // The view that shows the layer is updated whenever the drawing goes stale.
    void setHostView(QWidget *view) { m_host = view; }

    void setNeedsDisplay();
    bool needsDisplay() const { return m_needsDisplay; }
    // Draws again when stale; then paints the kept drawing at the painter's origin.
    void renderInto(QPainter &painter);
    // How many times the drawing was made: each is one drawInContext.
    int displayCount() const { return m_displayCount; }

    virtual void drawInContext(QPainter &context) = 0;

    // Text in the layer's upward coordinates: `rect` as the layer sees it, the glyphs upright.
    static void drawText(QPainter &context, const QRectF &rect, int flags, const QString &text);

private:
    QRectF m_bounds;
    QImage m_backing;
    QWidget *m_host = nullptr;
    bool m_needsDisplay = true;
    int m_displayCount = 0;
};
