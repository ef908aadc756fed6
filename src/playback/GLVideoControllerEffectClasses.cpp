#include "app/GLVideoController.h"

#include "FilterClassRegistry.h"

void GLVideoController::registerFilterClasses()
{
    FilterClassRegistry::registerFilterClasses();
}
