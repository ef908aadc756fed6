/*
 * Plays one item at a time against the clock of an audio output. The position is not counted up
 * but derived from an anchor, a pair of item time and clock time, and the rate; whatever changes
 * these sets a new anchor and then publishes it to the audio and video renderers. A main-thread
 * timer looks for the end of play, failures and observer times, while renderer callbacks are
 * passed on to the main thread. A seek waits until the item is ready, moves the anchor, and
 * completes once the frame to show exists. Renderers live from the item becoming ready until it
 * fails or leaves.
 */
#include "platform/media/Player.h"

#include "platform/media/BuiltInVideoCompositor.h"
#include "platform/media/MutableVideoComposition.h"
#include "platform/media/PlayerAudioRenderer.h"
#include "platform/media/PlayerTimeline.h"
#include "platform/media/PlayerVideoRenderer.h"
#include "platform/media/TrackDecoderCache.h"
#include "platform/media/WallClockAudioOutput.h"

#include "platform/foundation/NotificationCenter.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <set>

namespace {

// Timescale of item times read while playing.
constexpr int32_t kTimescale = 90000;
// How often the main thread looks at the clock (end of play, observers, failures).
constexpr int kTickMs = 5;
// Observer calls owed at once are capped, so a long stall does not flood the main thread.
constexpr int kMaximumObserverBurst = 64;

double secondsOf(const MediaTime &t, double fallback = 0.0)
{
    return t.isNumeric() ? t.seconds() : fallback;
}

bool isZeroOrInvalid(const MediaTime &t)
{
    return !t.isNumeric() || t == MediaTime::zero();
}

// Posted later on the main thread, so handlers run after the caller has finished changing its
// state. An item destroyed in the meantime is skipped.
void postItemNotification(const QString &name, const PlayerItemRef &item)
{
    if (!item)
        return;
    QPointer<PlayerItem> weak(item.get());
    dispatchAsyncMain([name, weak] {
        if (weak)
            NotificationCenter::defaultCenter().postNotificationName(name, weak.data());
    });
}

} // namespace

// The one seek not yet completed. While carriedOut is false it is parked until the item is ready;
// once true, the anchor has moved and only the frame to show may still be awaited.
struct Player::Seek
{
    MediaTime target;
    MediaTime toleranceBefore;
    MediaTime toleranceAfter;
    std::function<void(bool)> completion;
    bool carriedOut = false;
};

struct Player::TimeObserver
{
    MediaTime interval;
    double intervalSeconds = 0.0;
    DispatchQueueRef queue;
    std::function<void(const MediaTime &)> block;
    // Checked on the observer's own queue as well as on the main thread, hence atomic.
    std::atomic<bool> removed{false};
    // Item time of the previous look; the multiples crossed since then are due.
    double lastSeconds = 0.0;
};

struct Player::ItemRender
{
    std::shared_ptr<PlayerAudioRenderer::ItemAudio> audio;
    std::shared_ptr<const PlayerAudioRenderer::MixRender> mix;
    // The mix last replaced, held until the next tick (see audioMixChanged).
    std::shared_ptr<const PlayerAudioRenderer::MixRender> previousMix;
    // Shared with the renderer's frame callback, which may still hold it after this struct is
    // gone.
    std::shared_ptr<std::atomic<bool>> framePosted = std::make_shared<std::atomic<bool>>(false);
    // Lets a seek complete without waiting for a frame that will not come.
    bool videoFailed = false;
};

Player::Player(QObject *parent) : Player(AudioOutput::create(), parent)
{
}

Player::Player(std::unique_ptr<AudioOutput> output, QObject *parent)
    : QObject(parent), m_timeline(std::make_shared<PlayerTimeline>(nullptr)),
      m_pixelBufferPools(PixelBufferPoolSet::create()), m_decoders(std::make_shared<TrackDecoderCache>())
{
    useOutput(output ? std::shared_ptr<AudioOutput>(std::move(output)) : std::shared_ptr<AudioOutput>(AudioOutput::create()));
    m_timer.setInterval(kTickMs);
    connect(&m_timer, &QTimer::timeout, this, &Player::tick);
    m_timer.start();
}

