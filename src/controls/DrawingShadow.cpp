/*
 * Draws content with a blurred black shadow by rendering it once into an off-screen layer. The
 * layer's alpha is copied to floats, blurred by blurAlpha through repeated boxBlurLine passes and
 * turned into a second, black image. That image is drawn with the offset, then the layer itself
 * goes over it.
 */
#include "controls/DrawingShadow.h"

#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// One pass of a running-sum box blur over a line of `count` values spaced `stride` apart.
void boxBlurLine(float *data, int count, int stride, int radius, std::vector<float> &scratch)
{
    scratch.assign(size_t(count), 0.0f);
    const float scale = 1.0f / float(2 * radius + 1);
    float sum = 0.0f;
    auto at = [&](int i) { return (i < 0 || i >= count) ? 0.0f : data[i * stride]; };
    for (int i = -radius; i <= radius; ++i)
        sum += at(i);
    for (int i = 0; i < count; ++i) {
        scratch[size_t(i)] = sum * scale;
        sum += at(i + radius + 1) - at(i - radius);
    }
    for (int i = 0; i < count; ++i)
        data[i * stride] = scratch[size_t(i)];
}

// Three box passes per direction approximate a Gaussian whose sigma is half the radius,
// which is how a shadow's blur radius is usually read.
void blurAlpha(std::vector<float> &alpha, int width, int height, double blurRadius)
{
    const double sigma = blurRadius / 2.0;
    // Three boxes of half-width r have variance r(r + 1); this solves it for sigma squared. Radius
    // 4 gives sigma 2 and r = 1.56, rounded to 2. Below a radius of about 1.73, r rounds to 0 and
    // the shadow stays sharp.
    const int box = std::max(0, int(std::lround((std::sqrt(4.0 * sigma * sigma + 1.0) - 1.0) / 2.0)));
    if (box == 0)
        return;
    std::vector<float> scratch;
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < height; ++y)
            boxBlurLine(alpha.data() + size_t(y) * size_t(width), width, 1, box, scratch);
        for (int x = 0; x < width; ++x)
            boxBlurLine(alpha.data() + x, height, width, box, scratch);
    }
}

} // namespace

void DrawingShadow::drawWithShadow(QPainter &painter, const QRectF &area, QPointF offset, double blurRadius,
                                   const std::function<void(QPainter &)> &draw)
{
    QPaintDevice *device = painter.device();
    if (!device || !draw || area.isEmpty())
        return;
    const qreal ratio = device->devicePixelRatioF();
    // The layer covers the drawing and its blur, in the painter's untransformed space.
    const double margin = std::max(0.0, blurRadius) * 1.5 + 1.0;
    // Three passes spread the alpha by three half-widths, about 1.5 times the radius: radius 10
    // gives 3 × 5 = 15, within the margin of 16. The offset needs no room, as it only shifts the
    // finished image.
    const QRect region = painter.transform()
                             .mapRect(area)
                             .adjusted(-margin, -margin, margin, margin)
                             .toAlignedRect()
                             .intersected(QRect(QPoint(0, 0), QSize(device->width(), device->height())));
    const int width = int(std::ceil(region.width() * ratio));
    const int height = int(std::ceil(region.height() * ratio));
    if (width <= 0 || height <= 0)
        return;

    QImage layer(width, height, QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(ratio);
    layer.fill(Qt::transparent);
    {
        QPainter layerPainter(&layer);
        layerPainter.setRenderHints(painter.renderHints());
        // The translation comes after the painter's transform: a point mapped to (30, 40) lands at
        // (10, 15) when the region starts at (20, 25). Pen, brush and font are not carried over,
        // so `draw` sets its own.
        layerPainter.setTransform(painter.transform() * QTransform::fromTranslate(-region.x(), -region.y()));
        draw(layerPainter);
    }

    std::vector<float> alpha(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(layer.constScanLine(y));
        for (int x = 0; x < width; ++x)
            alpha[size_t(y) * size_t(width) + size_t(x)] = float(qAlpha(line[x])) / 255.0f;
    }
    // The blur works in pixels: 4 points at ratio 2 are 8.
    blurAlpha(alpha, width, height, blurRadius * ratio);
    QImage shadow(width, height, QImage::Format_ARGB32_Premultiplied);
    shadow.setDevicePixelRatio(ratio);
    for (int y = 0; y < height; ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(shadow.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // The clamp matters because qRgba keeps only the low 8 bits: 256 would wrap to 0.
            const int a = std::clamp(int(std::lround(alpha[size_t(y) * size_t(width) + size_t(x)] * 255.0f)), 0, 255);
            line[x] = qRgba(0, 0, 0, a);
        }
    }

    painter.save();
    // The region is already in transformed coordinates, so the transform must not apply again.
    painter.resetTransform();
    // Device space grows downwards, so an upward offset becomes a negative y here.
    painter.drawImage(QPointF(region.topLeft()) + QPointF(offset.x(), -offset.y()), shadow);
    painter.drawImage(QPointF(region.topLeft()), layer);
    painter.restore();
}
