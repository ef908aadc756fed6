// The front of adding an effect to the chain and putting a removed one back
// (chain/ChainEditorAdding.cpp), and the window's own panel maker for a new effect.

#include "app/GLVideoController.h"

#include <QPoint>

#include "chain/ChainEditor.h"
#include "panels/PanelBuilder.h"
#include "controls/FilterView.h"



QWidget *GLVideoController::createPanelForFilterName(const QString &name)
{
    return assembly().panelBuilder().createViewForFilterName(name);
}
