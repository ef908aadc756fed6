// The player taps as operations of the window's controller: attaching one to a track's
// parameters, taking the main track's off, and what the window publishes for them to read.
#include "app/GLVideoController.h"

#include "audio/PlayerAudioTap.h"
#include "model/CompositionTapState.h"
#include "audio/PlayerTapFeed.h"
#include "composition/VideoCompositionController.h"
#include "composition/VideoImage.h"
#include "platform/media/MutableAudioMixInputParameters.h"
#include "playback/PlaybackEngine.h"

const std::shared_ptr<PlayerTapFeed> &GLVideoController::playerTapFeed()
{
    if (!m_playerTapFeed) {
        // The taps read the window's metering flag only while the window lives.
        m_playerTapFeed = std::make_shared<PlayerTapFeed>(
            PlayerTapFeed::WindowFlags{&playback().audioTapSwitches().notifyAudioMetering, m_tapOwner});
    }
    return m_playerTapFeed;
}

void GLVideoController::addTapProcessorToAudioTrackParameter(
    const std::shared_ptr<MutableAudioMixInputParameters> &parameters)
{
    if (!parameters || parameters->audioTapProcessor())
        return;
    if (AudioProcessingTapRef tap = PlayerAudioTap::create(playerTapFeed()))
        parameters->setAudioTapProcessor(std::move(tap));
}

void GLVideoController::updatePlayerTapMuteRanges()
{
    // Muted clips count only while they are in the clip list, at their current range: a
    // removed clip mutes nothing, and undo that restores it restores its mute.
    std::vector<TimeRange> ranges;
    const QList<VideoImageRef> clips =
        outlets().videoCompositionController ? outlets().videoCompositionController->videoImages() : QList<VideoImageRef>();
    for (const QVariant &entry : std::as_const(playback().played().contextMuteTracks)) {
        const VideoImageRef clip = entry.value<VideoImageRef>();
        if (clip && clips.contains(clip))
            ranges.push_back(clip->timeRange());
    }
    playerTapFeed()->setMuteRanges(std::move(ranges));
}

void GLVideoController::publishPlayerTapClips()
{
    // Before the first build the clips are as they were made: each over its whole length,
    // at its own rate. The taps meter the playing clip from here on, as after a build.
    auto state = std::make_shared<CompositionTapState>();
    if (outlets().videoCompositionController) {
        for (const VideoImageRef &clip : outlets().videoCompositionController->videoImages()) {
            if (clip)
                state->clips.push_back({clip->timeRange(), clip->audioSpecificSampleRate});
        }
    }
    playerTapFeed()->setBuildState(std::move(state));
}
