#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QList>
#include <QPolygonF>

// The base of the buttons that draw a glyph of their own instead of a bezel and title, and
// light it differently while the mouse is over them in the active window. Glyph shapes are
// in the button's own coordinates (Qt's, y down), as given for a button about 40 points
// square; each is filled under a soft shadow and outlined in black.
class HoveringButton : public QAbstractButton
{
    Q_OBJECT

public:
    explicit HoveringButton(QWidget *parent = nullptr);
    ~HoveringButton() override;

    bool isMouseEntered() const { return m_isMouseEntered; }
    void setIsMouseEntered(bool entered) { m_isMouseEntered = entered; }

    // The shapes the button draws in its current state; empty when it draws nothing.
    virtual QList<QPolygonF> glyphShapes() const = 0;

    QSize sizeHint() const override { return {40, 40}; }

protected:
    virtual QColor normalColor() const = 0;
    virtual QColor mouseOverColor() const = 0;

    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_isMouseEntered = false;
};
