// The front of the chain's presets (chain/ChainEditorPresets.cpp), and the window's own
// adding of an effect and player reload that a preset's effects go through.

#include "app/GLVideoController.h"

#include <QUrl>

#include "chain/ChainEditor.h"

void GLVideoController::addFilterForPresetName(const QString &name)
{
    chainEditor().addFilterFrom(name);
}

void GLVideoController::reloadPlayerFromChain(double startTime, Filter *updatingFilter, bool modifiedComposition)
{
    playback().reloadPlayerViewWithStartTime(startTime, updatingFilter, modifiedComposition);
}

