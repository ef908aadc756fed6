// The composition build and the rebuilds as operations of the window's controller: each runs
// in the composition subsystem, which reads the window's playback and keeps its results there
// through the hosts below.
#include "app/GLVideoController.h"

#include <QAbstractButton>
#include <QSlider>

#include "composition/CompositionBuild.h"
#include "composition/CompositionBuildHost.h"
#include "composition/CompositionRebuild.h"
#include "composition/ImageBrowserView.h"
#include "composition/SelectionHandleOverlay.h"
#include "composition/VideoCompositionController.h"
#include "composition/VideoCompositionForegroundLayer.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/MutableAudioMix.h"
#include "platform/media/MutableVideoComposition.h"
#include "platform/media/Player.h"
#include "playback/PlaybackEngine.h"
#include "audio/PlayerAudioTap.h"
#include "audio/PlayerTapFeed.h"
#include "timeline/FilterTimesView.h"
#include "timeline/TimelineThumbnails.h"
#include "controls/ExpandCollapseButton.h"

namespace glvideocontrollercomposition {

QList<VideoImageRef> clipsOf(const GLVideoController &c)
{
    return c.outlets().videoCompositionController ? c.outlets().videoCompositionController->videoImages()
                                                  : QList<VideoImageRef>();
}

const ImageBrowserView *framesStrip(const GLVideoController &c)
{
    return qobject_cast<const ImageBrowserView *>(c.outlets().imagesView.data());
}

// The frames strip's width: its columns times the cell width with the spacing; 0 without it.
double framesStripWidth(const GLVideoController &c)
{
    const ImageBrowserView *strip = framesStrip(c);
    return strip ? double(strip->numberOfColumns()) * strip->pitch() : 0.0;
}

// The controller as the rebuilds see it.
class ControllerRebuildHost : public RebuildHost
{
public:
    explicit ControllerRebuildHost(GLVideoController &c) : m_c(c) {}

    void updateCompositionsWithNewAssetTracks() override { m_c.updateCompositionsWithNewAssetTracks(); }
    bool needsToWaitForBlackFrames() const override { return m_c.playback().phase().needsToWaitForBlackFrames; }
    SelectionHandleLayer *framesStripOverlay() const override
    {
        const ImageBrowserView *strip = framesStrip(m_c);
        return strip ? strip->overlay() : nullptr;
    }
    SelectionHandleLayer *clipStripOverlay() const override
    {
        const VideoCompositionController *clips = m_c.outlets().videoCompositionController;
        return clips ? clips->foregroundLayer() : nullptr;
    }
    void updateVideoFilterTimeForNewAsset() override { m_c.updateVideoFilterTimeForNewAsset(); }
    void updateThumbnails() override { m_c.updateThumbnails(); }
    double currentCompositionDuration() const override
    {
        const MediaTime length = m_c.playback().currentComposition() ? m_c.playback().currentComposition()->duration() : MediaTime::zero();
        return length.isNumeric() ? length.seconds() : 0.0;
    }
    void reloadPlayerViewWithStartTime(double startTime, bool modifiedComposition) override
    {
        m_c.playback().reloadPlayerViewWithStartTime(startTime, nullptr, modifiedComposition);
    }
    double assetDuration() const override { return m_c.playback().assetDuration(); }
    double framesStripWidth() const override { return glvideocontrollercomposition::framesStripWidth(m_c); }
    double xInFramesViewForTime(double seconds) const override
    {
        return m_c.assembly().timelineThumbnails().getXInFramesViewForTime(seconds, m_c.outlets().imagesView,
                                                                           glvideocontrollercomposition::clipsOf(m_c));
    }

private:
    GLVideoController &m_c;
};

// The controller's playback as the composition build sees it.
class ControllerBuildHost : public CompositionBuildHost
{
public:
    explicit ControllerBuildHost(GLVideoController &c) : m_c(c), m_p(c.playback()) {}

    VideoCompositionController *videoCompositionController() const override { return m_c.outlets().videoCompositionController; }
    std::shared_ptr<MutableVideoComposition> currentVideoComposition() const override { return m_p.currentVideoComposition(); }
    double mainAudioTrackSampleRate() const override { return m_p.mainAudioTrackSampleRate(); }
    quint64 mainAudioTrackNumChannels() const override { return m_p.mainAudioTrackNumChannels(); }
    quint64 mainAudioTrackFormatID() const override { return m_p.mainAudioTrackFormatID(); }
    QList<OSType> pixelFormatType() const override { return m_p.pixelFormatType(); }
    bool needsConversionFromHDRTo8Bit() const override { return m_p.needsConversionFromHDRTo8Bit(); }
    bool needsProResCompositor() const override { return m_p.needsProResCompositor(); }
    double currentVolume() const override { return m_p.currentVolume(); }
    std::shared_ptr<RenderContext> coreImageContext() const override { return m_p.coreImageContext(); }

    void setUpAudioTap(const MutableAudioMixInputParametersRef &parameters, const AudioTapSettings &tap) override
    {
        m_c.addTapProcessorToAudioTrackParameter(parameters);
        if (PlayerAudioTap::Context *context = PlayerAudioTap::context(parameters->audioTapProcessor())) {
            context->gain = tap.gain;
            context->isTransitionTrack = tap.isTransition;
            context->trackSampleRate = tap.trackSampleRate;
        }
    }
    void publishTapBuild(const CompositionTapStateRef &state) override
    {
        m_c.playerTapFeed()->setBuildState(state);
        m_c.updatePlayerTapMuteRanges();
    }

