#include "playback/GLVideoCompositorTables.h"

GLVideoCompositorTables::~GLVideoCompositorTables() = default;
