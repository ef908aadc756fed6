#pragma once

#include "controls/HoveringButton.h"

// The arrows that hide and show the right column, the bottom area and the library:
// state 0 points down, 1 up, 2 left, 3 right; any other state draws nothing.
class ColoredButton : public HoveringButton
{
    Q_OBJECT

public:
    explicit ColoredButton(QWidget *parent = nullptr);
    ~ColoredButton() override;

    // Setting the state does not redisplay; callers call update().
    uint buttonState() const { return m_buttonState; }
    void setButtonState(uint state) { m_buttonState = state; }

    QList<QPolygonF> glyphShapes() const override;

protected:
    QColor normalColor() const override;
    QColor mouseOverColor() const override;

private:
    uint m_buttonState = 0;
};
