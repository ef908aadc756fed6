#pragma once

// Small pieces shared by the chain's editing operations (adding, moving, removing,
// pausing, rectangles): the filter column, the filter-times rows and the effects' kinds.

#include <QList>
#include <QString>
#include <QVariantMap>

#include "model/FilterEntry.h"

class Filter;
class FilterTimesView;
class QScrollArea;
class QWidget;
class UndoManager;

namespace ChainEditSupport {

// The filter column's document view (the widget of its scroll view); null before the
// window has one.
QWidget *columnDocumentView(const QScrollArea *scrollView);

// The panels of the filter column's document view in column order: the view's layout order
// when it has a layout, else its child widgets in order.
QList<QWidget *> columnViews(QWidget *documentView);
// Where the next panel goes: the foot of the column's last panel (the heights of a laid-out
// column's panels together). Asked once for each panel added, so it looks at the last panel
// only, not at every panel.
int columnHeight(QWidget *documentView);

// A filter-times row {"viewFilterTimes": [start, end], "viewFilterRef", "viewFilterInfo"}.
QVariantMap filterTimesRow(double start, double end, Filter *filter, const QString &text);
Filter *rowFilter(const QVariant &row);
// An entry's [start, end] as fractions of the composition of `durationSeconds`; [0, 1]
// when there is no composition (no division by a zero duration).
QList<double> entryFractions(const FilterEntry &entry, double durationSeconds);

// The row text of a new effect: the file name of a media-carrying effect's own medium.
QString mediaAssetName(Filter *filter);
// The row text of an effect put back by undo: also the file of an image well.
QString restoredRowText(Filter *filter);

// Closes the filter-times view's edit-time popover when the edit is an undo or a redo.
void closeEditTimePopoverWhileUndoing(const UndoManager *undo, const FilterTimesView *filterTimesView);

// A filter entry as a dictionary ("filterObject" aside): "filterState", "filterTime" (two
// MediaTime values) and "filterTransition".
QVariantMap entryDictionary(const FilterEntry &entry);

} // namespace ChainEditSupport