Player::~Player()
{
    m_timer.stop();
    // Completions still owed are dropped: their owners may be going with the player.
    m_seek.reset();
    m_superseded.clear();
    if (m_audio)
        m_audio->stop();
    // stopRenders publishes once more, which uses the audio renderer and the output's sample rate,
    // so both are released only after it.
    if (m_item) {
        for (const QMetaObject::Connection &c : m_itemConnections)
            disconnect(c);
        stopRenders();
        m_item->m_player = nullptr;
    }
    m_audio.reset();
    if (m_output)
        m_output->stop();
}

void Player::useOutput(std::shared_ptr<AudioOutput> output)
{
    // Read from the old output's clock before it is replaced, since the new clock counts its own
    // frames. The first call, from the constructor, has no clock yet and takes the anchor.
    const double itemNow = m_output ? std::clamp(rawItemSeconds(), 0.0, durationSeconds()) : m_anchorItem;
    if (m_audio)
        m_audio->stop();
    QString error;
    // An output that is missing or does not start is replaced by the wall clock, so the item still
    // advances.
    if (!output || !output->start(&error)) {
        output = std::make_shared<WallClockAudioOutput>();
        output->start(nullptr);
    }
    if (m_output && m_output != output)
        m_output->stop();
    m_output = output;
    // The clock holds its own reference to the output, so the timeline can keep reading it for as
    // long as it uses this clock.
    m_timeline->setClock([output] { return double(output->playedFrames()) / output->sampleRate(); });
    // The item's sources and taps run at the output's rate: they are made again for it.
    std::unique_ptr<PlayerAudioRenderer> previous = std::move(m_audio);
    m_audio = std::make_unique<PlayerAudioRenderer>(m_output.get());
    if (m_render && m_item)
        makeItemAudio();
    previous.reset();
    // The same position is tied to the new clock's reading, so the change of output does not move
    // the item.
    m_anchorItem = itemNow;
    m_anchorClock = clockSeconds();
    // Published before the renderer starts, so that it begins with the current anchor, rate and
    // mix.
    publish(true);
    m_audio->start();
}

void Player::makeItemAudio()
{
    // The sources and taps run at the output's rate.
    const double rate = m_output->sampleRate();
    m_render->audio = PlayerAudioRenderer::makeItemAudio(m_item->tracks(), durationSeconds(), rate);
    m_render->mix = PlayerAudioRenderer::makeMixRender(m_render->audio, m_item->audioMix(), rate);
    m_render->previousMix.reset();
}

double Player::clockSeconds() const
{
    return m_timeline->clockSeconds();
}

// Zero until the item is ready and again after it has failed, so a clamp to this length then gives
// 0.
double Player::durationSeconds() const
{
    return itemIsReady() ? std::max(0.0, secondsOf(m_item->duration())) : 0.0;
}

bool Player::itemIsReady() const
{
    return m_item && m_item->status() == PlayerItem::StatusReadyToPlay;
}

// Position by the clock alone, not limited to the item: anchored at 10 s when the clock read 100,
// a rate of 2 gives 16 s at clock 103. It can pass the end or go below 0, which tick uses to
// notice both.
double Player::rawItemSeconds() const
{
    if (m_rate == 0.0)
        return m_anchorItem;
    return m_anchorItem + m_rate * (clockSeconds() - m_anchorClock);
}

MediaTime Player::currentTime() const
{
    if (!m_item)
        return MediaTime::zero();
    // While paused the exact anchor time is returned, so a precise seek to 1/7 s reads back as
    // 1/7, which the playing timescale could not express.
    if (m_rate == 0.0 || !itemIsReady())
        return m_anchorTime;
    return MediaTime::makeWithSeconds(std::clamp(rawItemSeconds(), 0.0, durationSeconds()), kTimescale);
}

// Ties an item position to the clock's present reading. The renderers learn of it only through
// publish, so each caller must publish afterwards. Without a numeric exact time, one is made from
// the seconds.
void Player::setAnchor(double itemSeconds, const MediaTime &exact)
{
    m_anchorItem = itemSeconds;
    m_anchorClock = clockSeconds();
    m_anchorTime = exact.isNumeric() ? exact : MediaTime::makeWithSeconds(itemSeconds, kTimescale);
}

