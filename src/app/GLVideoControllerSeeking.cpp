// Seeking: the seeks and their processing are the PlaybackEngine's (PlaybackEngineSeeking.cpp),
// the window's two seek actions (position slider, go-to-time field) and the steps of a
// landed seek that touch its views are panels/TimeControls; these forward to them.

#include "app/GLVideoController.h"

#include "panels/TimeControls.h"
#include "playback/PlaybackEngine.h"









