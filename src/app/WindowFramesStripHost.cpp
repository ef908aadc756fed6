#include "app/WindowFramesStripHost.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QSlider>

#include "app/GLVideoController.h"
#include "composition/VideoCompositionController.h"
#include "controls/Popover.h"
#include "controls/TextFieldNumberFormatter.h"
#include "model/ClockText.h"
#include "playback/PlaybackEngine.h"
#include "timeline/TimelineThumbnails.h"
#include "timeline/TimelineView.h"
#include "model/TimeDisplayMode.h"

WindowFramesStripHost::WindowFramesStripHost(GLVideoController *controller) : m_controller(controller) {}

bool WindowFramesStripHost::windowIsIdle() const
{
    const VideoCompositionController *clips = m_controller ? m_controller->outlets().videoCompositionController.data() : nullptr;
    return m_controller && m_controller->viewControlsEnabled() && !m_controller->controllerIsWorking()
           && !(clips && clips->videoCompositionIsWorking());
}

double WindowFramesStripHost::timeInFramesViewForPercent(double fraction) const
{
    if (!m_controller)
        return 0.0;
    const VideoCompositionController *clips = m_controller->outlets().videoCompositionController;
    return TimelineThumbnails::timeForPercent(fraction, clips ? clips->videoImages() : QList<VideoImageRef>(),
                                              m_controller->assembly().timelineThumbnails().table());
}

QString WindowFramesStripHost::markerTimeText(double seconds) const
{
    const VideoCompositionController *clips = m_controller ? m_controller->outlets().videoCompositionController.data() : nullptr;
    if (clips && !clips->videoImages().isEmpty())
        return clips->videoImages().first()->imageInfoForTime(seconds);
    // No clip to ask: the window's own time display decides.
    return m_controller->assembly().timeDisplayMode().globalTimeIsInMinutes() ? clockTextForSeconds(seconds) : QString::asprintf("%.2f s", seconds);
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

bool WindowFramesStripHost::timelineIsShown() const
{
    return m_controller && m_controller->outlets().timelineButton && m_controller->outlets().timelineButton->isChecked();
}

void WindowFramesStripHost::showMarkerNamePopover(const QString &name, MarkerNameAnchor anchor)
{
    VideoCompositionController *clips = m_controller ? m_controller->outlets().videoCompositionController.data() : nullptr;
    auto *popover = clips ? qobject_cast<Popover *>(clips->markerNamePopover()) : nullptr;
    if (!popover)
        return;
    if (QLineEdit *field = clips->markerTextField())
        field->setText(name);
    const WindowOutlets &o = m_controller->outlets();
    QWidget *view = o.videoSlider;
    if (anchor == MarkerNameAnchor::TimelineBackground)
        view = o.timelineBackgroundView;
    else if (anchor == MarkerNameAnchor::ScrollViewInWindow)
        view = o.scrollViewInWindow;
    if (!view)
        return;
    popover->showRelativeToRect(QRectF(view->rect()), view,
                                anchor == MarkerNameAnchor::VideoSlider ? Popover::Edge::MinY : Popover::Edge::MaxY);
}

bool WindowFramesStripHost::gotoTimePopoverIsShown() const
{
    return m_controller && m_controller->outlets().gotoTimePopover && m_controller->outlets().gotoTimePopover->isVisible();
}

void WindowFramesStripHost::showGotoTimePopover(double compositionDuration, double playerTime)
{
    if (!m_controller)
        return;
    const WindowOutlets &o = m_controller->outlets();
    if (!o.gotoTimePopover || !o.videoSlider)
        return;
    if (o.gotoTimeLabel)
        o.gotoTimeLabel->setText(QString::asprintf("Duration: %.2f s", compositionDuration));
    if (QLineEdit *field = o.gotoTimeTextField) {
        const auto *formatter = qobject_cast<const TextFieldNumberFormatter *>(field->validator());
        field->setText(formatter ? formatter->stringFromNumber(playerTime) : QString::number(playerTime, 'f', 2));
    }
    // Under the position slider.
    QWidget *slider = o.videoSlider;
    o.gotoTimePopover->adjustSize();
    o.gotoTimePopover->move(slider->mapToGlobal(QPoint(0, slider->height())));
    o.gotoTimePopover->show();
    if (o.gotoTimeTextField)
        o.gotoTimeTextField->setFocus();
}

void WindowFramesStripHost::timelineNeedsDisplay()
{
    if (m_controller && m_controller->outlets().timelineView)
        m_controller->outlets().timelineView->update();
}
