#pragma once

#include <QScrollArea>

// A scroll view whose corner between its two scrollers is painted in the scrollers' grey.
class RightSquareScrollView : public QScrollArea
{
    Q_OBJECT

public:
    explicit RightSquareScrollView(QWidget *parent = nullptr);
    ~RightSquareScrollView() override;

    // The square where the scrollers meet, in the view's coordinates; empty unless both
    // scrollers are shown.
    QRect cornerRect() const;

protected:
    bool event(QEvent *event) override;
};
