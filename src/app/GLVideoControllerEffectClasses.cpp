/*
 * Registers the effect classes first, then the builders of hand-made panels.
 */
#include "app/GLVideoController.h"

#include "effects/FilterClassRegistry.h"
#include "panels/HandMadePanels.h"

void GLVideoController::registerFilterClasses()
{
    FilterClassRegistry::registerFilterClasses();
    registerHandMadePanelBuilders();
}
