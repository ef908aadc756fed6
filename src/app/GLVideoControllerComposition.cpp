// The window's side of the composition: the frames strip's marker handles, the thumbnail
// passes and the enabling of the window's controls that ends the first one. The build and the
// rebuilds are the assembly's CompositionRebuild.
#include "app/GLVideoController.h"

#include <QAbstractButton>
#include <QSlider>

#include "composition/CompositionRebuild.h"
#include "composition/ImageBrowserView.h"
#include "composition/SelectionHandleOverlay.h"
#include "composition/VideoCompositionController.h"
#include "composition/VideoCompositionForegroundLayer.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/MutableVideoComposition.h"
#include "platform/media/Player.h"
#include "playback/PlaybackEngine.h"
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

} // namespace glvideocontrollercomposition

void GLVideoController::updateFramesMarkerLayerWithTimeRange(const TimeRange &range)
{
    const TimelineThumbnails &thumbnails = m_assembly->timelineThumbnails();
    const QList<VideoImageRef> clips = glvideocontrollercomposition::clipsOf(*this);
    const auto xOf = [&](const MediaTime &time) {
        return thumbnails.getXInFramesViewForTime(time.isNumeric() ? time.seconds() : 0.0, outlets().imagesView, clips);
    };
    m_assembly->compositionRebuild().placeFramesHandles(xOf(range.start), xOf(range.end()));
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
        m_assembly->compositionRebuild().updateFramesLayerWithTimeRange(playback().documentTrimTimeRange());
}
