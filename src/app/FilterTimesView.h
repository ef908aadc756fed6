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
    // Off: the view shows its empty state.
    bool filterTimesViewHasFilter = false;
    void setFilterTimesViewHasFilter(bool hasFilter) { filterTimesViewHasFilter = hasFilter; update(); }
    // On: dragging a row reorders the effects instead of editing its times.
    bool isReordering = false;
    void setIsReordering(bool reordering) { isReordering = reordering; }
    QPointer<QWidget> popover;
    QPointer<ExpandCollapseButton> expandCollapseButton;
    QPointer<GLVideoController> videoController;
};
