/*
 * Gives the two compositor interfaces their virtual destructors out of line.
 */
#include "model/GLVideoCompositorTables.h"

GLVideoCompositorTables::~GLVideoCompositorTables() = default;

GLVideoLayerInstructionTables::~GLVideoLayerInstructionTables() = default;
