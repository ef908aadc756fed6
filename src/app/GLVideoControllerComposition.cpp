// The composition build and the rebuilds as operations of the window's controller: each
// gathers what the composition subsystem reads of the window, runs it there and puts its
// results in the window's fields.
#include "app/GLVideoController.h"

#include "composition/CompositionBuild.h"
#include "composition/CompositionRebuild.h"
#include "composition/VideoCompositionController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/MutableAudioMix.h"
#include "platform/media/MutableVideoComposition.h"
#include "platform/media/MutableVideoCompositionInstruction.h"
#include "platform/media/Player.h"
#include "playback/PlaybackEngine.h"
#include "audio/PlayerAudioTap.h"

namespace glvideocontrollercomposition {

// The controller as the rebuilds see it.
class ControllerRebuildHost : public RebuildHost
{
public:
    explicit ControllerRebuildHost(GLVideoController &c) : m_c(c) {}

    void updateCompositionsWithNewAssetTracks() override { m_c.updateCompositionsWithNewAssetTracks(); }
    bool needsToWaitForBlackFrames() const override { return m_c.playback().phase.needsToWaitForBlackFrames; }
    SelectionHandleLayer *framesStripOverlay() const override { return m_c.framesStripOverlay(); }
    SelectionHandleLayer *clipStripOverlay() const override { return m_c.clipStripOverlay(); }
    void updateVideoFilterTimeForNewAsset() override { m_c.updateVideoFilterTimeForNewAsset(); }
    void updateThumbnails() override { m_c.updateThumbnails(); }
    double playerCurrentTime() const override { return m_c.playerCurrentTime(); }
    double currentCompositionDuration() const override
    {
        const MediaTime length = m_c.playback().currentComposition ? m_c.playback().currentComposition->duration() : MediaTime::zero();
        return length.isNumeric() ? length.seconds() : 0.0;
    }
    QVariantMap playerCurrentTimeRecord() const override { return m_c.playback().playerCurrentTimeRecord; }
    void setPlayerCurrentTimeRecord(const QVariantMap &record) override { m_c.playback().playerCurrentTimeRecord = record; }
    void reloadPlayerViewWithStartTime(double startTime, bool modifiedComposition) override
    {
        m_c.reloadPlayerViewWithStartTime(startTime, nullptr, modifiedComposition);
    }
    double assetDuration() const override { return m_c.assetDuration(); }
    double framesStripWidth() const override { return m_c.framesStripWidth(); }
    double xInFramesViewForTime(double seconds) const override
    {
        return m_c.getXInFramesViewForTime(seconds, m_c.imagesView());
    }

private:
    GLVideoController &m_c;
};

// The first instruction of the video composition, editable; one is made when it has none.
MutableVideoCompositionInstructionRef firstInstructionOf(MutableVideoComposition &videoComposition)
{
    std::vector<VideoCompositionInstructionRef> instructions = videoComposition.instructions();
    if (!instructions.empty()) {
        if (auto mutableFirst = std::dynamic_pointer_cast<MutableVideoCompositionInstruction>(instructions.front()))
            return mutableFirst;
    }
    const MutableVideoCompositionInstructionRef first = MutableVideoCompositionInstruction::videoCompositionInstruction();
    if (!instructions.empty())
        first->setBackgroundColor(instructions.front()->backgroundColor());
    if (instructions.empty())
        instructions.push_back(first);
    else
        instructions.front() = first;
    videoComposition.setInstructions(instructions);
    return first;
}

} // namespace glvideocontrollercomposition

