// Time and transport: the asset's length, the position a rebuilt player resumes at and the
// rate are the PlaybackEngine's (PlaybackEngineTransport.cpp), the window's time controls
// (the strips' seeks, the time-display switch, the rate slider with its undo, their wiring
// and the strips' observation) are panels/TimeControls; these forward to them. The front
// keeps the display scale.

#include "app/GLVideoController.h"

#include "panels/TimeControls.h"
#include "playback/PlaybackEngine.h"

#include <QWidget>

