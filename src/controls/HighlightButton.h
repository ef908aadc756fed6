#pragma once

#include <QPushButton>

// A plain push button whose drawing turns dark grey while it is pressed.
class HighlightButton : public QPushButton
{
    Q_OBJECT

public:
    explicit HighlightButton(QWidget *parent = nullptr);
    explicit HighlightButton(const QString &text, QWidget *parent = nullptr);
    ~HighlightButton() override;

protected:
    void paintEvent(QPaintEvent *event) override;
};
