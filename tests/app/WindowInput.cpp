/*
 * Plays mouse and key input into live widgets and works out the points to aim it at. The functions
 * that choose an item poll with testenv::waitUntil and report failure by returning false, so the
 * caller decides whether the test ends there. The point functions send no events: they compute
 * from the widget's current geometry, so a result goes stale once the layout or scale changes.
 * Nothing is kept between calls.
 */
#include "WindowInput.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QMenu>
#include <QMenuBar>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>

#include <cmath>

#include "app/Document.h"
#include "app/GLVideoController.h"
#include "composition/VideoCompositionBrowserView.h"
#include "composition/VideoCompositionController.h"
#include "controls/WindowOutlets.h"
#include "support/TestEnvironment.h"
#include "timeline/FilterTimesView.h"
#include "timeline/TimelineView.h"

namespace doctest {

void clickThroughWindow(QWidget *widget, const QPoint &at)
{
    // The click goes to the QWindow, which exists only once the top-level widget has been created
    // natively, so the window must have been shown first.
    QWidget *window = widget->window();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, widget->mapTo(window, at));
}

bool chooseFromPopUp(QComboBox *popUp, int index, int waitMs)
{
    QTest::mouseClick(popUp, Qt::LeftButton);
    QAbstractItemView *list = popUp->view();
    if (!testenv::waitUntil([&] { return list->isVisible(); }, waitMs))
        return false;
    // Moves only downwards from the current item, so `index` must not lie before it: from item 1
    // to item 3 is two presses of Down.
    for (int i = popUp->currentIndex(); i < index; ++i)
        QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    return true;
}

bool chooseWhenEnabled(Document *document, const char *identifier, int waitMs)
{
    QAction *item = document ? document->menuItem(QString::fromLatin1(identifier)) : nullptr;
    if (!item || !testenv::waitUntil([&] { return document->validateMenuItem(item); }, waitMs))
        return false;
    item->trigger();
    // Lets queued work started by the action run before the caller looks at its effect.
    testenv::spin(20);
    return true;
}

bool chooseMenuItem(QMenuBar *bar, const std::function<bool(const QAction *)> &pick, int waitMs)
{
    // The item's place: its index in each menu from the bar down.
    QList<qsizetype> place;
    // Depth-first search that keeps `place` equal to the path being tried: an index is pushed on
    // entry and popped on a miss, so success leaves the full path. The third entry of the bar's
    // second menu gives {1, 2}. `pick` sees only actions without a submenu.
    const std::function<bool(const QList<QAction *> &)> find = [&](const QList<QAction *> &actions) {
        for (qsizetype i = 0; i < actions.size(); ++i) {
            place << i;
            QAction *action = actions.at(i);
            if (QMenu *menu = action->menu(); menu ? find(menu->actions()) : pick(action))
                return true;
            place.removeLast();
        }
        return false;
    };
    if (!find(bar->actions()))
        return false;
    QWidget *shown = bar;
    QList<QAction *> actions = bar->actions();
    for (const qsizetype index : std::as_const(place)) {
        // The list was read again after the menu opened and may now be shorter than when searched.
        if (index >= actions.size())
            return false;
        QAction *action = actions.at(index);
        const QRect geometry = shown == bar ? bar->actionGeometry(action) : static_cast<QMenu *>(shown)->actionGeometry(action);
        QTest::mouseClick(shown, Qt::LeftButton, {}, geometry.center());
        QMenu *menu = action->menu();
        if (!menu)
            return true;
        if (!testenv::waitUntil([&] { return menu->isVisible(); }, waitMs))
            return false;
        shown = menu;
        actions = menu->actions();
    }
    return false;
}

void clickClip(GLVideoController *c, qsizetype index, Qt::MouseButton button)
{
    VideoCompositionBrowserView *strip = c->outlets().videoCompositionController->imageBrowserView();
    const QPoint at = strip->viewportRectOf(strip->itemFrameAtIndex(index)).center().toPoint();
    QTest::mouseClick(strip->viewport(), button, {}, at);
}

void dragTo(QWidget *view, QPointF to)
{
    // A move has no button of its own; the held one belongs in the buttons state, which drag
    // handling reads.
    QMouseEvent move(QEvent::MouseMove, to, view->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &move);
}

QPoint sliderPointAt(QSlider *slider, double fraction)
{
    // Filled by hand because QSlider::initStyleOption is protected. The style needs it to give the
    // handle's size.
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.subControls = QStyle::SC_None;
    option.activeSubControls = QStyle::SC_None;
    option.orientation = slider->orientation();
    option.maximum = slider->maximum();
    option.minimum = slider->minimum();
    option.tickPosition = slider->tickPosition();
    option.tickInterval = slider->tickInterval();
    option.upsideDown = slider->orientation() == Qt::Horizontal ? slider->invertedAppearance()
                                                                : !slider->invertedAppearance();
    option.direction = Qt::LeftToRight;
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    option.singleStep = slider->singleStep();
    option.pageStep = slider->pageStep();
    const QRect handle = slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider);
    if (slider->orientation() == Qt::Horizontal) {
        // The knob's centre travels the groove less one handle length. With width 210 and handle
        // 10, fraction 0.25 gives 5 + 50 = 55.
        const int span = slider->width() - handle.width();
        return {handle.width() / 2 + int(std::lround(fraction * span)), slider->height() / 2};
    }
    const int span = slider->height() - handle.height();
    // Widget y grows downwards, hence 1 - fraction: height 210 and handle 10 at 0.25 give 5 + 150
    // = 155.
    return {slider->width() / 2, handle.height() / 2 + int(std::lround((1.0 - fraction) * span))};
}

QPointF timelineClipRowAt(const TimelineView *t, double seconds, double y)
{
    // Scales time to width, so 2.5 s of 10 s across 800 is x = 200; the duration must not be zero.
    // A negative `y` selects the middle, while 0 is kept as given.
    return t->toWidget(QPointF(seconds / t->compositionDuration() * t->compositionWidth(), y < 0 ? t->frameHeight() / 2 : y));
}

QPointF timelineEffectRowCentre(const TimelineView *t, qsizetype row)
{
    const auto [s, e] = FilterTimesView::rowTimes(t->neighbours().filterTimesView->filterObjects.at(row));
    // Row times are fractions of the width left between two margins of half frameWoffset() each.
    // Width 820 and offset 20 leave 800, so a bar from 0.25 to 0.75 is centred at 10 + 400 = 410.
    const double width = t->compositionWidth() - t->frameWoffset();
    const double y = t->frameHoffset() + t->frameHeight() + t->calculatePreviusFilterHeightForIndex(row)
                     + t->calculateHeightForIndex(row) / 2;
    return t->toWidget(QPointF(t->frameWoffset() / 2 + (s + e) / 2 * width, y));
}

QPointF effectRowCentre(const FilterTimesView *rows, qsizetype row)
{
    const auto [s, e] = FilterTimesView::rowTimes(rows->filterObjects.at(row));
    // Rows here share one height and have no margin: row 2 is centred at 2.5 row heights.
    return {rows->contentWidth() * (s + e) / 2, FilterTimesView::rowHeight * (double(row) + 0.5)};
}

} // namespace doctest
