// The level meter's place in the window: the bottom-area layout attaches it to the
// timeline area's left column while that area is high enough to hold it, and detaches it
// below. While attached the player taps measure levels for it (AudioMeterLink carries
// them in); while detached they do not.
#include "app/GLVideoController.h"

#include "app/DocumentLayout.h"
#include "controls/AudioMeteringView.h"

#include <QRectF>
#include <QWidget>

namespace glvideocontrolleraudiometer {

// The meter's frame in the left column, bottom-left origin: y = 320, height H − 330.
constexpr double kMeterBottom = 320.0;
constexpr double kMeterMargin = 330.0;

} // namespace glvideocontrolleraudiometer

bool GLVideoController::audioMeteringViewIsAttached() const
{
    return audioMeteringBackgroundView() && timelineBackgroundLeftView()
           && audioMeteringBackgroundView()->parentWidget() == timelineBackgroundLeftView();
}

void GLVideoController::detachAudioMeteringView(double timelineHeight)
{
    if (timelineHeight >= DocumentLayout::audioMeteringLeastTimelineHeight || !audioMeteringViewIsAttached())
        return;
    setNotifyAudioMetering(false);
    // Out of the column, but still the window's: the next attach puts it back.
    audioMeteringBackgroundView()->hide();
    if (timelineBackgroundView())
        audioMeteringBackgroundView()->setParent(timelineBackgroundView());
}

void GLVideoController::attachAudioMeteringView(double timelineHeight)
{
    using namespace glvideocontrolleraudiometer;
    if (timelineHeight < DocumentLayout::audioMeteringLeastTimelineHeight || !audioMeteringBackgroundView()
        || !timelineBackgroundLeftView() || audioMeteringViewIsAttached())
        return;
    setNotifyAudioMetering(true);
    QWidget *column = timelineBackgroundLeftView();
    // The column is as high as the timeline area it belongs to.
    if (timelineBackgroundView() && column->height() != timelineBackgroundView()->height())
        column->resize(column->width(), timelineBackgroundView()->height());
    QWidget *meter = audioMeteringBackgroundView();
    const double width = meter->width();
    const double height = timelineHeight - kMeterMargin;
    const double x = (column->width() - width) * 0.5;
    meter->setParent(column);
    meter->setGeometry(QRectF(x, column->height() - kMeterBottom - height, width, height).toRect());
    if (auto *view = qobject_cast<AudioMeteringView *>(audioMeteringView())) {
        view->setLeftChannelValue(0.0);
        view->setRightChannelValue(0.0);
    }
    meter->show();
    if (audioMeteringView())
        audioMeteringView()->update();
}
