#pragma once

#include <QMouseEvent>
#include <QPointer>
#include <QVariantList>
#include <QWidget>

class ExpandCollapseButton;

// The filter-time rows of one window, as far as the document window uses it.
class FilterTimesView : public QWidget
{
    Q_OBJECT
    // Observable: the window's reorder button is enabled while the view shows an effect.
    Q_PROPERTY(bool filterTimesViewHasFilter MEMBER filterTimesViewHasFilter WRITE setFilterTimesViewHasFilter NOTIFY
                   filterTimesViewHasFilterChanged)
    // Bound to the controller's viewControlsEnabled: rows are edited by mouse only while on.
    Q_PROPERTY(bool filterViewAcceptsMouseEvents MEMBER filterViewAcceptsMouseEvents WRITE
                   setFilterViewAcceptsMouseEvents NOTIFY filterViewAcceptsMouseEventsChanged)

public:
    explicit FilterTimesView(QWidget *parent = nullptr) : QWidget(parent) {}

    QVariantList filterObjects;
    // Off: the view shows its empty state.
    bool filterTimesViewHasFilter = false;
    void setFilterTimesViewHasFilter(bool hasFilter)
    {
        update();
        if (filterTimesViewHasFilter == hasFilter)
            return;
        filterTimesViewHasFilter = hasFilter;
        emit filterTimesViewHasFilterChanged();
    }
    bool filterViewAcceptsMouseEvents = false;
    void setFilterViewAcceptsMouseEvents(bool accepts)
    {
        if (filterViewAcceptsMouseEvents == accepts)
            return;
        filterViewAcceptsMouseEvents = accepts;
        emit filterViewAcceptsMouseEventsChanged();
    }
    // On: dragging a row reorders the effects instead of editing its times.
    bool isReordering = false;
    void setIsReordering(bool reordering) { isReordering = reordering; }
    QPointer<QWidget> popover;
    QPointer<ExpandCollapseButton> expandCollapseButton;
    // The window's controller, set and cleared by the document; held as an object, since the
    // controller's front is above this folder.
    QPointer<QObject> videoController;

signals:
    void filterTimesViewHasFilterChanged();
    void filterViewAcceptsMouseEventsChanged();

protected:
    // Not accepting mouse input, the rows leave every press to the views behind them.
    void mousePressEvent(QMouseEvent *event) override { event->setAccepted(filterViewAcceptsMouseEvents); }
};
