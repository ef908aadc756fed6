/*
 * Paints a scope image stretched over the whole widget and rules guide lines on top. Setting an
 * image only marks the cached bitmap as stale; the next paint converts it, and later paints reuse
 * that bitmap until another image is set. The render context is also made on first need and then
 * kept.
 */
#include "controls/RGBParadeView.h"

#include "platform/image/ColorSpace.h"
#include "platform/image/RenderContext.h"

#include <QPainter>

RGBParadeView::RGBParadeView(QWidget *parent) : QWidget(parent) {}

RGBParadeView::~RGBParadeView() = default;

void RGBParadeView::setLumaImage(const Image &image)
{
    m_lumaImage = image;
    m_renderedIsCurrent = false;
}

QList<double> RGBParadeView::solidGuideHeights(double height)
{
    QList<double> heights;
    // Five is left out because the dashed line takes that height: in a view 200 tall these are 20,
    // 40, 60, 80, 120, 140, 160 and 180, and the dashed line is at 100.
    for (int i : {1, 2, 3, 4, 6, 7, 8, 9})
        heights.append(height * i / 10.0);
    return heights;
}

void RGBParadeView::paintEvent(QPaintEvent *)
{
    if (m_lumaImage.isNull())
        return;
    if (!m_renderedIsCurrent) {
        // The scope's values are display values already: packed as they are, unconverted.
        if (!m_context)
            m_context = std::make_unique<RenderContext>(
                QVariantMap{{QStringLiteral("kCIContextWorkingColorSpace"), QVariant()}});
        const Rect extent = m_lumaImage.extent();
        // An infinite extent has no bitmap size, so it gives a null bitmap and the guides are
        // drawn alone.
        m_rendered = extent.isInfinite() ? QImage() : m_context->createQImage(m_lumaImage, extent, ColorSpaceRef());
        m_renderedIsCurrent = true;
    }

    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    if (!m_rendered.isNull())
        painter.drawImage(QRectF(rect()), m_rendered);
    // The guides' pen is half transparent, so it has to blend with the picture instead of
    // replacing it.
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);

    // Heights count from the bottom of the view.
    const double w = width(), h = height();
    QPen pen(QColor::fromRgbF(1.0f, 0.73f, 0.15f, 0.5f));
    pen.setWidthF(1.0);
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    QPen dashed = pen;
    // Qt counts dashes in pen widths; the width is 1, so these are points.
    dashed.setDashPattern({5.0, 2.0});
    dashed.setDashOffset(0.0);
    painter.setPen(dashed);
    painter.drawLine(QPointF(0, h - dashedGuideHeight(h)), QPointF(w, h - dashedGuideHeight(h)));
    painter.setPen(pen);
    for (double y : solidGuideHeights(h))
        painter.drawLine(QPointF(0, h - y), QPointF(w, h - y));
}
