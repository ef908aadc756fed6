#pragma once

#include "controls/HoveringButton.h"

// The disclosure arrow of the filter-time rows. Its triangle scales with the button's width
// (s = width / 40); state 1 is expanded, 0 collapsed, any other state draws nothing.
class ExpandCollapseButton : public HoveringButton
{
    Q_OBJECT

public:
    explicit ExpandCollapseButton(QWidget *parent = nullptr);
    ~ExpandCollapseButton() override;

    // Setting the state does not redisplay; callers call update().
    uint buttonState() const { return m_buttonState; }
    void setButtonState(uint state) { m_buttonState = state; }

    QList<QPolygonF> glyphShapes() const override;

protected:
    QColor normalColor() const override;
    QColor mouseOverColor() const override;

private:
    uint m_buttonState = 1;
};
