/*
 * Passes the composition code's requests on to the controller's rebuild object, playback, views
 * and thumbnails. The controller sits behind a QPointer, so each method tests it first and falls
 * back to doing nothing, a null pointer, an empty list or 0.0 once it is gone. Nothing is cached
 * here: views are looked up through the controller's outlets on each call, so a replaced or
 * missing view is noticed the next time.
 */
#include "app/WindowCompositionHost.h"

#include "app/GLVideoController.h"
#include "composition/CompositionRebuild.h"
#include "composition/VideoCompositionController.h"
#include "timeline/TimelineThumbnails.h"

#include <QScrollArea>
#include "platform/foundation/NotificationCenter.h"
#include "playback/PlaybackEngine.h"
#include "timeline/ImageBrowserController.h"
#include "timeline/TimelineView.h"

#include <QWidget>

WindowCompositionHost::WindowCompositionHost(GLVideoController *controller) : m_controller(controller) {}

void WindowCompositionHost::rearrangeCompositionWithNewAssetTracks()
{
    if (m_controller)
        m_controller->assembly().compositionRebuild().rearrangeCompositionWithNewAssetTracks();
}

void WindowCompositionHost::reloadClipStrip()
{
    VideoCompositionController *clips = m_controller ? m_controller->outlets().videoCompositionController : nullptr;
    // The clip controller can exist without its strip view, so both are tested before the reload.
    if (clips && clips->imageBrowserView())
        clips->imageBrowserView()->reloadData();
}

void WindowCompositionHost::seekFromClipCommand(double seconds, bool exactly)
{
    if (!m_controller)
        return;
    // The job is marked pending before either seek, so that it is already set when the seek
    // begins.
    m_controller->playback().setPending(PlaybackJob::UpdateVideoSliderFromImageView);
    if (exactly)
        m_controller->playback().setCurrentTimeWithMaximumPrecision(seconds);
    else
        m_controller->playback().setCurrentTimeWithTolerancePrecision(seconds, false);
}

TimelineClipState *WindowCompositionHost::timelineClipState() const
{
    // Null without a controller or a timeline view, so callers must test the result.
    return m_controller ? m_controller->outlets().timelineView.data() : nullptr;
}

void WindowCompositionHost::timelineNeedsDisplay()
{
    if (m_controller && m_controller->outlets().timelineView)
        m_controller->outlets().timelineView->update();
}

void WindowCompositionHost::postClipboardSynchronisation()
{
    // The controller goes along as the sender, which lets an observer tell one window's
    // notification from another's.
    if (m_controller)
        NotificationCenter::defaultCenter().postNotificationName(QStringLiteral("synchronizePasteboardVideo"), m_controller);
}

// ---- The frames strip's overlay and the precision editor ---------------------------------------

QVariantList WindowCompositionHost::groupsArray() const
{
    return m_controller ? m_controller->assembly().timelineThumbnails().table().groupsArray : QVariantList();
}

double WindowCompositionHost::xInFramesViewForTime(double seconds, QWidget *owner) const
{
    if (!m_controller)
        return 0.0;
    const VideoCompositionController *clips = m_controller->outlets().videoCompositionController;
    // Without a clip controller the thumbnails still get the question, with an empty clip list.
    return m_controller->assembly().timelineThumbnails().getXInFramesViewForTime(
        seconds, owner, clips ? clips->videoImages() : QList<VideoImageRef>());
}

// ---- Empty tracks ------------------------------------------------------------------

void WindowCompositionHost::splitClipForEmptyTrack(qsizetype index, double fraction)
{
    // Index and fraction are passed on unchecked.
    if (m_controller)
        m_controller->splitClipAtFraction(index, fraction);
}

