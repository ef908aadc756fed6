/*
 * Holds the out-of-line virtual destructors of the two compositor table interfaces.
 */
#include "playback/GLVideoCompositorTables.h"

GLVideoCompositorTables::~GLVideoCompositorTables() = default;

GLVideoLayerInstructionTables::~GLVideoLayerInstructionTables() = default;
