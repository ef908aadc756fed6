#pragma once

// What a test needs to follow a playback engine's seeks: the seeks it is asked for, as it
// tells its observers, and a player standing at a given time of an item of a given length.

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

#include "platform/media/ManualPlayerClock.h"
#include "platform/media/MutableComposition.h"
#include "platform/media/MutableCompositionTrack.h"
#include "platform/media/Player.h"
#include "platform/media/PlayerItem.h"
#include "platform/media/WallClockAudioOutput.h"
#include "playback/PlaybackEngine.h"
#include "support/TestEnvironment.h"

// The seeks `engine` is asked for while the log lives, as text: "plain 3", "exact 5",
// "tolerance 30 play=0", "previous 12". `note`, when given, is asked at each seek and its
// answer follows the text after a space (the state of the engine at that moment, say).
class SeekLog
{
public:
    explicit SeekLog(PlaybackEngine &engine, std::function<QString()> note = {})
        : m_connection(QObject::connect(&engine, &PlaybackEngine::seekRequested,
                                        [this, note = std::move(note)](const PlaybackEngine::SeekRequest &seek) {
                                            QString text = describe(seek);
                                            if (note)
                                                text += QLatin1Char(' ') + note();
                                            seeks << text;
                                            targets << seek.seconds;
                                        }))
    {
    }
    ~SeekLog() { QObject::disconnect(m_connection); }
    SeekLog(const SeekLog &) = delete;
    SeekLog &operator=(const SeekLog &) = delete;

    QStringList seeks;
    QList<double> targets;

    void clear()
    {
        seeks.clear();
        targets.clear();
    }

    static QString describe(const PlaybackEngine::SeekRequest &seek)
    {
        switch (seek.kind) {
        case PlaybackEngine::SeekRequest::Plain:
            return QStringLiteral("plain %1").arg(seek.seconds);
        case PlaybackEngine::SeekRequest::MaximumPrecision:
            return QStringLiteral("exact %1").arg(seek.seconds);
        case PlaybackEngine::SeekRequest::TolerancePrecision:
            return QStringLiteral("tolerance %1 play=%2").arg(seek.seconds).arg(seek.play);
        case PlaybackEngine::SeekRequest::PreviousTime:
            return QStringLiteral("previous %1").arg(seek.seconds);
        }
        return {};
    }

private:
    QMetaObject::Connection m_connection;
};

// A paused player on an item of `length` seconds with nothing in it, ready and standing at
// `seconds` (null if the item failed). The item is waited for however long it takes to get
// ready: on a busy machine its loading thread may not run for many seconds. Its one track
// is a sound track: an empty video track without a video composition has no size to be
// composed at, so its item fails as soon as its video thread starts, on a slow turn before
// the seek.
inline std::shared_ptr<Player> playerStandingAt(double seconds, double length)
{
    auto composition = MutableComposition::composition();
    composition->addMutableTrackWithMediaType(MediaTypeAudio)
        ->insertEmptyTimeRange(TimeRange::make(MediaTime::zero(), MediaTime::makeWithSeconds(length, 600)));
    auto player = std::make_shared<Player>(std::make_unique<WallClockAudioOutput>(ManualPlayerClock::create(0.0)));
    const PlayerItemRef item = PlayerItem::playerItemWithAsset(composition->copy());
    player->replaceCurrentItemWithPlayerItem(item);
    testenv::waitFor([&] { return item->status() != PlayerItem::StatusUnknown; });
    if (item->status() != PlayerItem::StatusReadyToPlay)
        return nullptr;
    // A paused player stands at a seek's target as soon as it is carried out.
    player->seekToTime(MediaTime::makeWithSeconds(seconds, 600));
    if (player->currentTime().seconds() != seconds)
        return nullptr;
    return player;
}
