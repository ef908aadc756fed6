// The frame timer and the pull from the player item's video output.
#include "playback/PlaybackEngine.h"

#include "playback/FrameTracking.h"
#include "playback/PreviewSource.h"
#include "playback/PreviewSurface.h"

#include "platform/media/AVSettings.h"
#include "platform/media/AssetReaderOutputSettings.h"
#include "platform/media/PixelBufferAttributes.h"
#include "platform/media/Player.h"
#include "platform/media/PlayerItem.h"
#include "platform/media/PlayerItemVideoOutput.h"

#include <QTimer>

#include <chrono>
#include <cmath>

namespace playbackframeloop {

// The timescale of media times the preview makes from seconds when the medium gave none.
constexpr int32_t kFallbackTimeScale = 600;
// How soon a tick that found the display still busy with the last frame looks again.
constexpr double kSurfaceRetrySeconds = 0.002;

} // namespace playbackframeloop

MediaTime PlaybackEngine::currentItemTime() const
{
    if (m_player.player)
        return m_player.player->currentTime();
    const int32_t timeScale = m_medium.videoTimeScale > 0 ? m_medium.videoTimeScale : playbackframeloop::kFallbackTimeScale;
    return MediaTime::makeWithSeconds(m_with.source->playerCurrentTime(), timeScale);
}

double PlaybackEngine::currentItemRate() const
{
    if (m_player.player)
        return m_player.player->rate();
    return m_with.source->isPlaying() ? m_player.videoRate : 0.0;
}

void PlaybackEngine::startVideoTimer()
{
    invalidateVideoTimer();
    m_frameClock.setFrameDuration(1.0 / (m_medium.fps > 0 ? m_medium.fps : 30.0));
    m_videoTimer = new QTimer(this);
    // A repeating timer at the frame interval drifts against the player's clock and, its
    // interval rounded to whole milliseconds, passes over a slot every few hundred frames.
    // This one is re-armed at every tick for a few milliseconds into the next slot instead.
    m_videoTimer->setTimerType(Qt::PreciseTimer);
    m_videoTimer->setSingleShot(true);
    QObject::connect(m_videoTimer, &QTimer::timeout, this, [this] { videoTimerFired(); });
    // Qt's timers keep firing while a slider or the timeline is dragged. The first tick
    // pulls the slot the player is in now.
    m_videoTimer->start(0);
}

void PlaybackEngine::videoTimerFired()
{
    QTimer *const timer = m_videoTimer;
    if (!timer)
        return;
    const double itemSeconds = currentItemTime().seconds();
    const double itemRate = currentItemRate();
    const FrameClock::Tick tick = m_frameClock.tick(itemSeconds, itemRate);
    double wait = tick.wait;
    // Playing, a display still busy with the last frame (converting or painting it) would
    // refuse this one, which the pull would have taken out of the output for good: the tick
    // looks again shortly, while the slot lasts.
    if (tick.pull && itemRate != 0.0 && !m_player.isSeeking && m_with.source->playerItemIsReadyToPlay()
        && !isTrackingFrames() && !isPending(PlaybackJob::UpdateDynamicBuffer)
        && !m_with.surface->videoLayerIsReadyForMoreMediaData()
        && m_frameClock.deferPull(itemSeconds, itemRate, playbackframeloop::kSurfaceRetrySeconds)) {
        timer->start(std::chrono::milliseconds(std::llround(playbackframeloop::kSurfaceRetrySeconds * 1000.0)));
        return;
    }
    if (tick.pull) {
        // A tick that could not look at the output leaves its slot to the next one.
        if (m_player.isSeeking || !m_with.source->playerItemIsReadyToPlay())
            m_frameClock.reset();
        updateFrame();
        // The pull's preview step took its time: the next tick is timed from now.
        const double rate = currentItemRate();
        if (rate != 0.0)
            wait = m_frameClock.waitAfterPull(currentItemTime().seconds(), rate);
    }
    // The pull may have stopped the timer (paused, a frame shown) or started another.
    if (m_videoTimer != timer)
        return;
    timer->start(std::chrono::milliseconds(std::llround(wait * 1000.0)));
}

void PlaybackEngine::invalidateVideoTimer()
{
    if (!m_videoTimer)
        return;
    m_videoTimer->stop();
    // The timer may be the one whose tick is running: let it go once that tick returns.
    m_videoTimer->deleteLater();
    m_videoTimer = nullptr;
}

