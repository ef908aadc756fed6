/*
 * Fills the filter registry first, then adds the hand-made panel builders.
 */
#include "app/GLVideoController.h"

#include "FilterClassRegistry.h"
#include "panels/HandMadePanels.h"

void GLVideoController::registerFilterClasses()
{
    FilterClassRegistry::registerFilterClasses();
    registerHandMadePanelBuilders();
}
