#pragma once

#include <QPointer>

#include "timeline/FilterTimesWindow.h"

class GLVideoController;

// The window's playback controller, chain and views as the filter time blocks reach them.
class WindowFilterTimesHost : public FilterTimesWindow
{
public:
    explicit WindowFilterTimesHost(GLVideoController *controller);

    TimeRange currentSelectedTimeRange() const override;

private:
    QPointer<GLVideoController> m_controller;
};
