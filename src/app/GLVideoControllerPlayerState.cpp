// The player's state: following it is playback/PlayerStateFollower's, and these forward to
// it. The window keeps its parts: the wiring of its three observations, its answers to the
// follower's questions (PlayerNeighbours), the playhead, the play/pause button and the
// editing switch, and the transport buttons' actions.

#include "app/GLVideoController.h"

#include "chain/ChainEditor.h"
#include "app/Document.h"
#include "controls/PlayPauseButton.h"
#include "timeline/TimelineTimesView.h"
#include "timeline/TimelineView.h"
#include "composition/VideoCompositionController.h"
#include "playback/PlaybackEngine.h"
#include "playback/PlayerStateFollower.h"

#include <QWidget>

void GLVideoController::observePlayerState()
{
    connect(&playback(), &PlaybackEngine::sliderTimeChanged, this, &GLVideoController::sliderTimeDidChange,
            Qt::UniqueConnection);
}




void GLVideoController::sliderTimeDidChange(double value)
{
    (void)value;
    chainEditor().updateCompositingFilterRectsForTimeChanging();
}



void GLVideoController::setTimelinePlayheadTime(double seconds)
{
    if (outlets().timelineView)
        outlets().timelineView->setCurrentTimelineTime(seconds);
    if (outlets().timelineTimesView)
        outlets().timelineTimesView->setCurrentDynamicTimeValue(seconds);
}

void GLVideoController::eventHandlerPlayerState()
{
    if (playback().playerState().isPlaying) {
        if (outlets().playPauseButton) {
            outlets().playPauseButton->setIsPlay(true);
            outlets().playPauseButton->setIsPause(false);
        }
        // Editing stops while playing.
        setViewControlsEnabled(false);
    } else {
        if (outlets().playPauseButton) {
            outlets().playPauseButton->setIsPlay(false);
            outlets().playPauseButton->setIsPause(true);
        }
        setViewControlsEnabled(true);
        setTimelinePlayheadTime(playback().currentTime());
        if (outlets().timelineView)
            outlets().timelineView->update();
        if (outlets().timelineTimesView)
            outlets().timelineTimesView->update();
    }
    if (outlets().playPauseButton)
        outlets().playPauseButton->update();
}
