#pragma once

#include <QWidget>

// The translucent dark panel background with its edge lines. A click on it ends any text
// editing in its window.
class ColorBackgroundView : public QWidget
{
    Q_OBJECT

public:
    explicit ColorBackgroundView(QWidget *parent = nullptr);
    ~ColorBackgroundView() override;

    bool isOpaque() const { return true; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
};
