/*
 * Polls a tap feed with a timer and copies new levels into a meter view, so the widget is touched
 * only from the timer's side.
 */
#include "audio/AudioMeterLink.h"

#include "audio/PlayerTapFeed.h"
#include "controls/AudioMeteringView.h"

#include <QTimer>

AudioMeterLink *AudioMeterLink::attach(std::shared_ptr<PlayerTapFeed> feed, AudioMeteringView *meter)
{
    // Without a feed or a meter no link is made, and the caller gets null.
    if (!feed || !meter)
        return nullptr;
    return new AudioMeterLink(std::move(feed), meter);
}

AudioMeterLink::AudioMeterLink(std::shared_ptr<PlayerTapFeed> feed, AudioMeteringView *meter)
    : QObject(meter), m_feed(std::move(feed)), m_meter(meter), m_timer(new QTimer(this))
{
    m_timer->setInterval(kRefreshIntervalMs);
    connect(m_timer, &QTimer::timeout, this, [this] { refresh(); });
    m_timer->start();
}

bool AudioMeterLink::refresh()
{
    if (!m_meter)
        return false;
    double left = 0, right = 0;
    if (!m_feed->takeLevels(left, right)) {
        // Eight empty refreshes of 33 ms are 264 ms. The test for non-zero bars avoids repainting
        // a meter already at silence.
        if (++m_quietRefreshes >= kQuietRefreshes && (m_meter->leftChannelValue() != 0 || m_meter->rightChannelValue() != 0)) {
            m_meter->setLeftChannelValue(0);
            m_meter->setRightChannelValue(0);
            m_meter->update();
        }
        return false;
    }
    m_quietRefreshes = 0;
    m_meter->setLeftChannelValue(left);
    m_meter->setRightChannelValue(right);
    m_meter->update();
    return true;
}
