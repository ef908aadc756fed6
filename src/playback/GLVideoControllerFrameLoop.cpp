// The frame timer and the pull from the player item's video output.
#include "app/GLVideoController.h"

#include "platform/media/Player.h"
#include "playback/PlaybackEngine.h"

#include <QTimer>

#include <chrono>
#include <cmath>

namespace {

// The timescale of media times the preview makes from seconds when the medium gave none.
constexpr int32_t kFallbackTimeScale = 600;

// The player's current time as exactly as it has it; from the seconds the window reads
// when there is no player object (tests).
MediaTime currentItemTime(const GLVideoController &controller)
{
    if (controller.playback().playerRef)
        return controller.playback().playerRef->currentTime();
    const int32_t timeScale =
        controller.playback().videoTimeScale > 0 ? controller.playback().videoTimeScale : kFallbackTimeScale;
    return MediaTime::makeWithSeconds(controller.playerCurrentTime(), timeScale);
}

} // namespace

void GLVideoController::startVideoTimer()
{
    invalidateVideoTimer();
    const double rate = playback().fps > 0 ? playback().fps : 30.0;
    playback().videoTimer = new QTimer(this);
    playback().videoTimer->setTimerType(Qt::PreciseTimer);
    // The pull asks the output for the frame of the player's current time, so the interval
    // only sets how often it looks; rounding down never lets a frame go by unlooked-at.
    const auto interval = std::chrono::microseconds(std::llround(1e6 / rate));
    playback().videoTimer->setInterval(std::chrono::duration_cast<std::chrono::milliseconds>(interval));
    QObject::connect(playback().videoTimer, &QTimer::timeout, this, [this] { updateFrame(); });
    // Qt's timers keep firing while a slider or the timeline is dragged.
    playback().videoTimer->start();
}

void GLVideoController::invalidateVideoTimer()
{
    if (!playback().videoTimer)
        return;
    playback().videoTimer->stop();
    // The timer may be the one whose tick is running: let it go once that tick returns.
    playback().videoTimer->deleteLater();
    playback().videoTimer = nullptr;
}

void GLVideoController::updateFrame()
{
    if (playback().isSeeking)
        return;
    if (!playerItemIsReadyToPlay())
        return;
    const MediaTime time = currentItemTime(*this);

    ++playback().pixelBufferCount;
    // An output that has delivered nothing for two seconds' worth of ticks is assumed lost
    // (an item replaced under it) and made anew; this tick pulls nothing.
    if (double(playback().pixelBufferCount) >= 2.0 * std::ceil(playback().fps)) {
        playback().pixelBufferCount = 0;
        updatePlayerItemOutput();
        return;
    }
    if (!outputHasNewPixelBufferForItemTime(time))
        return;
    playback().pixelBufferCount = 0;
    const PixelBufferRef buffer = outputCopyPixelBufferForItemTime(time);
    if (buffer) {
        const bool taken = isRecordingFrameTracking ? processTrackingPixelBuffer(buffer, time)
                                                    : copyAndDisplayPixelBuffer(buffer, time, true, false);
        // Paused, one shown frame is all the timer was started for. A refused frame is
        // dropped here and pulled again on the next tick.
        if (taken && !isPlaying())
            invalidateVideoTimer();
    }
    if (playback().phase.needsShowWindow) {
        showWindowForFirstFrame();
        playback().phase.needsShowWindow = false;
    }
}

void GLVideoController::outputMediaDataWillChange()
{
    if (preferencesTimelineMouseMoved && ignoreTimelineMouseMoved)
        return;
    updateFrame();
}

void GLVideoController::updateDynamicPixelBuffer()
{
    playback().phase.needsUpdateDynamicBuffer = true;
    outputRequestNotificationOfMediaDataChange(0.0);
    if (!playerItemIsReadyToPlay())
        return;
    const MediaTime time = currentItemTime(*this);
    ++playback().pixelBufferCount;
    if (double(playback().pixelBufferCount) < 2.0 * std::ceil(playback().fps)) {
        if (outputHasNewPixelBufferForItemTime(time)) {
            playback().pixelBufferCount = 0;
            if (const PixelBufferRef buffer = outputCopyPixelBufferForItemTime(time)) {
                if (isRecordingFrameTracking)
                    processTrackingPixelBuffer(buffer, time);
                else
                    copyAndDisplayPixelBuffer(buffer, time, true, true);
            }
        }
        return;
    }
    playback().pixelBufferCount = 0;
    updatePlayerItemOutput();
    outputRequestNotificationOfMediaDataChange(0.0);
}
