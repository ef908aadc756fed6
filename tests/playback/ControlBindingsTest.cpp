// The window's editing controls bound to the controller's viewControlsEnabled at start-up,
// unbound by the teardown, and the views that, not accepting mouse input, ignore presses.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>

#include "timeline/FilterTimesView.h"
#include "app/GLVideoController.h"
#include "overlay/MouseEventsView.h"
#include "composition/VideoCompositionBrowserView.h"
#include "composition/VideoCompositionController.h"

namespace {

// The eight bound controls and the reorder button, as the window hands them over.
struct BoundWindow
{
    GLVideoController controller;
    MouseEventsView videoView;
    FilterTimesView filterTimesView;
    QComboBox adjustments, colors, postProduction;
    VideoCompositionBrowserView clipStrip;
    VideoCompositionController clips;
    QSlider rateSlider;
    QPushButton reorderButton;

    BoundWindow()
    {
        GLVideoController &c = controller;
        c.outlets().videoView = &videoView;
        c.outlets().filterTimesView = &filterTimesView;
        c.outlets().adjustmentsPopUp = &adjustments;
        c.outlets().colorsAndFiltersPopUp = &colors;
        c.outlets().postProductionPopUp = &postProduction;
        clips.setImageBrowserView(&clipStrip);
        c.outlets().videoCompositionController = &clips;
        c.outlets().videoRateSlider = &rateSlider;
        c.outlets().reorderButton = &reorderButton;
        // Each starts the other way round from the controller's idle state.
        videoView.setAcceptsMouseInputEvents(true);
        filterTimesView.setFilterViewAcceptsMouseEvents(true);
        clipStrip.setVideoViewAcceptsMouseEvents(true);
        clips.setVideoControllerAcceptsMouseEvents(true);
        c.awakeFromNib();
    }

    // The eight bound states, in the start-up's order.
    QList<bool> boundStates() const
    {
        return {videoView.acceptsMouseInputEvents(),
                filterTimesView.filterViewAcceptsMouseEvents,
                adjustments.isEnabled(),
                colors.isEnabled(),
                postProduction.isEnabled(),
                clipStrip.videoViewAcceptsMouseEvents,
                clips.videoControllerAcceptsMouseEvents(),
                rateSlider.isEnabled()};
    }
};

QList<bool> all(bool value)
{
    return QList<bool>(8, value);
}

} // namespace

TEST(ControlBindings, TheEightControlsFollowViewControlsEnabledUntilTheTeardown)
{
    BoundWindow w;
    // Start-up leaves the window idle: every bound control off.
    EXPECT_EQ(w.boundStates(), all(false));

    w.controller.setViewControlsEnabled(true);
    EXPECT_EQ(w.boundStates(), all(true));
    w.controller.setViewControlsEnabled(false);
    EXPECT_EQ(w.boundStates(), all(false));
    w.controller.setViewControlsEnabled(true);

    // The reorder button follows whether the filter-times view shows an effect.
    EXPECT_FALSE(w.reorderButton.isEnabled());
    w.filterTimesView.setFilterTimesViewHasFilter(true);
    EXPECT_TRUE(w.reorderButton.isEnabled());
    w.filterTimesView.setFilterTimesViewHasFilter(false);
    EXPECT_FALSE(w.reorderButton.isEnabled());

    // After the teardown the controls keep their last state whatever the controller does.
    w.controller.removeAllObservers();
    w.controller.setViewControlsEnabled(false);
    EXPECT_EQ(w.boundStates(), all(true));
}

TEST(ControlBindings, AViewNotAcceptingMouseInputIgnoresPresses)
{
    MouseEventsView videoView;
    FilterTimesView filterTimesView;
    VideoCompositionBrowserView clipStrip;
    struct Case
    {
        const char *name;
        QWidget *view;
        std::function<void(bool)> accept;
    };
    const Case cases[] = {
        {"video view", &videoView, [&](bool on) { videoView.setAcceptsMouseInputEvents(on); }},
        {"filter-times view", &filterTimesView, [&](bool on) { filterTimesView.setFilterViewAcceptsMouseEvents(on); }},
        {"clip strip", &clipStrip, [&](bool on) { clipStrip.setVideoViewAcceptsMouseEvents(on); }},
    };
    for (const Case &k : cases) {
        for (bool accepting : {false, true}) {
            SCOPED_TRACE(std::string(k.name) + (accepting ? " accepting" : " not accepting"));
            k.accept(accepting);
            QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                              Qt::NoModifier);
            QCoreApplication::sendEvent(k.view, &press);
            EXPECT_EQ(press.isAccepted(), accepting);
        }
    }
}
