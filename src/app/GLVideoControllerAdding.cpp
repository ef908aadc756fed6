// The front of adding an effect to the chain and putting a removed one back
// (chain/ChainEditorAdding.cpp), and the window's own panel maker for a new effect.

#include "app/GLVideoController.h"

#include <QPoint>

#include "chain/ChainEditor.h"
#include "controls/FilterView.h"

QWidget *GLVideoController::addFilterFrom(const QString &name)
{
    return chainEditor().addFilterFrom(name);
}

void GLVideoController::addFilterFrom(const std::shared_ptr<PanelRemovalRecord> &record)
{
    chainEditor().addFilterFrom(record);
}

QWidget *GLVideoController::createPanelForFilterName(const QString &name)
{
    return createViewForFilterName(name);
}
