#pragma once

#include <QScrollBar>

// A scroller with a transparent track: only its knob is drawn, and only while it is enabled.
class CustomTransparentScroller : public QScrollBar
{
    Q_OBJECT

public:
    explicit CustomTransparentScroller(Qt::Orientation orientation, QWidget *parent = nullptr);
    ~CustomTransparentScroller() override;

protected:
    void paintEvent(QPaintEvent *event) override;
};
