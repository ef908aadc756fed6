#pragma once

#include <QWidget>

// The dark background of the drawing-tool areas.
class DrawBackgroundView : public QWidget
{
    Q_OBJECT

public:
    explicit DrawBackgroundView(QWidget *parent = nullptr);
    ~DrawBackgroundView() override;

protected:
    void paintEvent(QPaintEvent *event) override;
};
