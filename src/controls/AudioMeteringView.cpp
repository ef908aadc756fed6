#include "controls/AudioMeteringView.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

AudioMeteringView::AudioMeteringView(QWidget *parent) : QWidget(parent)
{
    // Every pixel is painted: nothing behind needs drawing first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

double AudioMeteringView::barFraction(double level)
{
    double dB = -50.0;
    if (level > 0.0)
        dB = std::clamp(20.0 * std::log10(level), -50.0, 0.0);
    return 1.0 - std::fabs(dB) / 50.0;
}

QRectF AudioMeteringView::leftBar(double width, double height, double fraction)
{
    return QRectF(0.0, 0.0, width / 2.0 - 1.0, fraction * height);
}

QRectF AudioMeteringView::rightBar(double width, double height, double fraction)
{
    return QRectF(width / 2.0 + 1.0, 0.0, width / 2.0 - 1.0, fraction * height);
}

void AudioMeteringView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const double W = width();
    const double H = height();
    painter.fillRect(rect(), QColor::fromRgbF(0.18f, 0.17f, 0.18f, 1.0f));

    // The gradient belongs to the view, not to the bars: a bar shows it up to its own top.
    QLinearGradient gradient(QPointF(0.0, H), QPointF(0.0, 0.0));
    gradient.setColorAt(0.0, QColor::fromRgbF(0.0f, 1.0f, 0.0f));
    gradient.setColorAt(0.7, QColor::fromRgbF(1.0f, 1.0f, 0.0f));
    gradient.setColorAt(1.0, QColor::fromRgbF(1.0f, 0.0f, 0.0f));
    const QRectF bars[] = {leftBar(W, H, barFraction(leftChannelValue())),
                           rightBar(W, H, barFraction(rightChannelValue()))};
    for (const QRectF &bar : bars) {
        if (bar.height() <= 0.0 || bar.width() <= 0.0)
            continue;
        // The bars are measured from the bottom edge; the painter's y grows downwards.
        const QRectF drawn(bar.x(), H - bar.y() - bar.height(), bar.width(), bar.height());
        painter.save();
        painter.setClipRect(drawn);
        painter.fillRect(rect(), gradient);
        painter.restore();
    }

    QPen border(QColor::fromRgbF(0.11f, 0.11f, 0.11f, 1.0f), 2.0);
    border.setJoinStyle(Qt::RoundJoin);
    border.setCapStyle(Qt::RoundCap);
    painter.setPen(border);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(rect()));
}
