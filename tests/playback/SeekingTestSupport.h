#pragma once

// A controller with a real player on a short movie, recording every seek processing at its
// timeline-cursor step (the last step before the flags are released).

#include <QLabel>
#include <QSlider>
#include <QUrl>

#include "ControllerTestSupport.h"
#include "app/GLVideoController.h"
#include "platform/foundation/Dispatch.h"
#include "platform/media/Player.h"
#include "platform/media/PlayerItem.h"
#include "support/TestEnvironment.h"
#include "playback/PlaybackEngine.h"

namespace seektest {

class RecordingController : public GLVideoController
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

    RecordingController()
    {
        setLabelStart(&start);
        setLabelEnd(&end);
        setVideoSlider(&slider);
    }
    ~RecordingController() override
    {
        // The outlets are members: the controller lets go of them before they go.
        setLabelStart(nullptr);
        setLabelEnd(nullptr);
        setVideoSlider(nullptr);
    }
    void updateTimelineCursorWithTime(double seconds) override
    {
        steps << Step{seconds,      playback().isSeeking,       playback().continueTimeObserver,
                      start.text(), sliderDoubleValue(&slider), playback().currentJumpTime};
        GLVideoController::updateTimelineCursorWithTime(seconds);
    }

    // Opens `path` and waits until the item is ready and its parked work has run.
    bool openAndWait(const QString &path)
    {
        const DispatchSemaphoreRef semaphore = DispatchSemaphore::create();
        if (!setupVideoPlayerWithURL(QUrl::fromLocalFile(path), semaphore))
            return false;
        if (!testenv::waitUntil([&] { return semaphore->wait(0); }, 30000) || !playback().playerRef)
            return false;
        const bool ready = testenv::waitUntil([&] { return playerItemIsReadyToPlay(); }, 20000);
        testenv::spin(20);
        steps.clear();
        return ready;
    }
    // Waits for the processing of the seeks in flight.
    bool waitUntilSettled()
    {
        const bool settled = testenv::waitUntil([&] { return !playback().isSeeking; }, 20000);
        testenv::spin(30);
        return settled;
    }
};

} // namespace seektest