void GLVideoController::updateCompositionsWithNewAssetTracks()
{
    if (!videoCompositionController() || !playback().currentVideoComposition)
        return;
    CompositionBuildInput input;
    input.clips = videoCompositionController()->videoImages();
    input.mainAudioTrackSampleRate = playback().mainAudioTrackSampleRate;
    input.mainAudioTrackNumChannels = playback().mainAudioTrackNumChannels;
    input.mainAudioTrackFormatID = playback().mainAudioTrackFormatID;
    input.pixelFormat = playback().pixelFormatType.isEmpty() ? kCVPixelFormatType_32BGRA : playback().pixelFormatType.first();
    input.needsConversionFromHDRTo8Bit = playback().needsConversionFromHDRTo8Bit;
    input.needsProResCompositor = playback().needsProResCompositor;
    input.installedCompositorClass = playback().currentVideoComposition->customVideoCompositorClass();
    input.currentVolume = playback().currentVolume;
    input.layerContext = playback()._coreImageContext;
    input.setUpAudioTap = [this](const MutableAudioMixInputParametersRef &parameters, const AudioTapSettings &tap) {
        addTapProcessorToAudioTrackParameter(parameters);
        if (PlayerAudioTap::Context *context = PlayerAudioTap::context(parameters->audioTapProcessor())) {
            context->gain = tap.gain;
            context->isTransitionTrack = tap.isTransition;
            context->trackSampleRate = tap.trackSampleRate;
        }
    };
    const CompositionBuildResult built = buildComposition(input);

    playback().videoTrackID = built.videoTrackID;
    playback().audioTrackID = built.audioTrackID;
    if (built.transitionVideoTrackID)
        playback().transitionVideoTrackID = *built.transitionVideoTrackID;
    if (built.transitionAudioTrackID)
        playback().transitionAudioTrackID = *built.transitionAudioTrackID;
    playback().atLeastOneTrackWideColor = built.atLeastOneTrackWideColor;
    // New lists each build: the taps read the published snapshot, never these.
    playback().audioTrackIDs = built.audioTrackIDs();
    playback().contextTimeRanges = built.contextTimeRanges();
    videoCompositionController()->publishTapState(built.tapState);
    playerTapFeed()->setBuildState(built.tapState);
    updatePlayerTapMuteRanges();

    std::vector<AudioMixInputParametersRef> parameters;
    for (const AudioTrackEntry &entry : built.audioTracks)
        parameters.push_back(entry.parameters);
    if (!playback().currentAudioMix)
        playback().currentAudioMix = MutableAudioMix::audioMix();
    playback().currentAudioMix->setInputParameters(parameters);
    playback().currentComposition = built.composition;
    playback().playerAssetRef = built.playerAsset;
    playback().currentVideoComposition->setCustomVideoCompositorClass(built.compositorClass);
    const MutableVideoCompositionInstructionRef first =
        glvideocontrollercomposition::firstInstructionOf(*playback().currentVideoComposition);
    first->setTimeRange(built.instructionTimeRange);
    first->setLayerInstructions(built.layerInstructions());
}

void GLVideoController::rearrangeCompositionWithNewAssetTracks()
{
    glvideocontrollercomposition::ControllerRebuildHost host(*this);
    CompositionRebuild::rearrangeCompositionWithNewAssetTracks(host);
}

void GLVideoController::updateDocumentComposition()
{
    glvideocontrollercomposition::ControllerRebuildHost host(*this);
    CompositionRebuild::updateDocumentComposition(host);
}

void GLVideoController::updateFramesLayerWithTimeRange(const TimeRange &range)
{
    glvideocontrollercomposition::ControllerRebuildHost host(*this);
    CompositionRebuild::updateFramesLayerWithTimeRange(host, range);
}

void GLVideoController::updateFramesMarkerLayerWithTimeRange(const TimeRange &range)
{
    glvideocontrollercomposition::ControllerRebuildHost host(*this);
    CompositionRebuild::updateFramesMarkerLayerWithTimeRange(host, range);
}

void GLVideoController::updateThumbnails()
{
    if (videoCompositionController())
        videoCompositionController()->updateThumbnailsOfAllClips();
}

void GLVideoController::notifyUpdateFrameImages()
{
    NotificationCenter::defaultCenter().postNotificationName(QStringLiteral("updateImageBrowserView"), this);
}

double GLVideoController::getXInFramesViewForTime(double seconds, QWidget *owner) const
{
    (void)seconds;
    (void)owner;
    return 0;
}
