#include "controls/HighlightButton.h"

#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

HighlightButton::HighlightButton(QWidget *parent)
    : QPushButton(parent)
{
}

HighlightButton::HighlightButton(const QString &text, QWidget *parent)
    : QPushButton(text, parent)
{
}

HighlightButton::~HighlightButton() = default;

void HighlightButton::paintEvent(QPaintEvent *event)
{
    if (!isDown()) {
        QPushButton::paintEvent(event);
        return;
    }
    // The button is drawn on a layer of its own first, so that the source-in fill darkens
    // exactly its pixels and not the parent's background below them.
    const qreal ratio = devicePixelRatioF();
    QImage layer((QSizeF(size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(ratio);
    layer.fill(Qt::transparent);
    {
        QPainter layerPainter(&layer);
        QStyleOptionButton option;
        initStyleOption(&option);
        style()->drawControl(QStyle::CE_PushButton, &option, &layerPainter, this);
        layerPainter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        // The platform's dark grey is one third white.
        layerPainter.fillRect(event->rect(), QColor::fromRgbF(1.0f / 3, 1.0f / 3, 1.0f / 3));
    }
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), layer);
}
