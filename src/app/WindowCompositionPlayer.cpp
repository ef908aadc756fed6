#include "app/WindowCompositionPlayer.h"

#include "app/GLVideoController.h"
#include "audio/PlayerAudioTap.h"
#include "audio/PlayerTapFeed.h"
#include "composition/CompositionBuild.h"
#include "composition/VideoImage.h"
#include "model/ProjectSettings.h"
#include "model/WindowActivity.h"
#include "app/WindowAssembly.h"
#include "platform/media/MutableAudioMix.h"
#include "platform/media/MutableComposition.h"
#include "platform/media/MutableVideoComposition.h"
#include "playback/PlaybackEngine.h"

std::shared_ptr<MutableVideoComposition> WindowCompositionPlayer::currentVideoComposition() const
{
    return m_playback.currentVideoComposition();
}

CompositionBuildInput WindowCompositionPlayer::buildInput() const
{
    CompositionBuildInput input;
    input.mainAudioTrackSampleRate = m_playback.mainAudioTrackSampleRate();
    input.mainAudioTrackNumChannels = m_playback.mainAudioTrackNumChannels();
    input.mainAudioTrackFormatID = m_playback.mainAudioTrackFormatID();
    const QList<OSType> &pixelFormats = m_playback.colourSetup().pixelFormatType;
    input.pixelFormat = pixelFormats.isEmpty() ? kCVPixelFormatType_32BGRA : pixelFormats.first();
    input.needsConversionFromHDRTo8Bit = m_playback.colourSetup().needsConversionFromHDRTo8Bit;
    input.needsProResCompositor = m_playback.colourSetup().needsProResCompositor;
    input.currentVolume = m_playback.currentVolume();
    input.layerContext = m_playback.coreImageContext();
    GLVideoController *window = &m_window;
    input.setUpAudioTap = [window](const MutableAudioMixInputParametersRef &parameters, const AudioTapSettings &tap) {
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
    m_playback.setVideoTrackID(built.videoTrackID);
    m_playback.setAudioTrackID(built.audioTrackID);
    if (built.transitionVideoTrackID)
        m_playback.setTransitionVideoTrackID(*built.transitionVideoTrackID);
    if (built.transitionAudioTrackID)
        m_playback.setTransitionAudioTrackID(*built.transitionAudioTrackID);
    m_playback.setAtLeastOneTrackWideColor(built.atLeastOneTrackWideColor);
    // New lists each build: the taps read the published snapshot, never these.
    m_playback.setAudioTrackIDs(built.audioTrackIDs());
    m_playback.setContextTimeRanges(built.contextTimeRanges());
    m_window.playerTapFeed()->setBuildState(built.tapState);
    m_window.updatePlayerTapMuteRanges();
    m_playback.setCurrentComposition(built.composition);
    m_playback.setPlayerAssetRef(built.playerAsset);
}

std::shared_ptr<MutableAudioMix> WindowCompositionPlayer::currentAudioMix() const { return m_playback.currentAudioMix(); }

void WindowCompositionPlayer::setCurrentAudioMix(const std::shared_ptr<MutableAudioMix> &mix)
{
    m_playback.setCurrentAudioMix(mix);
}

void WindowCompositionPlayer::reloadPlayerViewWithStartTime(double startTime, bool modifiedComposition)
{
    m_playback.reloadPlayerViewWithStartTime(startTime, nullptr, modifiedComposition);
}

bool WindowCompositionPlayer::clipIsMuted(const VideoImageRef &clip) const
{
    return m_playback.contextMuteTracks().contains(QVariant::fromValue(clip));
}

void WindowCompositionPlayer::setClipMuted(const VideoImageRef &clip, bool muted)
{
    QVariantList tracks = m_playback.contextMuteTracks();
    const QVariant entry = QVariant::fromValue(clip);
    if (muted == tracks.contains(entry))
        return;
    if (muted)
        tracks.append(entry);
    else
        tracks.removeOne(entry);
    m_playback.setContextMuteTracks(tracks);
    m_window.updatePlayerTapMuteRanges();
}

bool WindowCompositionPlayer::hoverMaySeek() const
{
    return m_window.projectSettings().preferencesTimelineMouseMoved && !m_window.ignoreTimelineMouseMoved()
           && !m_window.assembly().activity().controllerIsWorking();
}