// Hands the current anchor to the timeline, the audio renderer and the video renderer. With flush
// the generation goes up, which marks material made for earlier generations as outdated; without
// it, queued material stays valid.
void Player::publish(bool flush)
{
    if (flush)
        ++m_generation;
    PlayerTimeline::Anchor anchor;
    anchor.clock = m_anchorClock;
    anchor.item = m_anchorItem;
    // Until the item is ready the renderers are told to stand still, whatever rate has been asked
    // for.
    anchor.rate = itemIsReady() ? m_rate : 0.0;
    anchor.duration = durationSeconds();
    anchor.generation = m_generation;
    m_timeline->setAnchor(anchor);
    if (m_audio) {
        auto state = std::make_shared<PlayerAudioRenderer::State>();
        state->mix = m_render ? m_render->mix : nullptr;
        // The anchor in output frames: clock 2.5 s at 48000 frames per second is frame 120000.
        state->anchorFrame = m_anchorClock * m_output->sampleRate();
        state->anchorItem = m_anchorItem;
        state->rate = anchor.rate;
        state->generation = m_generation;
        m_audio->publish(std::move(state));
    }
    if (m_item && m_item->m_video)
        m_item->m_video->wake();
}

void Player::setRate(double rate)
{
    // NaN would pass through the clamp and spoil each later position, so it becomes a pause.
    if (!std::isfinite(rate))
        rate = 0.0;
    rate = std::clamp(rate, -kMaximumRate, kMaximumRate);
    if (rate == m_rate)
        return;
    const bool wasPlaying = m_rate != 0.0;
    // The duration reads as 0 while the item is not ready or has failed; the anchor as a second
    // upper bound keeps the position from falling back to 0 then.
    const double now = std::clamp(rawItemSeconds(), 0.0, std::max(durationSeconds(), m_anchorItem));
    // Starting from a pause keeps the exact anchor time; only a position reached by playing has to
    // be computed.
    const MediaTime exact = wasPlaying ? MediaTime::makeWithSeconds(now, kTimescale) : m_anchorTime;
    m_rate = rate;
    setAnchor(now, exact);
    m_ended = false;
    // Queued sound was made for the old rate: the new one is heard at once.
    publish(true);
    emit rateChanged(m_rate);
    // Observers hear of a start or a stop, not of a change between two speeds.
    if (wasPlaying != (m_rate != 0.0) && itemIsReady())
        fireObservers(now, true);
}

void Player::replaceCurrentItemWithPlayerItem(const PlayerItemRef &item)
{
    if (item == m_item)
        return;
    // A seek still open belongs to the old item; its completion will be called with false.
    supersedeSeek();
    if (m_item) {
        // The leaving item keeps its last position. It is read before the renderers stop and
        // before the anchor goes back to 0.
        m_item->m_currentTime = currentTime();
        for (const QMetaObject::Connection &c : m_itemConnections)
            disconnect(c);
        m_itemConnections.clear();
        stopRenders();
        m_item->m_player = nullptr;
    }
    // An item belongs to one player at a time, so its former player gives it up first.
    if (item && item->m_player && item->m_player != this)
        item->m_player->replaceCurrentItemWithPlayerItem(nullptr);
    m_item = item;
    m_ended = false;
    setAnchor(0.0, MediaTime::zero());
    if (m_item) {
        m_item->m_player = this;
        m_item->m_currentTime = MediaTime::zero();
        m_itemConnections.append(connect(m_item.get(), &PlayerItem::statusChanged, this, &Player::itemStatusChanged));
        m_itemConnections.append(
            connect(m_item.get(), &PlayerItem::durationChanged, this, &Player::currentItemDurationChanged));
        m_itemConnections.append(connect(m_item.get(), &PlayerItem::audioMixChanged, this, [this] {
            if (!m_render || !m_item)
                return;
            // The new mix's taps open before the old mix's close, so taps in both stay prepared.
            // The mix replaced is kept until the next tick, so that a swap through no mix
            // ("none, then the new one") in one go keeps them prepared as well.
            if (!m_render->previousMix)
                m_render->previousMix = m_render->mix;
            m_render->mix =
                PlayerAudioRenderer::makeMixRender(m_render->audio, m_item->audioMix(), m_output->sampleRate());
            // The position is unchanged and the sound already queued may play out, so nothing is
            // flushed.
            publish(false);
        }));
        // An item that is not ready yet gets its renderers from itemStatusChanged.
        if (itemIsReady())
            startRenders();
    }
    publish(true);
    emit currentItemChanged();
    emit currentItemStatusChanged(m_item ? int(m_item->status()) : int(PlayerItem::StatusUnknown));
    emit currentItemDurationChanged();
    postItemNotification(PlayerItemTimeJumpedNotification, m_item);
}

