#pragma once

#include "platform/media/AudioOutput.h"
#include "platform/media/MediaTime.h"
#include "platform/media/PlayerItem.h"

#include "platform/foundation/Dispatch.h"

#include "platform/image/PixelBufferPoolSet.h"

#include <QObject>
#include <QTimer>

#include <deque>
#include <functional>
#include <map>
#include <set>
#include <memory>

class PlayerAudioRenderer;
class PlayerTimeline;
class TrackDecoderCache;

// Plays one PlayerItem in real time. Main thread only: its signals, observers,
// notifications and completions all arrive there.
//
// Item time advances at rate × the clock, the clock being the audio output's played
// position (a wall clock without a device; a ManualPlayerClock through a
// WallClockAudioOutput in tests). Rates are clamped to [−32, 32]; positive rates other
// than 1 play sound time-stretched with pitch kept, negative rates show the picture
// backwards with silent audio.
class Player : public QObject
{
    Q_OBJECT

public:
    static constexpr double kMaximumRate = 32.0;
    using TimeObserverToken = quint64; // 0: none

    // Without an item; sound through AudioOutput::create().
    explicit Player(QObject *parent = nullptr);
    // Sound (and clock) through `output`, started here; falls back to a wall-clock output
    // when it does not start.
    explicit Player(std::unique_ptr<AudioOutput> output, QObject *parent = nullptr);
    ~Player() override;

    // Stops the old item's renders and starts `item` (null: none) at 0, keeping the rate.
    void replaceCurrentItemWithPlayerItem(const PlayerItemRef &item);
    const PlayerItemRef &currentItem() const { return m_item; }

    double rate() const { return m_rate; }
    // Clamped to [−kMaximumRate, kMaximumRate]; NaN is taken as 0.
    void setRate(double rate);
    void play() { setRate(1.0); }
    void pause() { setRate(0.0); }

    // Item time now; zero without an item.
    MediaTime currentTime() const;

    void seekToTime(const MediaTime &time);
    // Lands in [time − toleranceBefore, time + toleranceAfter] (exactly on `time` when both
    // are zero), clamped to [0, duration]. `completion(finished)` runs after currentTime()
    // holds the landed time; false when a later seek superseded this one or the item went.
    void seekToTime(const MediaTime &time, const MediaTime &toleranceBefore, const MediaTime &toleranceAfter,
                    std::function<void(bool finished)> completion = {});

    // `block(time)` at each multiple of `interval` of item time while playing, once when
    // playback starts or stops and after each seek, on `queue` (null: main). The player
    // holds the block, nothing of it weakly or strongly beyond that.
    TimeObserverToken addPeriodicTimeObserverForInterval(const MediaTime &interval, const DispatchQueueRef &queue,
                                                         std::function<void(const MediaTime &)> block);
    void removeTimeObserver(TimeObserverToken token);

    // The output in use (its clock is the player's).
    const AudioOutput *audioOutput() const { return m_output.get(); }

    // The pixel buffer pools of everything the player renders (decoded, composed and
    // converted pictures), one per format and size; the preview's drawing buffers may come
    // from here too. They live as long as the player.
    const PixelBufferPoolSetRef &pixelBufferPools() const { return m_pixelBufferPools; }
    // The video decoders the player's renders keep open between seeks and item
    // replacements of the same media.
    const std::shared_ptr<TrackDecoderCache> &decoderCache() const { return m_decoders; }

signals:
    void rateChanged(double rate);
    void currentItemChanged();
    void currentItemStatusChanged(int status);
    void currentItemDurationChanged();

private:
    struct Seek;
    struct TimeObserver;
    struct ItemRender;

    void useOutput(std::shared_ptr<AudioOutput> output);
    void makeItemAudio();
    void followVideoTrackEnables();
    double clockSeconds() const;
    // Item seconds now, not held to the item's range.
    double rawItemSeconds() const;
    double durationSeconds() const;
    bool itemIsReady() const;
    void setAnchor(double itemSeconds, const MediaTime &exact);
    void publish(bool flush);
    void itemStatusChanged(int status);
    void startRenders();
    void stopRenders();
    void carryOutSeek();
    void finishSeekIfLanded();
    void supersedeSeek();
    void runSupersededCompletions();
    void tick();
    void fireObservers(double itemSeconds, bool once);
    void failItem(const QString &error);
    void framesArrived();

    std::shared_ptr<AudioOutput> m_output;
    std::shared_ptr<PlayerTimeline> m_timeline;
    PixelBufferPoolSetRef m_pixelBufferPools;
    std::shared_ptr<TrackDecoderCache> m_decoders;
    std::unique_ptr<PlayerAudioRenderer> m_audio;
    std::unique_ptr<ItemRender> m_render;
    PlayerItemRef m_item;
    QList<QMetaObject::Connection> m_itemConnections;

    double m_rate = 0.0;
    // item = m_anchorItem + m_rate × (clock − m_anchorClock), held in [0, duration]. While
    // paused, m_anchorTime is the exact time (a seek's target keeps its timescale).
    double m_anchorClock = 0.0;
    double m_anchorItem = 0.0;
    MediaTime m_anchorTime = MediaTime::zero();
    unsigned long long m_generation = 1;
    bool m_ended = false;
    bool m_videoEnabled = true;
    std::set<int32_t> m_disabledVideoTracks;

    std::unique_ptr<Seek> m_seek; // in flight, or parked until the item is ready
    std::deque<std::function<void(bool)>> m_superseded; // owed finished = false, in order
    std::map<TimeObserverToken, std::shared_ptr<TimeObserver>> m_observers;
    TimeObserverToken m_nextToken = 1;
    QTimer m_timer; // the main thread's look at the clock
};
