#pragma once

#include <QWidget>

// The container of one effect's panel in the filter column. Clicks in a panel never take
// the keyboard focus.
class FilterView : public QWidget
{
    Q_OBJECT

public:
    explicit FilterView(QWidget *parent = nullptr);
    ~FilterView() override;
};
