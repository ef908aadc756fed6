// The player set-up of a loaded asset is playback/PlayerSetup's; the window's side of it is
// the assembly's WindowPlayerSetup. The window keeps whether it plays and whether its
// timeline shows.

#include "app/GLVideoController.h"

#include "playback/PlaybackEngine.h"

#include <QAbstractButton>

bool GLVideoController::isPlaying() const { return playback().playerRate() != 0.0; }

bool GLVideoController::playerItemIsReadyToPlay() const { return m_assembly->playback().playerItemIsReadyToPlay(); }

bool GLVideoController::timelineIsShown() const
{
    return outlets().timelineButton && outlets().timelineButton->isChecked() && outlets().timelineButton->isEnabled();
}
