#include "controls/CustomPopUpButtonCell.h"

#include <QComboBox>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionComboBox>

#include <algorithm>

void CustomPopUpButtonCell::drawBorderAndBackgroundWithFrame(QPainter &painter, const QRectF &frame,
                                                             QComboBox *inView) const
{
    if (!inView || frame.width() <= 0 || frame.height() <= 0)
        return;
    // The style's drawing goes to a layer of its own, so that whitening it and filling
    // behind it touch only the pop-up and not what lies under it.
    const qreal ratio = inView->devicePixelRatioF();
    const QRect bounds = frame.toAlignedRect();
    QImage layer((QSizeF(bounds.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(ratio);
    layer.fill(Qt::transparent);
    {
        QPainter p(&layer);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(-bounds.topLeft());
        QStyleOptionComboBox option;
        option.initFrom(inView);
        option.editable = false;
        option.rect = QRectF(frame.x(), frame.y(), frame.width() - 3, frame.height()).toRect();
        inView->style()->drawComplexControl(QStyle::CC_ComboBox, &option, &p, inView);

        // Turned white as ink: the style's dark strokes (frame, arrow) become white and its
        // light bevel fill goes clear, so the dark box shows through (a style that fills
        // its whole rectangle would otherwise whiten all of it, title included).
        p.end();
        for (int y = 0; y < layer.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(layer.scanLine(y));
            for (int x = 0; x < layer.width(); ++x) {
                const QRgb pixel = line[x];
                const int alpha = qAlpha(pixel);
                if (alpha == 0)
                    continue;
                // Premultiplied: the straight lightness is the grey over alpha.
                const int grey = (qRed(pixel) * 11 + qGreen(pixel) * 16 + qBlue(pixel) * 5) / 32;
                const int ink = alpha - std::min(grey, alpha);
                line[x] = qRgba(ink, ink, ink, ink);
            }
        }
        p.begin(&layer);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(-bounds.topLeft());

        const QColor fill = m_highlighted ? QColor::fromRgbF(0.13f, 0.13f, 0.13f)
                                          : QColor::fromRgbF(0.18f, 0.17f, 0.18f);
        // In the drawing's own top-down terms the box leaves out the frame's top 3 points.
        QPainterPath box;
        box.addRoundedRect(QRectF(frame.x(), frame.y() + 3, frame.width(), frame.height() - 3), 4, 4);
        p.setClipPath(box);
        p.setCompositionMode(QPainter::CompositionMode_DestinationOver);
        p.fillPath(box, fill);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.setPen(QPen(Qt::black, 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(box);
    }
    painter.drawImage(QPointF(bounds.topLeft()), layer);
}

QRectF CustomPopUpButtonCell::drawTitle(QPainter &painter, const QString &title, const QRectF &frame,
                                        QComboBox *inView) const
{
    const QRectF titleRect(frame.x(), frame.y(), frame.width() - 3, frame.height());
    painter.save();
    if (inView)
        painter.setFont(inView->font());
    painter.setPen(Qt::white);
    QRectF used;
    painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter, title, &used);
    painter.restore();
    return used;
}
