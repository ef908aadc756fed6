#include "app/WindowFilterTimesHost.h"

#include <QAbstractButton>

#include "app/DocumentLayout.h"
#include "app/GLVideoController.h"
#include "chain/ChainEditor.h"
#include "playback/PlaybackEngine.h"
#include "timeline/TimelineView.h"
#include "model/TimeDisplayMode.h"

WindowFilterTimesHost::WindowFilterTimesHost(GLVideoController *controller) : m_controller(controller) {}

bool WindowFilterTimesHost::globalTimeIsInMinutes() const
{
    return m_controller && m_controller->assembly().timeDisplayMode().globalTimeIsInMinutes();
}

TimeRange WindowFilterTimesHost::currentSelectedTimeRange() const
{
    return m_controller ? m_controller->currentSelectedTimeRange() : TimeRange::zero();
}

void WindowFilterTimesHost::updateVideoFilterTimeFromTimePopover(const QVariantMap &row)
{
    if (m_controller)
        m_controller->chainEditor().updateVideoFilterTimeFromTimePopover(row);
}

UndoManager *WindowFilterTimesHost::undoManager() const
{
    return m_controller ? m_controller->undoManager() : nullptr;
}

QWidget *WindowFilterTimesHost::shownTimelineBackgroundView() const
{
    if (!m_controller)
        return nullptr;
    const WindowOutlets &o = m_controller->outlets();
    return o.timelineButton && o.timelineButton->isChecked() ? o.timelineBackgroundView.data() : nullptr;
}

QScrollArea *WindowFilterTimesHost::scrollViewInWindow() const
{
    return m_controller ? m_controller->outlets().scrollViewInWindow.data() : nullptr;
}

void WindowFilterTimesHost::setBottomAreaFrame(QWidget *view, const QRectF &frame)
{
    if (view)
        DocumentLayout::setViewFrame(view, frame);
}

void WindowFilterTimesHost::timelineNeedsDisplay()
{
    if (m_controller && m_controller->outlets().timelineView)
        m_controller->outlets().timelineView->update();
}
