/*
 * Hands out the controller's selected time range, or an empty range once the controller is gone.
 */
#include "app/WindowFilterTimesHost.h"

#include "app/GLVideoController.h"

WindowFilterTimesHost::WindowFilterTimesHost(GLVideoController *controller) : m_controller(controller) {}

TimeRange WindowFilterTimesHost::currentSelectedTimeRange() const
{
    return m_controller ? m_controller->currentSelectedTimeRange() : TimeRange::zero();
}
