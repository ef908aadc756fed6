// The window's side of the composition: the thumbnail passes and the enabling of the window's
// controls that ends the first one. The build and the rebuilds are the assembly's
// CompositionRebuild.
#include "app/GLVideoController.h"

#include <QAbstractButton>
#include <QScrollArea>
#include <QSlider>

#include "composition/CompositionRebuild.h"
#include "composition/VideoCompositionController.h"
#include "composition/VideoCompositionForegroundLayer.h"
#include "platform/foundation/NotificationCenter.h"
#include "playback/PlaybackEngine.h"
#include "timeline/FilterTimesView.h"
#include "timeline/TimelineThumbnails.h"
#include "timeline/TimelineView.h"
#include "controls/ColoredButton.h"
#include "controls/ExpandCollapseButton.h"
#include "controls/PlayPauseButton.h"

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
    // The window opens on the clip strip: its buttons show once there are clips to act on.
    if (!timeline && strip && strip->text() == QLatin1String("Frames") && o.scrollViewInWindow
        && o.scrollViewInWindow == o.videoCompositionScrollView && !o.scrollViewInWindow->isHidden())
        hideIconButtons(false);
    // The timeline's tool bar in its left column: the range's cut and split only while the
    // range mode is on.
    if (QWidget *column = o.timelineBackgroundLeftView) {
        const TimelineView *view = o.timelineView;
        const QList<QAbstractButton *> rangeOnly{view ? view->views().timelineCutButton : nullptr,
                                                 view ? view->views().timelineSplitButton : nullptr};
        for (QWidget *tool : column->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
            auto *button = qobject_cast<QAbstractButton *>(tool);
            if (button && rangeOnly.contains(button) && !view->drag().isCutSplit)
                continue;
            if (button || qobject_cast<QAbstractSlider *>(tool))
                tool->setEnabled(true);
        }
    }
    // The record buttons of the voice-over and of the three drawing tools.
    for (QWidget *record : {o.recordView.data(), o.pathRecordView.data(), o.maskRecordView.data(), o.trackingRecordView.data()})
        if (record)
            record->setProperty("recordViewIsDisabled", false);
}

void GLVideoController::updateVideoFramesCompleted()
{
    if (playback().completeVideoFramesSetup())
        m_assembly->compositionRebuild().updateFramesLayerWithTimeRange(playback().documentTrimTimeRange());
}
