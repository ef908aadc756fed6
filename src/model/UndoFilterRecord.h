#pragma once

#include <QPointer>
#include <QVariantMap>

#include <memory>

class Filter;
class QWidget;

// An effect taken out of the chain but kept alive for undo, with its saved state and its
// panel. Written with the keys "undoFiltersCIFilter", "undoFiltersDictionary" and
// "undoFiltersView" where it crosses into a dictionary.
struct UndoFilterRecord
{
    std::shared_ptr<Filter> undoFiltersCIFilter;
    QVariantMap undoFiltersDictionary;
    QPointer<QWidget> undoFiltersView;
};
