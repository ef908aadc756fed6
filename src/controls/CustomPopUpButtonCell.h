#pragma once

#include <QRectF>
#include <QString>

class QComboBox;
class QPainter;

// The dark look of the effect panels' pop-up buttons: a pop-up's paint code hands its
// painter, frame and widget to these two steps in turn.
class CustomPopUpButtonCell
{
public:
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted) { m_highlighted = highlighted; }

    // The style's frame and arrow turned white (its light fill left out), over a dark
    // rounded box 3 points below the frame's top edge (grey 0.13 while highlighted).
    void drawBorderAndBackgroundWithFrame(QPainter &painter, const QRectF &frame, QComboBox *inView) const;
    // The title in white, in the frame less its last 3 points; returns the rectangle used.
    QRectF drawTitle(QPainter &painter, const QString &title, const QRectF &frame, QComboBox *inView) const;

private:
    bool m_highlighted = false;
};
