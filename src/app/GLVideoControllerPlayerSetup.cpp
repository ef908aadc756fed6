// The player set-up of a loaded asset is playback/PlayerSetup's; the window's side of it is
// the assembly's WindowPlayerNeighbours. The window keeps whether its timeline shows.

#include "app/GLVideoController.h"

#include <QAbstractButton>

bool GLVideoController::timelineIsShown() const
{
    return outlets().timelineButton && outlets().timelineButton->isChecked() && outlets().timelineButton->isEnabled();
}
