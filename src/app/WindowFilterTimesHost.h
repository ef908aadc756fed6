#pragma once

#include <QPointer>

#include "timeline/FilterTimesWindow.h"

class GLVideoController;

// The window's playback controller, chain and views as the filter time blocks reach them.
class WindowFilterTimesHost : public FilterTimesWindow
{
public:
    explicit WindowFilterTimesHost(GLVideoController *controller);

    bool globalTimeIsInMinutes() const override;
    TimeRange currentSelectedTimeRange() const override;
    void updateVideoFilterTimeFromTimePopover(const QVariantMap &row) override;
    UndoManager *undoManager() const override;
    QWidget *shownTimelineBackgroundView() const override;
    QScrollArea *scrollViewInWindow() const override;
    void setBottomAreaFrame(QWidget *view, const QRectF &frame) override;
    void timelineNeedsDisplay() override;

private:
    QPointer<GLVideoController> m_controller;
};
