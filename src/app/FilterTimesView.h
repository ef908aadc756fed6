#pragma once

#include <QPointer>
#include <QVariantList>
#include <QWidget>

class GLVideoController;
class ExpandCollapseButton;

// The filter-time rows of one window, as far as the document window uses them.
class FilterTimesView : public QWidget
{
    Q_OBJECT

public:
    explicit FilterTimesView(QWidget *parent = nullptr) : QWidget(parent) {}

    QVariantList filterObjects;
    QPointer<QWidget> popover;
    QPointer<ExpandCollapseButton> expandCollapseButton;
    QPointer<GLVideoController> videoController;
};
