#pragma once

#include <QScrollBar>

// A scroller drawn as a flat dark track with the knob blended over it; no arrows.
class CustomScroller : public QScrollBar
{
    Q_OBJECT

public:
    explicit CustomScroller(Qt::Orientation orientation, QWidget *parent = nullptr);
    ~CustomScroller() override;

protected:
    void paintEvent(QPaintEvent *event) override;
};
