#pragma once

#include <QPointer>
#include <QVariantList>
#include <QWidget>

class GLVideoController;
class QAbstractButton;

// The filter-time rows of one window, as far as the document window uses them.
class FilterTimesView : public QWidget
{
    Q_OBJECT

public:
    explicit FilterTimesView(QWidget *parent = nullptr) : QWidget(parent) {}

    QVariantList filterObjects;
    QPointer<QWidget> popover;
    QPointer<QAbstractButton> expandCollapseButton;
    QPointer<GLVideoController> videoController;
};
