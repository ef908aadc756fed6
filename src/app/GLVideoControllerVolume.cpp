// The document's global volume and mute switch. The volume is the gain of the player tap
// that sits on every composition audio track (the audio thread reads it on its next
// buffer), set here because the taps are the audio subsystem's; muting disables the audio
// tracks of the player's item (PlaybackEngineVolume.cpp). The composition build gives every
// new tap the current volume and every new item is muted again from the switch, so both
// hold across rebuilds.

#include "app/GLVideoController.h"
#include "audio/PlayerAudioTap.h"

#include "platform/media/AudioMixInputParameters.h"
#include "platform/media/MutableAudioMix.h"
#include "platform/media/MutableAudioMixInputParameters.h"
#include "platform/media/Player.h"
#include "panels/TimeControls.h"
#include "playback/PlaybackEngine.h"

void GLVideoController::setVolume(float volume)
{
    if (!playback().playerRef())
        return;
    playback().setCurrentVolume(double(volume));
    if (!playback().currentAudioMix())
        return;
    const std::vector<AudioMixInputParametersRef> mixParameters = playback().currentAudioMix()->inputParameters();
    for (const QVariant &entry : std::as_const(playback().audioTrackIDs())) {
        const auto track = entry.toMap()
                               .value(QStringLiteral("audioMixParameters"))
                               .value<std::shared_ptr<MutableAudioMixInputParameters>>();
        if (!track)
            continue;
        for (const AudioMixInputParametersRef &parameters : mixParameters) {
            if (!parameters || parameters->trackID() != track->trackID())
                continue;
            // The first match only; a match without a tap is skipped.
            PlayerAudioTap::setPlayerTapGain(parameters->audioTapProcessor(), playback().currentVolume());
            break;
        }
    }
}



