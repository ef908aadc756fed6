#pragma once

#include <QWidget>

// A container that draws nothing; its coordinates run from the top, so subviews are placed
// from the top edge.
class BackgroundView : public QWidget
{
    Q_OBJECT

public:
    explicit BackgroundView(QWidget *parent = nullptr);
    ~BackgroundView() override;

    bool isFlipped() const { return true; }
};