    void setVideoTrackID(int32_t trackID) override { m_p.setVideoTrackID(trackID); }
    void setAudioTrackID(int32_t trackID) override { m_p.setAudioTrackID(trackID); }
    void setTransitionVideoTrackID(int32_t trackID) override { m_p.setTransitionVideoTrackID(trackID); }
    void setTransitionAudioTrackID(int32_t trackID) override { m_p.setTransitionAudioTrackID(trackID); }
    void setAtLeastOneTrackWideColor(bool wideColor) override { m_p.setAtLeastOneTrackWideColor(wideColor); }
    void setAudioTrackIDs(const QVariantList &entries) override { m_p.setAudioTrackIDs(entries); }
    void setContextTimeRanges(const QVariantList &ranges) override { m_p.setContextTimeRanges(ranges); }
    std::shared_ptr<MutableAudioMix> currentAudioMix() const override { return m_p.currentAudioMix(); }
    void setCurrentAudioMix(const std::shared_ptr<MutableAudioMix> &mix) override { m_p.setCurrentAudioMix(mix); }
    void setCurrentComposition(const std::shared_ptr<MutableComposition> &composition) override
    {
        m_p.setCurrentComposition(composition);
    }
    void setPlayerAsset(const std::shared_ptr<MutableComposition> &asset) override { m_p.setPlayerAssetRef(asset); }

private:
    GLVideoController &m_c;
    PlaybackEngine &m_p;
};

} // namespace glvideocontrollercomposition

void GLVideoController::updateCompositionsWithNewAssetTracks()
{
    glvideocontrollercomposition::ControllerBuildHost host(*this);
    CompositionRebuild::updateCompositionsWithNewAssetTracks(host);
}

void GLVideoController::rearrangeCompositionWithNewAssetTracks()
{
    glvideocontrollercomposition::ControllerRebuildHost host(*this);
    CompositionRebuild::rearrangeCompositionWithNewAssetTracks(host, playback());
}

void GLVideoController::updateDocumentComposition()
{
    glvideocontrollercomposition::ControllerRebuildHost host(*this);
    CompositionRebuild::updateDocumentComposition(host, playback());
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
    m_assembly->timelineThumbnails().setClips(outlets().videoCompositionController);
    m_assembly->timelineThumbnails().updateThumbnails();
}

void GLVideoController::previewThumbnails()
{
    // The frames strip tells when it has taken the table (once registered, for the window's
    // life).
    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.removeObserver(this, QStringLiteral("updateVideoFramesCompleted"), outlets().imagesView);
    if (outlets().imagesView)
        center.addObserver(this, QStringLiteral("updateVideoFramesCompleted"), outlets().imagesView,
                           [this](const Notification &) { updateVideoFramesCompleted(); });
    m_assembly->timelineThumbnails().setClips(outlets().videoCompositionController);
    m_assembly->timelineThumbnails().previewThumbnails();
}

void GLVideoController::notifyUpdateFrameImages()
{
    NotificationCenter::defaultCenter().postNotificationName(QStringLiteral("updateImageBrowserView"), this);
}

TimeRange GLVideoController::currentSelectedTimeRange() const
{
    const ImageBrowserView *strip = glvideocontrollercomposition::framesStrip(*this);
    const SelectionHandleOverlay *handles = strip ? strip->overlay() : nullptr;
    if (!handles)
        return TimeRange::zero();
    return TimelineThumbnails::selectedTimeRange(handles->mouseStartPoint.x, handles->mouseEndPoint.x,
                                                 glvideocontrollercomposition::framesStripWidth(*this),
                                                 playback().videoTimeScale(), glvideocontrollercomposition::clipsOf(*this),
                                                 m_assembly->timelineThumbnails().table());
}

void GLVideoController::verifyInWindowControls()
{
    // Enables, never disables: the window becomes usable at the end of its first pass. The
    // clip area's buttons are disabled in timeline mode, and Cut/Split works on the clip strip
    // only (the strip button then reads "Frames"), as the bottom area's layout has them.
    const WindowOutlets &o = outlets();
    const bool timeline = timelineIsShown();
    const QList<QWidget *> controls = {
        o.maskOptionsButton, o.pathOptionsButton, timeline ? nullptr : o.editorCompositionButton.data(),
        o.rgbParadeButton, o.trackingOptionsButton, o.trackingHowToUseButton, o.videoSlider, o.audioSlider,
        o.globalVolumeTimelineSlider,
        o.splitPreviewCheck, o.muteAudioCheck, o.timeMinutesCheck, o.originalPreviewButton,
        o.presetsButton, o.resetButton, o.duplicateIconButton, o.duplicateTimeIconButton,
        o.trimIconButton, o.speedIconButton, o.rewindButton, o.playPauseButton, o.fastForwardButton,
        o.filterTimesView ? o.filterTimesView->expandCollapseButton.data() : nullptr, o.animateBottomViewsButton,
        o.animateLibraryButton, o.animateRightViewsButton};
    for (QWidget *control : controls)
        if (control && !control->isEnabled())
            control->setEnabled(true);
    VideoCompositionController *clips = o.videoCompositionController;
    QAbstractButton *strip = clips ? clips->editorButton() : nullptr;
    if (QAbstractButton *cut = clips ? clips->cutButton() : nullptr;
        cut && !timeline && strip && strip->text() == QLatin1String("Frames") && clips->canCutAndSplitClips())
        cut->setEnabled(true);
    if (o.recordView)
        o.recordView->setProperty("recordViewIsDisabled", false);
}

void GLVideoController::updateVideoFramesCompleted()
{
    if (playback().completeVideoFramesSetup())
        updateFramesLayerWithTimeRange(documentTrimTimeRange());
}
