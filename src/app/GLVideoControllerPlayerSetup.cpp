// The player set-up of a loaded asset is playback/PlayerSetup's, and these forward to it.
// The window keeps its parts (PlayerSetupHost): the observations of the player, its item
// and its own notifications, the player taps, the main clip of the clip list, the
// transport buttons and the timeline the periodic observer moves.

#include "app/GLVideoController.h"

#include "composition/CutCompositionController.h"
#include "controls/PlayPauseButton.h"
#include "timeline/TimelineTimesView.h"
#include "timeline/TimelineView.h"
#include "composition/VideoCompositionController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/Player.h"
#include "playback/PlaybackEngine.h"
#include "playback/PlayerSetup.h"

#include <QAbstractButton>



bool GLVideoController::isPlaying() const { return playback().playerRate() != 0.0; }

bool GLVideoController::playerItemIsReadyToPlay() const { return m_assembly->playback().playerItemIsReadyToPlay(); }


void GLVideoController::observePlayer(Player &player)
{
    connect(&player, &Player::rateChanged, this, &GLVideoController::playerRateChanged);
    connect(&player, &Player::currentItemStatusChanged, this, &GLVideoController::playerItemStatusChanged);
    observePlayerState();
}

void GLVideoController::observePlayerStateAndPresets()
{
    NotificationCenter &center = NotificationCenter::defaultCenter();
    QPointer<GLVideoController> self(this);
    center.addObserver(this, QStringLiteral("playerStateChanged"), this, [self](const Notification &) {
        if (self)
            self->eventHandlerPlayerState();
    });
}

bool GLVideoController::setMainTapGain(const std::shared_ptr<AudioProcessingTap> &tap, double gain)
{
    return setPlayerTapGain(tap, gain);
}

void GLVideoController::setMainTapTrackSampleRate(const std::shared_ptr<AudioProcessingTap> &tap, double rate)
{
    setPlayerTapTrackSampleRate(tap, rate);
}

void GLVideoController::setUpMainClip(const Size &renderSize, const std::shared_ptr<Asset> &asset)
{
    if (outlets().videoCompositionController) {
        outlets().videoCompositionController->setMainTrackRenderSize(renderSize);
        outlets().videoCompositionController->setupMainTrackWithAsset(asset);
        publishPlayerTapClips();
    }
}

void GLVideoController::observeTimeFromStrips() { assembly().timeControls().observeTimeFromBrowserViews(); }

void GLVideoController::resetTransportButtons()
{
    if (outlets().playPauseButton) {
        outlets().playPauseButton->setIsPause(true);
        outlets().playPauseButton->setIsPlay(false);
        outlets().playPauseButton->update();
    }
    if (outlets().fastForwardButton) {
        outlets().fastForwardButton->setIsFastForward(true);
        outlets().fastForwardButton->update();
    }
    if (outlets().rewindButton) {
        outlets().rewindButton->setIsRewind(true);
        outlets().rewindButton->update();
    }
}

bool GLVideoController::timelineIsShown() const
{
    return outlets().timelineButton && outlets().timelineButton->isChecked() && outlets().timelineButton->isEnabled();
}

void GLVideoController::redrawTimelineAndRuler()
{
    if (outlets().timelineView)
        outlets().timelineView->update();
    if (outlets().timelineTimesView)
        outlets().timelineTimesView->update();
}