void PlaybackEngine::updateFrame()
{
    if (m_player.isSeeking)
        return;
    if (!m_with.source->playerItemIsReadyToPlay())
        return;
    const MediaTime time = currentItemTime();

    ++m_preview.pixelBufferCount;
    // An output that has delivered nothing for two seconds' worth of ticks is assumed lost
    // (an item replaced under it) and made anew; this tick pulls nothing.
    if (double(m_preview.pixelBufferCount) >= 2.0 * std::ceil(m_medium.fps)) {
        m_preview.pixelBufferCount = 0;
        updatePlayerItemOutput();
        return;
    }
    if (!m_with.source->outputHasNewPixelBufferForItemTime(time))
        return;
    m_preview.pixelBufferCount = 0;
    const PixelBufferRef buffer = m_with.source->outputCopyPixelBufferForItemTime(time);
    if (buffer) {
        const bool taken = isTrackingFrames() ? trackFrame(buffer, time)
                                                    : copyAndDisplayPixelBuffer(buffer, time, true, false);
        // Paused, one shown frame is all the timer was started for. A refused frame is
        // dropped here and pulled again on the next tick.
        if (taken && !m_with.source->isPlaying())
            invalidateVideoTimer();
    }
    if (isPending(PlaybackJob::ShowWindow)) {
        m_with.surface->showWindowForFirstFrame();
        setPending(PlaybackJob::ShowWindow, false);
    }
}

bool PlaybackEngine::isTrackingFrames() const
{
    return m_with.frameTracking && m_with.frameTracking->isRecordingFrameTracking();
}

bool PlaybackEngine::trackFrame(const PixelBufferRef &buffer, const MediaTime &time)
{
    return m_with.frameTracking && m_with.frameTracking->processTrackingPixelBuffer(buffer, time);
}

void PlaybackEngine::outputMediaDataWillChange(PlayerItemVideoOutput *)
{
    if (m_with.window->outputChangesAreIgnored())
        return;
    updateFrame();
}

void PlaybackEngine::updateDynamicPixelBuffer()
{
    setPending(PlaybackJob::UpdateDynamicBuffer);
    m_with.source->outputRequestNotificationOfMediaDataChange(0.0);
    if (!m_with.source->playerItemIsReadyToPlay())
        return;
    const MediaTime time = currentItemTime();
    ++m_preview.pixelBufferCount;
    if (double(m_preview.pixelBufferCount) < 2.0 * std::ceil(m_medium.fps)) {
        if (m_with.source->outputHasNewPixelBufferForItemTime(time)) {
            m_preview.pixelBufferCount = 0;
            if (const PixelBufferRef buffer = m_with.source->outputCopyPixelBufferForItemTime(time)) {
                if (isTrackingFrames())
                    trackFrame(buffer, time);
                else
                    copyAndDisplayPixelBuffer(buffer, time, true, true);
            }
        }
        return;
    }
    m_preview.pixelBufferCount = 0;
    updatePlayerItemOutput();
    m_with.source->outputRequestNotificationOfMediaDataChange(0.0);
}

QVariantMap PlaybackEngine::playerItemOutputSettings() const
{
    const Size size = mediumSizes().track;
    QVariantMap settings{
        {QString::fromLatin1(kCVPixelBufferPixelFormatTypeKey),
         QVariantList{QVariant::fromValue<qulonglong>(
             m_colour.pixelFormatType.isEmpty() ? kCVPixelFormatType_32BGRA : m_colour.pixelFormatType.first())}},
        {QString::fromLatin1(kCVPixelBufferWidthKey), int(size.width)},
        {QString::fromLatin1(kCVPixelBufferHeightKey), int(size.height)},
        {QString::fromLatin1(kCVPixelBufferMetalCompatibilityKey), true},
        {QString::fromLatin1(kCVPixelBufferIOSurfacePropertiesKey), QVariantMap()},
    };
    if (m_colour.colorProperties)
        settings.insert(VideoColorPropertiesKey, *m_colour.colorProperties);
    else
        settings.insert(VideoAllowWideColorKey, true);
    return settings;
}

void PlaybackEngine::updatePlayerItemOutput()
{
    const PlayerItemVideoOutputRef output = PlayerItemVideoOutput::outputWithOutputSettings(playerItemOutputSettings());
    output->setDelegate(this);
    const PlayerItemRef item = m_player.player ? m_player.player->currentItem() : nullptr;
    if (item && m_player.output)
        item->removeOutput(m_player.output);
    const bool ready = item && m_with.source->playerItemIsReadyToPlay();
    if (ready)
        item->addOutput(output);
    setPending(PlaybackJob::AddPlayerItemOutput, !ready);
    m_player.output = output;
}

