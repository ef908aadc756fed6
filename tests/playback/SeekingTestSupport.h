#pragma once

// A controller with a real player on a short movie, seen through the window its playback
// asks for its seeks: every question and step goes on to the controller, and every seek
// processing is recorded at its timeline-cursor step (the last step before the flags are
// released).

#include <QLabel>
#include <QSlider>
#include <QUrl>

#include "ControllerTestSupport.h"
#include "app/GLVideoController.h"
#include "platform/foundation/Dispatch.h"
#include "platform/media/Player.h"
#include "platform/media/PlayerItem.h"
#include "support/ControllerWindow.h"
#include "support/TestEnvironment.h"
#include "playback/PlaybackEngine.h"
#include "panels/TimeControls.h"
#include "playback/PlaybackWindow.h"
#include "playback/MediumOpening.h"
#include "controls/SliderDoubleValue.h"

namespace seektest {

class RecordingWindow : public ControllerWindow
{
public:
    struct Step
    {
        double time;
        bool seeking, observing;
        QString label;
        double slider;
        MediaTime jump;
    };
    QList<Step> steps;
    QLabel start, end;
    QSlider slider;

    // Gives `controller` the labels and the position slider, and stands in as its
    // playback's window until it goes.
    explicit RecordingWindow(GLVideoController &controller) : ControllerWindow(controller)
    {
        c.outlets().labelStart = &start;
        c.outlets().labelEnd = &end;
        c.outlets().videoSlider = &slider;
        c.assembly().handOutViews();
        c.playback().collaborators().window = this;
    }
    ~RecordingWindow() override
    {
        // The controller lets go of this window and of the outlets before they go.
        c.playback().collaborators().window = &c.assembly().playbackView();
        c.outlets().labelStart = nullptr;
        c.outlets().labelEnd = nullptr;
        c.outlets().videoSlider = nullptr;
    }

    void updateTimelineCursorWithTime(double seconds) override
    {
        steps << Step{seconds,      c.playback().playerState().isSeeking,                      c.playback().playerState().continueTimeObserver,
                      start.text(), sliderDoubleValue(&slider), c.playback().playerState().currentJumpTime};
        c.assembly().timeControls().updateTimelineCursorWithTime(seconds);
    }

    // Opens `path` and waits until the item is ready and its parked work has run.
    bool openAndWait(const QString &path)
    {
        const DispatchSemaphoreRef semaphore = DispatchSemaphore::create();
        if (!c.assembly().opening().setupVideoPlayerWithURL(QUrl::fromLocalFile(path), semaphore))
            return false;
        if (!testenv::waitUntil([&] { return semaphore->wait(0); }, 30000) || !c.playback().playerState().player)
            return false;
        const bool ready = testenv::waitUntil([&] { return c.playback().playerItemIsReadyToPlay(); }, 20000);
        testenv::spin(20);
        steps.clear();
        return ready;
    }
    // Waits for the processing of the seeks in flight.
    bool waitUntilSettled()
    {
        const bool settled = testenv::waitUntil([&] { return !c.playback().playerState().isSeeking; }, 20000);
        testenv::spin(30);
        return settled;
    }

};

} // namespace seektest
