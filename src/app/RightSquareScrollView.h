#pragma once

#include <QScrollArea>

// A scroll view whose corner between its two scrollers is painted in the scrollers' grey.
// Qt shows the corner only while both scrollers are shown.
class RightSquareScrollView : public QScrollArea
{
    Q_OBJECT

public:
    explicit RightSquareScrollView(QWidget *parent = nullptr);
    ~RightSquareScrollView() override;
};
