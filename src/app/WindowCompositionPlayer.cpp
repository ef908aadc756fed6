/*
 * Gives the composition build its inputs from the playback engine and stores the results back
 * there. The engine's PlayedComposition is the one record of what plays: changes here copy it,
 * edit the copy and hand it back through adoptPlayedComposition. Changes to the tracks or to the
 * muted clips must then be followed by updatePlayerTapMuteRanges, so that the taps work from the
 * new state.
 */
#include "app/WindowCompositionPlayer.h"

#include "app/GLVideoController.h"
#include "audio/PlayerAudioTap.h"
#include "audio/PlayerTapFeed.h"
#include "composition/CompositionBuild.h"
#include "composition/VideoImage.h"
#include "model/WindowActivity.h"
#include "app/WindowAssembly.h"
#include "platform/media/MutableAudioMix.h"
#include "platform/media/MutableComposition.h"
#include "platform/media/MutableVideoComposition.h"
#include "playback/PlaybackEngine.h"

std::shared_ptr<MutableVideoComposition> WindowCompositionPlayer::currentVideoComposition() const
{
    return m_playback.played().videoComposition;
}

CompositionBuildInput WindowCompositionPlayer::buildInput() const
{
    CompositionBuildInput input;
    input.mainAudioTrackSampleRate = m_playback.mainAudioTrackSampleRate();
    input.mainAudioTrackNumChannels = m_playback.medium().mainAudioTrackNumChannels;
    input.mainAudioTrackFormatID = m_playback.medium().mainAudioTrackFormatID;
    const QList<OSType> &pixelFormats = m_playback.colourSetup().pixelFormatType;
    // Only the first listed pixel format is used; an empty list falls back to 32-bit BGRA, as
    // first() needs at least one element.
    input.pixelFormat = pixelFormats.isEmpty() ? kCVPixelFormatType_32BGRA : pixelFormats.first();
    input.needsConversionFromHDRTo8Bit = m_playback.colourSetup().needsConversionFromHDRTo8Bit;
    input.needsProResCompositor = m_playback.colourSetup().needsProResCompositor;
    input.currentVolume = m_playback.playerState().currentVolume;
    input.layerContext = m_playback.previewPipeline().coreImageContext;
    // The callback below captures this plain pointer, so it must not be called after the window is
    // gone.
    GLVideoController *window = &m_window;
    input.setUpAudioTap = [window](const MutableAudioMixInputParametersRef &parameters, const AudioTapSettings &tap) {
        // The tap has to be attached first, because the context filled in below is read from the
        // processor in these same parameters. When no context comes back, the settings are
        // dropped.
        window->addTapProcessorToAudioTrackParameter(parameters);
        if (PlayerAudioTap::Context *context = PlayerAudioTap::context(parameters->audioTapProcessor())) {
            context->gain = tap.gain;
            context->isTransitionTrack = tap.isTransition;
            context->trackSampleRate = tap.trackSampleRate;
        }
    };
    return input;
}

void WindowCompositionPlayer::keepBuild(const CompositionBuildResult &built)
{
    // Starting from a copy keeps what the build does not set, such as the audio mix, the video
    // composition and the list of muted clips.
    PlayedComposition played = m_playback.played();
    played.videoTrackID = built.videoTrackID;
    played.audioTrackID = built.audioTrackID;
    // A build without a transition track leaves the optional empty, and the ID from the earlier
    // build then stays in place.
    if (built.transitionVideoTrackID)
        played.transitionVideoTrackID = *built.transitionVideoTrackID;
    if (built.transitionAudioTrackID)
        played.transitionAudioTrackID = *built.transitionAudioTrackID;
    played.atLeastOneTrackWideColor = built.atLeastOneTrackWideColor;
    // New lists each build: the taps read the published snapshot, never these.
    played.audioTrackIDs = built.audioTrackIDs();
    played.contextTimeRanges = built.contextTimeRanges();
    played.composition = built.composition;
    played.playerAsset = built.playerAsset;
    m_playback.adoptPlayedComposition(std::move(played));
    // The tap state follows the adopted composition, and the mute ranges come last so that they
    // are worked out with both already in place.
    m_window.playerTapFeed()->setBuildState(built.tapState);
    m_window.updatePlayerTapMuteRanges();
}

std::shared_ptr<MutableAudioMix> WindowCompositionPlayer::currentAudioMix() const { return m_playback.played().audioMix; }

void WindowCompositionPlayer::setCurrentAudioMix(const std::shared_ptr<MutableAudioMix> &mix)
{
    // Only the mix is replaced; tracks, compositions and muted clips carry over from the copy.
    PlayedComposition played = m_playback.played();
    played.audioMix = mix;
    m_playback.adoptPlayedComposition(std::move(played));
}

void WindowCompositionPlayer::reloadPlayerViewWithStartTime(double startTime, bool modifiedComposition)
{
    m_playback.reloadPlayerViewWithStartTime(startTime, nullptr, modifiedComposition);
}

bool WindowCompositionPlayer::clipIsMuted(const VideoImageRef &clip) const
{
    return m_playback.played().contextMuteTracks.contains(QVariant::fromValue(clip));
}

void WindowCompositionPlayer::setClipMuted(const VideoImageRef &clip, bool muted)
{
    PlayedComposition played = m_playback.played();
    const QVariant entry = QVariant::fromValue(clip);
    // Leaves when the list already agrees with the request: muting a listed clip or unmuting an
    // unlisted one changes nothing. This keeps a clip from being entered twice, which is why a
    // single removeOne is enough to unmute it.
    if (muted == played.contextMuteTracks.contains(entry))
        return;
    if (muted)
        played.contextMuteTracks.append(entry);
    else
        played.contextMuteTracks.removeOne(entry);
    m_playback.adoptPlayedComposition(std::move(played));
    m_window.updatePlayerTapMuteRanges();
}

bool WindowCompositionPlayer::hoverMaySeek() const
{
    // Hovering seeks only if the preference is on, the window is not ignoring timeline mouse moves
    // and no work is running. WindowExport switches the last two around its export sheet.
    return m_window.projectSettings().preferencesTimelineMouseMoved && !m_window.ignoreTimelineMouseMoved()
           && !m_window.assembly().activity().controllerIsWorking();
}
