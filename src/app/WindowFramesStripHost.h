#pragma once

#include <QPointer>

#include "timeline/FramesStripHost.h"

class GLVideoController;

// The window's playback controller and views as the frames strip reaches them.
class WindowFramesStripHost : public FramesStripHost
{
public:
    explicit WindowFramesStripHost(GLVideoController *controller);

    double timeInFramesViewForPercent(double fraction) const override;
    void updateFramesMarkerLayerWithTimeRange(const TimeRange &range) override;
    bool accurateCompositionPopoverIsShown() const override;
    void showMarkerNamePopover(const QString &name, MarkerNameAnchor anchor) override;

private:
    QPointer<GLVideoController> m_controller;
};
