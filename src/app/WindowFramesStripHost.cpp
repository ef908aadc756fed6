/*
 * Answers the frames strip's questions from the window's controller, clip controller and
 * thumbnails, and shows the marker name popover for it. Any of these may be missing, so the
 * methods look them up on each call and fall back to 0.0, false or doing nothing.
 */
#include "app/WindowFramesStripHost.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QSlider>

#include "app/GLVideoController.h"
#include "composition/VideoCompositionController.h"
#include "controls/Popover.h"
#include "timeline/TimelineThumbnails.h"

WindowFramesStripHost::WindowFramesStripHost(GLVideoController *controller) : m_controller(controller) {}

double WindowFramesStripHost::timeInFramesViewForPercent(double fraction) const
{
    if (!m_controller)
        return 0.0;
    const VideoCompositionController *clips = m_controller->outlets().videoCompositionController;
    // The conversion is a static function, so the clips and the thumbnail table are both handed
    // in; a missing clip controller counts as no clips.
    return TimelineThumbnails::timeForPercent(fraction, clips ? clips->videoImages() : QList<VideoImageRef>(),
                                              m_controller->assembly().timelineThumbnails().table());
}

void WindowFramesStripHost::updateFramesMarkerLayerWithTimeRange(const TimeRange &range)
{
    if (m_controller)
        m_controller->updateFramesMarkerLayerWithTimeRange(range);
}

bool WindowFramesStripHost::accurateCompositionPopoverIsShown() const
{
    const VideoCompositionController *clips = m_controller ? m_controller->outlets().videoCompositionController.data() : nullptr;
    const QWidget *popover = clips ? clips->accurateCompositionPopover() : nullptr;
    return popover && popover->isVisible();
}

void WindowFramesStripHost::showMarkerNamePopover(const QString &name, MarkerNameAnchor anchor)
{
    VideoCompositionController *clips = m_controller ? m_controller->outlets().videoCompositionController.data() : nullptr;
    auto *popover = clips ? qobject_cast<Popover *>(clips->markerNamePopover()) : nullptr;
    // A popover found here means that the controller and the clip controller exist too, so the
    // lines below use them without testing again.
    if (!popover)
        return;
    // The name is filled in before the popover opens, so it never appears with the previous
    // marker's text.
    if (QLineEdit *field = clips->markerTextField())
        field->setText(name);
    const WindowOutlets &o = m_controller->outlets();
    // The slider is the default anchor; the other two anchors replace it, and a missing view
    // cancels the popover.
    QWidget *view = o.videoSlider;
    if (anchor == MarkerNameAnchor::TimelineBackground)
        view = o.timelineBackgroundView;
    else if (anchor == MarkerNameAnchor::ScrollViewInWindow)
        view = o.scrollViewInWindow;
    if (!view)
        return;
    // The popover opens at the MinY edge for the slider and at MaxY for the other two anchors.
    popover->showRelativeToRect(QRectF(view->rect()), view,
                                anchor == MarkerNameAnchor::VideoSlider ? Popover::Edge::MinY : Popover::Edge::MaxY);
}
