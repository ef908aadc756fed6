#pragma once

#include <QObject>
#include <QPointer>

#include <memory>

class AudioMeteringView;
class PlayerTapFeed;
class QTimer;

// Carries the levels the player taps store into a window's meter. The taps never reach the
// main thread: they store the levels and this link, a child of the meter, copies them into
// the view and repaints it about 30 times a second when new ones came. When none come for a
// quarter of a second (playback paused, ended or stalled: nothing is heard), the bars fall
// to silence rather than stand at the last sound.
class AudioMeterLink : public QObject
{
    Q_OBJECT

public:
    // Attaches `feed` to `meter` (the link is the meter's child and goes with it).
    static AudioMeterLink *attach(std::shared_ptr<PlayerTapFeed> feed, AudioMeteringView *meter);

    // One refresh, as the timer runs it: true when new levels reached the meter.
    bool refresh();

    static constexpr int kRefreshIntervalMs = 33;
    // Refreshes without new levels after which the meter shows silence.
    static constexpr int kQuietRefreshes = 8;

private:
    AudioMeterLink(std::shared_ptr<PlayerTapFeed> feed, AudioMeteringView *meter);

    std::shared_ptr<PlayerTapFeed> m_feed;
    QPointer<AudioMeteringView> m_meter;
    QTimer *m_timer = nullptr;
    int m_quietRefreshes = 0;
};