void Player::startRenders()
{
    // A second call while renderers exist does nothing, so both the item change and the status
    // change may call this.
    if (!itemIsReady() || m_render)
        return;
    m_render = std::make_unique<ItemRender>();
    makeItemAudio();

    const AssetRef asset = m_item->asset();
    if (!asset->tracksWithMediaType(MediaTypeVideo).empty()) {
        VideoCompositionRef videoComposition = m_item->videoComposition();
        if (!videoComposition)
            videoComposition = MutableVideoComposition::videoCompositionWithPropertiesOfAsset(asset)->copy();
        // The item's own compositor comes first, then the class named by the composition, then the
        // built-in one, which also steps in when no compositor results from the name.
        VideoCompositingRef compositor = m_item->customVideoCompositor();
        if (!compositor && !videoComposition->customVideoCompositorClass().isEmpty())
            compositor = VideoCompositing::compositorWithClassName(videoComposition->customVideoCompositorClass());
        if (!compositor)
            compositor = std::make_shared<BuiltInVideoCompositor>();
        // The callbacks outlive no guarantee about player or item, so they hold weak pointers and
        // test them on the main thread.
        QPointer<Player> self(this);
        QPointer<PlayerItem> weakItem(m_item.get());
        const std::shared_ptr<std::atomic<bool>> posted = m_render->framePosted;
        auto onFrame = [self, posted] {
            // One hand-over at a time: the main thread looks at all new frames at once.
            if (posted->exchange(true))
                return;
            dispatchAsyncMain([self, posted] {
                // Cleared before looking, so a frame that arrives during the look posts another
                // one and is not missed.
                posted->store(false);
                if (self)
                    self->framesArrived();
            });
        };
        auto onFailure = [self, weakItem](const QString &error) {
            dispatchAsyncMain([self, weakItem, error] {
                // The item may have been replaced while the failure was on its way; the new item
                // must not fail for it.
                if (self && weakItem && self->m_item.get() == weakItem.data()) {
                    if (self->m_render)
                        self->m_render->videoFailed = true;
                    self->failItem(error);
                }
            });
        };
        m_item->m_video = std::make_unique<PlayerVideoRenderer>(asset, videoComposition, compositor, m_timeline,
                                                                onFrame, onFailure, m_pixelBufferPools, m_decoders);
        for (const PlayerItemVideoOutputRef &output : m_item->outputs())
            m_item->m_video->setOutputFormat(output.get(), {output->pixelFormat(), output->width(), output->height(),
                                                          output->colorSpace()});
        // The remembered state is reset to all tracks on, so that the call below passes on just
        // what is off. This happens before the restart, so composing begins with the right tracks.
        m_videoEnabled = true;
        m_disabledVideoTracks.clear();
        followVideoTrackEnables();
        m_item->m_video->restart();
    }
}

void Player::stopRenders()
{
    if (m_item && m_item->m_video) {
        m_item->m_video->stop();
        m_item->m_video.reset();
    }
    // Must go before the publish, which then sends a state without a mix.
    m_render.reset();
    // The audio thread lets go of the item's mix at its next slice; its taps are closed on
    // this thread when the state is collected.
    publish(true);
}

void Player::itemStatusChanged(int status)
{
    if (status == PlayerItem::StatusReadyToPlay) {
        // A rate may have been set while the item was loading. Anchoring again at the present
        // clock keeps the wait from counting as play: with rate 1 set at clock 5 and the item
        // ready at clock 8, play would otherwise begin at 3 s.
        setAnchor(m_anchorItem, m_anchorTime);
        startRenders();
        publish(true);
        // The parked seek runs now that the duration for its limits is known and the renderers
        // exist.
        if (m_seek && !m_seek->carriedOut)
            carryOutSeek();
    } else if (status == PlayerItem::StatusFailed) {
        supersedeSeek();
        stopRenders();
    }
    emit currentItemStatusChanged(status);
}

void Player::seekToTime(const MediaTime &time)
{
    seekToTime(time, MediaTime::zero(), MediaTime::zero(), {});
}

