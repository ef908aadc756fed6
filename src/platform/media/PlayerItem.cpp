/*
 * Takes an asset from asynchronous key loading to a playable item, and passes frame events on to
 * the attached video outputs. The factory starts the load, and its completion hops to the main
 * thread, where loadingFinished() either fills in tracks and duration or ends in fail(). Both
 * paths set their fields before emitting, so slots read finished values. An output and its item
 * refer to each other, so adding, removing and destruction keep the two sides in step.
 */
#include "platform/media/PlayerItem.h"

#include "platform/media/Player.h"
#include "platform/media/PlayerVideoRenderer.h"

#include "platform/foundation/Dispatch.h"

#include <algorithm>

PlayerItemRef PlayerItem::playerItemWithAsset(const AssetRef &asset, const QStringList &automaticallyLoadedAssetKeys)
{
    if (!asset)
        return {};
    PlayerItemRef item(new PlayerItem());
    item->m_asset = asset;
    // Tracks and duration are requested whatever the caller passes, because loadingFinished()
    // reads both.
    QStringList keys = {AssetKeyTracks, AssetKeyDuration};
    for (const QString &key : automaticallyLoadedAssetKeys)
        if (!keys.contains(key))
            keys.append(key);
    // Does not keep the item alive: if it is destroyed before loading ends, the queued call finds
    // null and does nothing.
    QPointer<PlayerItem> weak(item.get());
    // The handler runs on a loading thread; the item is only touched back on the main one.
    asset->loadValuesAsynchronouslyForKeys(keys, [weak] {
        dispatchAsyncMain([weak] {
            if (weak)
                weak->loadingFinished();
        });
    });
    return item;
}

PlayerItem::~PlayerItem()
{
    if (m_video)
        m_video->stop();
    // An output that now points to another item is left attached there.
    for (const PlayerItemVideoOutputRef &output : m_outputs)
        if (output && output->item() == this)
            output->detach();
    m_video.reset();
}

MediaTime PlayerItem::duration() const
{
    return m_duration;
}

MediaTime PlayerItem::currentTime() const
{
    if (Player *player = m_player.data())
        if (player->currentItem().get() == this)
            return player->currentTime();
    return m_currentTime;
}

void PlayerItem::loadingFinished()
{
    // A failure reported before loading ended stands; the late completion must not turn it into
    // ready.
    if (m_status != StatusUnknown)
        return;
    QString error;
    if (m_asset->statusOfValueForKey(AssetKeyTracks, &error) != Asset::KeyValueStatus::Loaded) {
        fail(error.isEmpty() ? QStringLiteral("The medium's tracks could not be read.") : error);
        return;
    }
    const std::vector<AssetTrackRef> assetTracks = m_asset->tracks();
    MediaTime duration = m_asset->duration();
    // With no tracks, an invalid duration becomes zero and the item still gets ready; with one
    // track, the same duration fails it.
    if (!duration.isNumeric() || duration < MediaTime::zero()) {
        if (!assetTracks.empty()) {
            fail(QStringLiteral("The medium's duration could not be read."));
            return;
        }
        duration = MediaTime::zero(); // an empty composition plays nothing, at once
    }
    if (!assetTracks.empty() && !m_asset->playable()) {
        fail(QStringLiteral("The medium cannot be played."));
        return;
    }
    m_tracks.clear();
    for (const AssetTrackRef &track : assetTracks)
        m_tracks.push_back(std::make_shared<PlayerItemTrack>(track));
    m_duration = duration;
    m_status = StatusReadyToPlay;
    emit durationChanged();
    emit statusChanged(m_status);
}

void PlayerItem::fail(const QString &error)
{
    // The first error is kept and signalled once, though an item that was already ready can still
    // fail.
    if (m_status == StatusFailed)
        return;
    m_error = error.isEmpty() ? QStringLiteral("The medium could not be played.") : error;
    m_status = StatusFailed;
    emit statusChanged(m_status);
}

void PlayerItem::setAudioMix(const AudioMixRef &audioMix)
{
    if (audioMix == m_audioMix)
        return;
    m_audioMix = audioMix;
    emit audioMixChanged();
}

void PlayerItem::setVideoComposition(const VideoCompositionRef &videoComposition)
{
    m_videoComposition = videoComposition;
    // Setting class A twice keeps the instance; A, then no class, then A asks for a compositor
    // again, without the earlier settings.
    const QString className = videoComposition ? videoComposition->customVideoCompositorClass() : QString();
    if (className.isEmpty()) {
        m_customVideoCompositor.reset();
        m_customVideoCompositorClass.clear();
        return;
    }
    // One compositor for the item's life: what callers set on it stays in force.
    if (!m_customVideoCompositor || className != m_customVideoCompositorClass) {
        m_customVideoCompositor = VideoCompositing::compositorWithClassName(className);
        m_customVideoCompositorClass = className;
    }
}

void PlayerItem::addOutput(const PlayerItemVideoOutputRef &output)
{
    if (!output)
        return;
    if (std::find(m_outputs.begin(), m_outputs.end(), output) != m_outputs.end())
        return;
    // The old item lets go first, so its detach() cannot undo the attach() below.
    if (PlayerItem *previous = output->item(); previous && previous != this)
        previous->removeOutput(output);
    m_outputs.push_back(output);
    output->attach(this);
}

void PlayerItem::removeOutput(const PlayerItemVideoOutputRef &output)
{
    const auto it = std::find(m_outputs.begin(), m_outputs.end(), output);
    if (it == m_outputs.end())
        return;
    // The argument may refer to the very element being erased, so this copy keeps the output alive
    // for detach().
    const PlayerItemVideoOutputRef keep = *it;
    m_outputs.erase(it);
    if (keep->item() == this)
        keep->detach();
}

void PlayerItem::framesArrived()
{
    // Outputs may be removed by their delegates while this runs.
    const std::vector<PlayerItemVideoOutputRef> outputs = m_outputs;
    for (const PlayerItemVideoOutputRef &output : outputs)
        output->mediaDataChanged();
}

void PlayerItem::sequenceFlushed()
{
    // Copied for the same reason as in framesArrived(): a callback may change the list.
    const std::vector<PlayerItemVideoOutputRef> outputs = m_outputs;
    for (const PlayerItemVideoOutputRef &output : outputs)
        output->sequenceFlushed();
}
