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

// Puts `meter` at its frame in `column`, the column first made as high as `area`.
void place(QWidget *meter, QWidget *column, const QWidget *area, double timelineHeight)
{
    if (area && column->height() != area->height())
        column->resize(column->width(), area->height());
    const double width = meter->width();
    const double height = timelineHeight - kMeterMargin;
    const double x = (column->width() - width) * 0.5;
    meter->setGeometry(QRectF(x, column->height() - kMeterBottom - height, width, height).toRect());
}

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
        || !outlets().timelineBackgroundLeftView)
        return;
    QWidget *column = outlets().timelineBackgroundLeftView;
    QWidget *meter = outlets().audioMeteringBackgroundView;
    // Attached already, it keeps its place as the area's height changes: left where it was
    // put, it reached down over the column's buttons and sliders when the area got lower.
    if (audioMeteringViewIsAttached()) {
        place(meter, column, outlets().timelineBackgroundView, timelineHeight);
        return;
    }
    playback().audioTapSwitches().notifyAudioMetering = true;
    meter->setParent(column);
    place(meter, column, outlets().timelineBackgroundView, timelineHeight);
    if (auto *view = qobject_cast<AudioMeteringView *>(outlets().audioMeteringView)) {
        view->setLeftChannelValue(0.0);
        view->setRightChannelValue(0.0);
    }
    meter->show();
    if (outlets().audioMeteringView)
        outlets().audioMeteringView->update();
}