// Only the newest seek stays open; an older one is superseded first. A time that is invalid or
// indefinite, a missing item or a failed one refuses the seek, while infinite times are accepted
// and land at the item's start or end.
void Player::seekToTime(const MediaTime &time, const MediaTime &toleranceBefore, const MediaTime &toleranceAfter,
                        std::function<void(bool)> completion)
{
    supersedeSeek();
    if (!m_item || !time.isValid() || time.isIndefinite() || m_item->status() == PlayerItem::StatusFailed) {
        if (completion) {
            // A refused seek also answers later and through the queue, so the completion is not
            // called from inside this method and keeps its place after earlier ones.
            m_superseded.push_back(std::move(completion));
            QPointer<Player> self(this);
            dispatchAsyncMain([self] {
                if (self)
                    self->runSupersededCompletions();
            });
        }
        return;
    }
    m_seek = std::make_unique<Seek>();
    m_seek->target = time;
    m_seek->toleranceBefore = toleranceBefore;
    m_seek->toleranceAfter = toleranceAfter;
    m_seek->completion = std::move(completion);
    if (itemIsReady())
        carryOutSeek(); // otherwise parked until the item is ready
}

void Player::supersedeSeek()
{
    if (!m_seek)
        return;
    // Moved out before the seek is destroyed, as the callback would go with it.
    std::function<void(bool)> completion = std::move(m_seek->completion);
    m_seek.reset();
    if (!completion)
        return;
    // Owed in order, before any later seek's completion (see runSupersededCompletions).
    m_superseded.push_back(std::move(completion));
    QPointer<Player> self(this);
    dispatchAsyncMain([self] {
        if (self)
            self->runSupersededCompletions();
    });
}

// Several calls may be posted for the same queue; the first empties it and the others find nothing
// to do. Each entry is taken off before it is called, so a completion may start a new seek and add
// to the queue.
void Player::runSupersededCompletions()
{
    while (!m_superseded.empty()) {
        std::function<void(bool)> completion = std::move(m_superseded.front());
        m_superseded.pop_front();
        completion(false);
    }
}

void Player::carryOutSeek()
{
    if (!m_seek || !itemIsReady())
        return;
    const MediaTime duration = m_item->duration();
    MediaTime target = m_seek->target;
    // Limits the target to the item: -2 s becomes 0, and 15 s in a 10 s item becomes 10 s.
    if (target.isNegativeInfinity() || target < MediaTime::zero())
        target = MediaTime::zero();
    if (target.isPositiveInfinity() || target > duration)
        target = duration;
    MediaTime landed = target;
    if (!(isZeroOrInvalid(m_seek->toleranceBefore) && isZeroOrInvalid(m_seek->toleranceAfter))
        && m_item->m_video) {
        // Any frame in the window will do: the start of the frame shown at the target is
        // one the video thread composes without a frame of detour.
        const int index = m_item->m_video->indexAt(secondsOf(target));
        if (index >= 0) {
            const MediaTime frameTime = m_item->m_video->frameTimes()[size_t(index)];
            const MediaTime before = m_seek->toleranceBefore.isValid() ? m_seek->toleranceBefore : MediaTime::zero();
            // With a target of 1.02 s and a frame starting at 1.00 s, a tolerance before of 0.1 s
            // lands on 1.00 s, while 0.01 s keeps 1.02 s.
            if (MediaTime::subtract(target, frameTime) <= before)
                landed = frameTime;
        }
    }
    m_seek->carriedOut = true;
    // Anchor and publish come before the video restart, so the renderer restarts from the new
    // position and generation.
    setAnchor(secondsOf(landed), landed);
    m_ended = false;
    publish(true);
    if (m_item->m_video)
        m_item->m_video->restart();
    m_item->sequenceFlushed();
    postItemNotification(PlayerItemTimeJumpedNotification, m_item);
    QPointer<Player> self(this);
    // Without video no frame arrival would complete the seek, and this saves waiting for the next
    // tick. It is posted so that the completion does not run inside the caller's seek.
    dispatchAsyncMain([self] {
        if (self)
            self->finishSeekIfLanded();
    });
}

