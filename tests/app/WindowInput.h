#pragma once

// The input a user gives the assembled window, synthesised through Qt's test events: clicks
// where the window system delivers them, a pop-up's choice by mouse and keys, clicks on the
// clip strip and the effect rows, drags, and the points of the timeline they aim at.

#include <QPoint>
#include <QPointF>
#include <Qt>

#include <functional>

class Document;
class FilterTimesView;
class GLVideoController;
class QAction;
class QComboBox;
class QMenuBar;
class QSlider;
class QWidget;
class TimelineView;

namespace doctest {

// A click as the window system delivers it: to the window under the point, so that an open
// popup or transient popover gets it first and the click goes on to what it landed on.
void clickThroughWindow(QWidget *widget, const QPoint &at);

// The pop-up opened by a click and its item `index` chosen with the arrow keys and Return (a
// click on the list just after it opens is taken for the opening click's); false when the
// list did not open within `waitMs`.
bool chooseFromPopUp(QComboBox *popUp, int index, int waitMs);

// The menu item that `pick` finds chosen by clicks: its menu opened from the bar, each
// submenu on the way opened by a click on its item, then a click on the item. The item is
// found in the menus as they are and reached by its place, since a menu may make its items
// anew as it opens. False when no menu holds it or a menu on the way did not open.
bool chooseMenuItem(QMenuBar *bar, const std::function<bool(const QAction *)> &pick, int waitMs);

// The menu item `identifier` of the document's window chosen once the menu shows it enabled
// (within `waitMs`), and the turn it starts let run; false when it never was.
bool chooseWhenEnabled(Document *document, const char *identifier, int waitMs);

// A click on clip `index` of the window's clip strip (the right button opens its menu).
void clickClip(GLVideoController *c, qsizetype index, Qt::MouseButton button = Qt::LeftButton);

// A move of the mouse to `to` with the left button held, between a press and a release.
void dragTo(QWidget *view, QPointF to);

// The point of a slider's groove where its knob stands at `fraction` of its range (0 to 1,
// from the left of a horizontal slider, from the bottom of a vertical one).
QPoint sliderPointAt(QSlider *slider, double fraction);

// Points of the timeline in its own coordinates: the clip row at composition time `seconds`
// (at `y` points above the row's bottom, the row's middle by default), and the middle of the
// bar of effect row `row`.
QPointF timelineClipRowAt(const TimelineView *t, double seconds, double y = -1);
QPointF timelineEffectRowCentre(const TimelineView *t, qsizetype row);

// The middle of the bar of effect row `row` in the effect rows above the clip strip.
QPointF effectRowCentre(const FilterTimesView *rows, qsizetype row);

} // namespace doctest
