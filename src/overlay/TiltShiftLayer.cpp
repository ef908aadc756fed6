/*
 * Shows an effect's tilt-shift guide as a see-through widget over the video view. The effect holds
 * an OwnedLayer, which forwards size, radii and visibility to the widget and deletes it at the
 * end. The setters only store values; a repaint has to be asked for through setNeedsDisplay, and
 * paintEvent then fits the frame into the view again and works out the three lines from the stored
 * radii. An event filter on the video view keeps the layer's size in step with it.
 */
#include "overlay/TiltShiftLayer.h"

#include "overlay/DrawingSpace.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace tiltshiftlayer {
namespace {

// The platform's standard blue and the lines' width in points.
const QColor kBlue = QColor::fromRgbF(0, 0.478f, 1);
constexpr double kLineWidth = 3.0;

// The guide an effect owns: the layer widget, which leaves its view when the guide goes.
// The view may have been destroyed first, taking the layer with it.
class OwnedLayer : public TiltShiftGuide
{
public:
    explicit OwnedLayer(TiltShiftLayer *layer) : m_layer(layer) {}
    // Deleting null does nothing, so a layer already destroyed with its view is not deleted twice.
    ~OwnedLayer() override { delete m_layer.data(); }

    bool fitsView(const QWidget *view) const override
    {
        // A missing view counts as 0 by 0, the size the layer itself takes when it is built
        // without one.
        const QSize bounds = view ? view->size() : QSize(0, 0);
        return m_layer && m_layer->size() == bounds;
    }
    void setDrawingSize(const Size &size) override
    {
        if (m_layer)
            m_layer->setDrawingSize(size);
    }
    void setRadii(double bottom, double transition, double top) override
    {
        if (m_layer)
            m_layer->setRadii(bottom, transition, top);
    }
    bool showView() const override { return m_layer && m_layer->showView(); }
    void setShowView(bool show) override
    {
        if (m_layer)
            m_layer->setShowView(show);
    }
    void setNeedsDisplay() override
    {
        if (m_layer)
            m_layer->update();
    }
    QWidget *widget() const override { return m_layer.data(); }

private:
    // Qt clears this when the widget is destroyed, which is why the forwarding methods test it
    // before each use.
    QPointer<TiltShiftLayer> m_layer;
};

} // namespace
} // namespace tiltshiftlayer

TiltShiftLayer::TiltShiftLayer(QWidget *videoView) : m_videoView(videoView)
{
    // Clicks and drags reach the video view underneath; nothing is painted but the lines.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    setFocusPolicy(Qt::NoFocus);
    const QSize bounds = videoView ? videoView->size() : QSize(0, 0);
    resize(bounds);
    // Starts as the whole view; the fitted frame replaces it at the next updateDrawingRect.
    m_drawingRect = Rect(0, 0, bounds.width(), bounds.height());
    // The layer follows the view's size wherever it is shown.
    if (videoView)
        videoView->installEventFilter(this);
}

std::unique_ptr<TiltShiftGuide> TiltShiftLayer::makeGuide(QWidget *videoView)
{
    return std::make_unique<tiltshiftlayer::OwnedLayer>(new TiltShiftLayer(videoView));
}

void TiltShiftLayer::installGuideFactory()
{
    TiltShiftGuide::setFactory(&TiltShiftLayer::makeGuide);
}

void TiltShiftLayer::setRadii(double bottom, double transition, double top)
{
    m_bottom = bottom, m_transition = transition, m_top = top;
}

double TiltShiftLayer::viewPixelScaling() const
{
    // The layer's own ratio serves only when there is no video view, or it has been destroyed.
    return m_videoView ? m_videoView->devicePixelRatioF() : devicePixelRatioF();
}

Rect TiltShiftLayer::drawingRectFor(const Size &viewSize, double s, const Size &drawingSize)
{
    return DrawingSpace::drawingRectFor(viewSize, s, drawingSize);
}

TiltShiftLayer::Lines TiltShiftLayer::linesIn(const Rect &r, double bottom, double transition, double top)
{
    // The radii are fractions of the frame's height. With y 10, height 200 and radii 0.25, 0.5 and
    // 0.75, the transition lies at 110, the lower line at 60 and the upper at 160. A bottom radius
    // of 0.6 is held to 0.5, so the lower line then falls on the transition line.
    return {r.y + transition * r.height, r.y + std::min(bottom, transition) * r.height,
            r.y + std::max(top, transition) * r.height};
}

void TiltShiftLayer::updateDrawingRect()
{
    const QSize bounds = m_videoView ? m_videoView->size() : size();
    m_drawingRect = drawingRectFor(Size{double(bounds.width()), double(bounds.height())}, viewPixelScaling(),
                                   m_drawingSize);
}

void TiltShiftLayer::paintEvent(QPaintEvent *)
{
    if (!m_showView || m_drawingRect == Rect())
        return;
    // Refitted at each paint, so a new view size, pixel ratio or drawing size takes effect without
    // a separate call.
    updateDrawingRect();
    const Rect r = m_drawingRect;
    const Lines lines = linesIn(r, m_bottom, m_transition, m_top);
    // The lines' heights count from the bottom; the widget's y grows downwards.
    const auto across = [&](QPainterPath &path, double y) {
        path.moveTo(r.x, height() - y);
        path.lineTo(r.x + r.width, height() - y);
    };
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath transition;
    across(transition, lines.transition);
    painter.strokePath(transition, QPen(tiltshiftlayer::kBlue, tiltshiftlayer::kLineWidth));
    QPainterPath limits;
    across(limits, lines.lower);
    across(limits, lines.upper);
    // Drawn after the transition line, so white covers the blue where a limit coincides with it.
    painter.strokePath(limits, QPen(Qt::white, tiltshiftlayer::kLineWidth));
}

bool TiltShiftLayer::eventFilter(QObject *watched, QEvent *event)
{
    // The constructor sets no parent, so the layer follows later resizes only once it has been
    // placed in the video view.
    if (watched == m_videoView && event->type() == QEvent::Resize && parentWidget() == m_videoView)
        resize(m_videoView->size());
    // The event is only observed: the view still handles its own resize.
    return QWidget::eventFilter(watched, event);
}