// Completes a seek once its result can be shown. It is tried after the seek is carried out, when
// frames arrive and at each tick, so returning early only postpones it.
void Player::finishSeekIfLanded()
{
    if (!m_seek || !m_seek->carriedOut || !itemIsReady())
        return;
    PlayerVideoRenderer *video = m_item->m_video.get();
    // Video that is switched off, has failed or has no frames will deliver nothing, so the seek
    // does not wait for it.
    const bool videoPlays = video && m_videoEnabled && !(m_render && m_render->videoFailed)
        && !video->frameTimes().empty();
    if (videoPlays && !video->frameAt(std::clamp(rawItemSeconds(), 0.0, durationSeconds()), nullptr, {}, nullptr))
        return; // the frame to show is not composed yet
    std::function<void(bool)> completion = std::move(m_seek->completion);
    // Cleared before any callback, so that one of them may start another seek. Superseded
    // completions run first, which keeps completions in the order of their seeks.
    m_seek.reset();
    runSupersededCompletions();
    fireObservers(std::clamp(rawItemSeconds(), 0.0, durationSeconds()), true);
    if (completion)
        completion(true);
}

void Player::framesArrived()
{
    if (!m_item)
        return;
    finishSeekIfLanded();
    m_item->framesArrived();
}

Player::TimeObserverToken Player::addPeriodicTimeObserverForInterval(const MediaTime &interval,
                                                                    const DispatchQueueRef &queue,
                                                                    std::function<void(const MediaTime &)> block)
{
    // Returns 0 instead of a token when there is no block or the interval is not a positive
    // number; a zero step would also break the division in fireObservers.
    if (!block || !interval.isNumeric() || !(interval > MediaTime::zero()))
        return 0;
    auto observer = std::make_shared<TimeObserver>();
    observer->interval = interval;
    observer->intervalSeconds = interval.seconds();
    observer->queue = queue;
    observer->block = std::move(block);
    // Counting starts at the present position, so multiples already passed are not delivered.
    observer->lastSeconds = rawItemSeconds();
    const TimeObserverToken token = m_nextToken++;
    m_observers[token] = observer;
    return token;
}

void Player::removeTimeObserver(TimeObserverToken token)
{
    const auto it = m_observers.find(token);
    if (it == m_observers.end())
        return;
    // Erasing alone would not reach deliveries waiting on another queue; they hold the observer
    // and check this flag.
    it->second->removed.store(true);
    m_observers.erase(it);
}

// With once, each observer gets the given time whatever its interval, as after a seek, a start or
// a stop. Otherwise it gets the multiples of its interval crossed since the last look.
void Player::fireObservers(double itemSeconds, bool once)
{
    // A copy: blocks may add or remove observers (themselves included).
    std::vector<std::shared_ptr<TimeObserver>> observers;
    for (const auto &[token, observer] : m_observers)
        observers.push_back(observer);
    auto deliver = [](const std::shared_ptr<TimeObserver> &observer, const MediaTime &t) {
        if (observer->removed.load())
            return;
        if (observer->queue && !observer->queue->isMain()) {
            observer->queue->async([observer, t] {
                if (!observer->removed.load())
                    observer->block(t);
            });
        } else {
            observer->block(t);
        }
    };
    for (const std::shared_ptr<TimeObserver> &observer : observers) {
        const double last = observer->lastSeconds;
        // Stored before delivering, so a block that causes another round does not receive the same
        // multiples again. Multiples beyond the burst limit are dropped, not made up later.
        observer->lastSeconds = itemSeconds;
        if (once) {
            deliver(observer, MediaTime::makeWithSeconds(itemSeconds, kTimescale));
            continue;
        }
        const double step = observer->intervalSeconds;
        // Multiples crossed since the last look: (last, now] forwards, [now, last) backwards.
        long long first = 0, end = 0;
        if (itemSeconds > last) {
            // With a step of 0.5 s, going from 0.9 s to 1.6 s gives multiples 2 and 3, that is 1.0
            // s and 1.5 s. The small addition absorbs rounding: 0.3 / 0.1 comes out just under 3
            // and must count as 3.
            first = (long long)std::floor(last / step + 1e-9) + 1;
            end = (long long)std::floor(itemSeconds / step + 1e-9);
            for (long long k = first, n = 0; k <= end && n < kMaximumObserverBurst; ++k, ++n) {
                // Multiplied in whole units, so no rounding adds up: the third multiple of
                // 1001/30000 is exactly 3003/30000.
                const MediaTime t = MediaTime::make(observer->interval.value * k, observer->interval.timescale);
                deliver(observer, t);
            }
        } else if (itemSeconds < last) {
            // Backwards from 1.6 s to 0.9 s with the same step gives multiples 3 and 2, so 1.5 s
            // comes before 1.0 s.
            first = (long long)std::ceil(last / step - 1e-9) - 1;
            end = (long long)std::ceil(itemSeconds / step - 1e-9);
            for (long long k = first, n = 0; k >= end && n < kMaximumObserverBurst; --k, ++n) {
                const MediaTime t = MediaTime::make(observer->interval.value * k, observer->interval.timescale);
                deliver(observer, t);
            }
        }
    }
}

