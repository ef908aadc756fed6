#pragma once

#include <QString>

class QWidget;

// What the chain's editor asks of the window above it (the column, the rows, the clips and
// the filter clipboard are among its outlets, the composition's length, the player's reload
// and the rest of the player's state are the playback engine's, and the preview follows the
// chain by itself): the panel maker. The window's controller implements it; a test
// implements it without a window.
class ChainEditorHost
{
public:
    // Makes the panel of a new effect by name, its entries filed in the chain and its record
    // kept; null, with nothing filed, when the name makes no effect.
    virtual QWidget *createPanelForFilterName(const QString &name) = 0;


protected:
    ~ChainEditorHost() = default;
};
