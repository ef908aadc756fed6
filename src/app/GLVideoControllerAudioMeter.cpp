// The level meter's place in the window: the bottom-area layout attaches it to the
// timeline area's left column while that area is high enough to hold it, and detaches it
// below. While attached the player taps measure levels for it (AudioMeterLink carries
// them in); while detached they do not.
#include "app/GLVideoController.h"

#include "app/DocumentLayout.h"
#include "controls/AudioMeteringView.h"
#include "playback/PlaybackEngine.h"

#include <QRectF>
#include <QWidget>

namespace glvideocontrolleraudiometer {

// The meter's frame in the left column, bottom-left origin: y = 320, height H − 330.
constexpr double kMeterBottom = 320.0;
constexpr double kMeterMargin = 330.0;

} // namespace glvideocontrolleraudiometer

bool GLVideoController::audioMeteringViewIsAttached() const
{
    return outlets().audioMeteringBackgroundView && outlets().timelineBackgroundLeftView
           && outlets().audioMeteringBackgroundView->parentWidget() == outlets().timelineBackgroundLeftView;
}

void GLVideoController::detachAudioMeteringView(double timelineHeight)
{
    if (timelineHeight >= DocumentLayout::audioMeteringLeastTimelineHeight || !audioMeteringViewIsAttached())
        return;
    playback().audioTapSwitches().notifyAudioMetering = false;
    // Out of the column, but still the window's: the next attach puts it back.
    outlets().audioMeteringBackgroundView->hide();
    if (outlets().timelineBackgroundView)
        outlets().audioMeteringBackgroundView->setParent(outlets().timelineBackgroundView);
}

void GLVideoController::attachAudioMeteringView(double timelineHeight)
{
    using namespace glvideocontrolleraudiometer;
    if (timelineHeight < DocumentLayout::audioMeteringLeastTimelineHeight || !outlets().audioMeteringBackgroundView
        || !outlets().timelineBackgroundLeftView || audioMeteringViewIsAttached())
        return;
    playback().audioTapSwitches().notifyAudioMetering = true;
    QWidget *column = outlets().timelineBackgroundLeftView;
    // The column is as high as the timeline area it belongs to.
    if (outlets().timelineBackgroundView && column->height() != outlets().timelineBackgroundView->height())
        column->resize(column->width(), outlets().timelineBackgroundView->height());
    QWidget *meter = outlets().audioMeteringBackgroundView;
    const double width = meter->width();
    const double height = timelineHeight - kMeterMargin;
    const double x = (column->width() - width) * 0.5;
    meter->setParent(column);
    meter->setGeometry(QRectF(x, column->height() - kMeterBottom - height, width, height).toRect());
    if (auto *view = qobject_cast<AudioMeteringView *>(outlets().audioMeteringView)) {
        view->setLeftChannelValue(0.0);
        view->setRightChannelValue(0.0);
    }
    meter->show();
    if (outlets().audioMeteringView)
        outlets().audioMeteringView->update();
}
