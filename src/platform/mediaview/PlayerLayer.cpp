/*
 * Moves frames from a player's current item to a child display layer. attachOutput() keeps one
 * video output on whichever item is current, updateTimer() decides whether the pull timer runs,
 * and pull() takes the frame for the player's time, wraps it in a sample and enqueues it.
 * m_needsFrame ties them together: events that may change the picture set it, and an enqueued
 * frame clears it, which lets a paused view go idle.
 */
#include "platform/mediaview/PlayerLayer.h"

#include "platform/media/PixelBufferAttributes.h"
#include "platform/media/Player.h"
#include "platform/media/VideoFormatDescription.h"

#include <QVBoxLayout>

namespace {
// Pull interval: a little finer than any frame rate we play, so no frame waits a whole
// frame; a tick without a new frame costs one question to the output.
constexpr int kPullIntervalMs = 16;
} // namespace

PlayerLayer::PlayerLayer(QWidget *parent) : QWidget(parent), m_display(new SampleBufferDisplayLayer(this))
{
    m_display->setShadowRadius(3.0);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_display);

    // BGRA, the composed frame's own size and colour tags: the display layer shows it
    // without a copy, or converts it by its tags when it is not SDR.
    m_output = PlayerItemVideoOutput::outputWithPixelBufferAttributes(
        {{QString::fromLatin1(kCVPixelBufferPixelFormatTypeKey), qulonglong(kCVPixelFormatType_32BGRA)}});
    m_output->setDelegate(this);

    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(kPullIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &PlayerLayer::pull);
}

PlayerLayer::~PlayerLayer()
{
    m_timer.stop();
    detachOutput();
    // The delegate is a plain pointer to this widget, so it is cleared in case the output outlives
    // it.
    if (m_output)
        m_output->setDelegate(nullptr);
}

void PlayerLayer::setPlayer(Player *player)
{
    if (player == m_player)
        return;
    for (const QMetaObject::Connection &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    detachOutput();
    m_player = player;
    if (player) {
        m_connections << connect(player, &Player::currentItemChanged, this, &PlayerLayer::attachOutput)
                      << connect(player, &Player::rateChanged, this, &PlayerLayer::updateTimer)
                      << connect(player, &Player::currentItemStatusChanged, this, [this] {
                             m_needsFrame = true;
                             updateTimer();
                         });
    }
    // Also runs for a null player: with no item, updateTimer() then stops the timer.
    attachOutput();
}

void PlayerLayer::attachOutput()
{
    const PlayerItemRef item = m_player ? m_player->currentItem() : nullptr;
    if (item != m_item.lock())
        detachOutput();
    m_item = item;
    // A repeated call for the same item does not add the output twice; it only asks for a frame
    // again.
    if (item && m_output->item() != item.get()) {
        item->addOutput(m_output);
        m_readyForDisplay = false;
    }
    m_needsFrame = true;
    if (item)
        m_output->requestNotificationOfMediaDataChangeWithAdvanceInterval(0);
    updateTimer();
}

void PlayerLayer::detachOutput()
{
    if (const PlayerItemRef item = m_item.lock())
        item->removeOutput(m_output);
    m_item.reset();
    m_readyForDisplay = false;
}

void PlayerLayer::updateTimer()
{
    const bool wanted = isVisible() && m_player && !m_item.expired() && (m_player->rate() != 0.0 || m_needsFrame);
    // Started only when idle, since starting a running QTimer restarts its interval and would put
    // off the next tick.
    if (wanted && !m_timer.isActive())
        m_timer.start();
    else if (!wanted)
        m_timer.stop();
}

void PlayerLayer::pull()
{
    const PlayerItemRef item = m_item.lock();
    // While a frame is still needed the timer keeps ticking here, so an item that is not ready is
    // tried again.
    if (!m_player || !item || item->status() != PlayerItem::StatusReadyToPlay) {
        updateTimer();
        return;
    }
    const MediaTime now = m_player->currentTime();
    if (m_output->hasNewPixelBufferForItemTime(now)) {
        MediaTime shownAt;
        if (const PixelBufferRef frame = m_output->copyPixelBufferForItemTime(now, &shownAt)) {
            // The frame carries its own time if the output reported one, otherwise the time asked
            // for.
            const SampleTimingInfo timing{MediaTime::invalid(), shownAt.isValid() ? shownAt : now,
                                          MediaTime::invalid()};
            if (const SampleBufferRef sample = SampleBuffer::createForImageBuffer(
                    frame, VideoFormatDescription::createForImageBuffer(frame), timing)) {
                // Makes the display layer drop its waiting frames and take this one at once; the
                // choice by time was already made here.
                sample->setAttachment(QString::fromLatin1(kSampleAttachmentKey_DisplayImmediately), true);
                m_display->enqueueSampleBuffer(sample);
                m_readyForDisplay = true;
                // Cleared only once a sample went out, so a failed copy is retried at the next
                // tick even at rate 0.
                m_needsFrame = false;
            }
        }
    }
    // Paused with its frame up: nothing more to pull until the output says so.
    if (m_player->rate() == 0.0 && !m_needsFrame) {
        m_timer.stop();
        m_output->requestNotificationOfMediaDataChangeWithAdvanceInterval(0);
    }
}

void PlayerLayer::outputMediaDataWillChange(PlayerItemVideoOutput *sender)
{
    if (sender != m_output.get())
        return;
    m_needsFrame = true;
    updateTimer();
    // Pulling now saves waiting up to 16 ms for the first tick.
    if (isVisible())
        pull();
}

void PlayerLayer::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_needsFrame = true;
    updateTimer();
}

void PlayerLayer::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A rate change while hidden cannot restart it, because updateTimer() also requires
    // isVisible().
    m_timer.stop();
}
