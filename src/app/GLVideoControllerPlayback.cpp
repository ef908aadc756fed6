// The controller's playback operations: the frame loop, the preview step and the preview
// buffers belong to the PlaybackEngine, and each of these forwards to it.
#include "app/GLVideoController.h"

#include "playback/PlaybackEngine.h"



