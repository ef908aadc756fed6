// Video and colour-space information and the time labels: their values and texts are
// playback/PlayerInformation's, and these forward to it; the window's labels are written by
// the assembly's side of the player set-up (WindowPlayerNeighbours).
// The orientation transform and the sliders' set-up stay the window's.

#include "app/GLVideoController.h"


#include "playback/PlayerColourSetup.h"
#include "playback/PlayerInformation.h"
#include "playback/PlayerNeighbours.h"

#include <QAbstractButton>
#include <QLabel>

// ---- Colour names -------------------------------------------------------------------------

QString GLVideoController::getColorSpaceInfoName() const
{
    return PlayerInformation::getColorSpaceInfoName(playback());
}

// ---- Time labels --------------------------------------------------------------------------


void GLVideoController::updateLabelsTimeWithCurrentTime(const MediaTime &time)
{
    PlayerInformation(playback(), projectSettings(), m_assembly->timeDisplayMode(), m_assembly->playerNeighbours(),
                      WindowAssembly::playerInformationViews(outlets()))
        .updateLabelsTimeWithCurrentTime(time);
}

