#pragma once

#include <QWidget>

// The dark background of the sheets.
class SheetBackgroundView : public QWidget
{
    Q_OBJECT

public:
    explicit SheetBackgroundView(QWidget *parent = nullptr);
    ~SheetBackgroundView() override;

protected:
    void paintEvent(QPaintEvent *event) override;
};
