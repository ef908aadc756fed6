#pragma once

#include <QString>

class Filter;
class QObject;
class QWidget;

// What the chain's editor asks of the window above it (the column, the rows, the clips and
// the filter clipboard are among its outlets, the rest of the player's state is the
// playback engine's, and the preview follows the chain by itself): the panel maker, the
// composition's length and the player reload. The window's controller implements it; a test
// implements it without a window.
class ChainEditorHost
{
public:
    // Makes the panel of a new effect by name, its entries filed in the chain and its record
    // kept; null, with nothing filed, when the name makes no effect.
    virtual QWidget *createPanelForFilterName(const QString &name) = 0;

    // The window's controller: the target of the editor's undo steps, and the object whose
    // life bounds the editor's deferred work.
    virtual QObject *owner() = 0;

    // Seconds of the composition being played (0 without one). The player's own time,
    // record, readiness, rate and pause are the playback's clock's (PlaybackClock).
    virtual double filterTimeDuration() const = 0;
    // The mouse buttons held now, asked before a deferred undo step of a drag is recorded.
    virtual Qt::MouseButtons heldMouseButtons() const = 0;
    // The player reload after a change of media-carrying effects (start seconds, the effect
    // whose medium changed or null, whether the composition was modified).
    virtual void reloadPlayerFromChain(double startTime, Filter *updatingFilter, bool modifiedComposition) = 0;

protected:
    ~ChainEditorHost() = default;
};