void Player::failItem(const QString &error)
{
    if (!m_item || m_item->status() == PlayerItem::StatusFailed)
        return;
    // Keeps the item alive and the same one throughout, even if a handler of the signals below
    // replaces the current item.
    const PlayerItemRef item = m_item;
    if (m_rate != 0.0) {
        // Taken while the item is still ready; once it has failed the duration reads as 0 and the
        // position would be lost.
        const double now = std::clamp(rawItemSeconds(), 0.0, durationSeconds());
        m_rate = 0.0;
        setAnchor(now, MediaTime::invalid());
        publish(true);
        emit rateChanged(0.0);
    }
    item->fail(error); // stops the renders through itemStatusChanged
    postItemNotification(PlayerItemFailedToPlayToEndTimeNotification, item);
}

// Compares the item's track switches with what the video renderer was last told and passes on
// differences only. It needs an existing video renderer, which both callers ensure.
void Player::followVideoTrackEnables()
{
    std::set<int32_t> disabled;
    bool anyVideoTrack = false;
    bool anyEnabled = false;
    for (const PlayerItemTrackRef &track : m_item->tracks())
        if (track && track->assetTrack() && track->assetTrack()->mediaType() == MediaTypeVideo) {
            anyVideoTrack = true;
            if (track->isEnabled())
                anyEnabled = true;
            else
                disabled.insert(track->assetTrack()->trackID());
        }
    // Every video track off: nothing is composed at all.
    const bool enabled = anyEnabled || !anyVideoTrack;
    if (enabled != m_videoEnabled) {
        m_videoEnabled = enabled;
        m_item->m_video->setEnabled(enabled);
    }
    // Some off: those are not decoded, and the frames from here on are composed without them.
    if (enabled && disabled != m_disabledVideoTracks) {
        m_disabledVideoTracks = disabled;
        m_item->m_video->setDisabledTracks(disabled);
    }
}

void Player::tick()
{
    // An output that fails during play is replaced by the wall clock at the same position.
    if (m_output && m_output->failed())
        useOutput(std::make_shared<WallClockAudioOutput>());
    if (m_render)
        m_render->previousMix.reset();
    if (m_audio)
        m_audio->collect();
    // The upkeep above is needed without a ready item too; the rest depends on its duration and
    // renderers.
    if (!itemIsReady())
        return;
    // Audio failures are polled here, whereas video failures arrive through the renderer's
    // callback.
    if (m_render && m_render->audio && m_render->audio->failed()) {
        failItem(m_render->audio->error());
        return;
    }
    if (m_item->m_video)
        followVideoTrackEnables();
    if (m_seek)
        finishSeekIfLanded();
    if (m_rate == 0.0)
        return;
    const double duration = durationSeconds();
    const double raw = rawItemSeconds();
    if (m_rate > 0.0 && raw >= duration) {
        // Multiples up to the end are delivered before the stop, then each observer gets the end
        // time once more as the stopped position.
        fireObservers(duration, false);
        m_rate = 0.0;
        // Anchored at the item's own duration value, so currentTime equals it exactly instead of a
        // rounded copy.
        setAnchor(duration, m_item->duration());
        publish(true);
        emit rateChanged(0.0);
        fireObservers(duration, true);
        if (!m_ended) {
            m_ended = true;
            postItemNotification(PlayerItemDidPlayToEndTimeNotification, m_item);
        }
        return;
    }
    if (m_rate < 0.0 && raw <= 0.0) {
        // Backwards to the start: it stops there, which is not an end of play.
        fireObservers(0.0, false);
        m_rate = 0.0;
        setAnchor(0.0, MediaTime::zero());
        publish(true);
        emit rateChanged(0.0);
        fireObservers(0.0, true);
        return;
    }
    fireObservers(raw, false);
}
