// The music effect's music: the audio well it follows, the asset it takes from it, and the
// trim range the panel's fields edit.
#include "effects/audio/MusicFilter.h"

#include "model/MediaTrim.h"
#include "model/capabilities/AudioFileWell.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/Asset.h"
#include "platform/media/AssetTrack.h"
#include "platform/media/FormatDescription.h"
#include "platform/media/MediaFormat.h"

namespace musicfilterwell {

// The same constants serve for adding and for removing the observers, so that a removal matches
// what was registered.
const QString kSetupNewPlayerAsset = QStringLiteral("setupNewPlayerAsset");
const QString kClearAllVideoAssets = QStringLiteral("clearAllVideoAssets");

// The effect goes along as the sender, so a listener can tell which effect's music or range
// changed.
void post(const char *name, const MusicFilter *effect)
{
    NotificationCenter::defaultCenter().postNotificationName(QLatin1String(name), effect);
}

} // namespace musicfilterwell

using namespace musicfilterwell;

void MusicFilter::setImageView(QObject *well)
{
    m_imageView = well;
    setupObserver();
}

// Drops both registrations first, so calling it again never doubles a handler. A null well ends
// there, with the effect hearing no well.
void MusicFilter::setupObserver()
{
    NotificationCenter &center = NotificationCenter::defaultCenter();
    // The removals name no sender, because setImageView has already replaced the old well by the
    // time they run.
    center.removeObserver(this, kClearAllVideoAssets, nullptr);
    center.removeObserver(this, kSetupNewPlayerAsset, nullptr);
    QObject *well = m_imageView.data();
    if (!well)
        return;
    // Only this effect's own well is heard.
    center.addObserver(this, kClearAllVideoAssets, well,
                       [this](const Notification &) { clearAllVideoAssetsFromNotification(); });
    center.addObserver(this, kSetupNewPlayerAsset, well,
                       [this](const Notification &) { setupNewPlayerAssetFromNotification(); });
}

void MusicFilter::setupNewPlayerAssetFromNotification()
{
    // A missing well, or one of another type, gives a null asset here and ends in the return
    // below.
    const auto *well = dynamic_cast<const AudioFileWell *>(m_imageView.data());
    const std::shared_ptr<Asset> asset = well ? well->mediaAsset() : nullptr;
    // An asset without sound is no music: the music loaded before stays.
    if (!asset || asset->tracksWithMediaType(MediaTypeAudio).empty())
        return;
    // Never two tracks: the music loaded before goes first.
    if (m_playerAsset)
        clearAllVideoAssets();
    setupPlayerAssetWithAsset(asset);
}

// Fills every field that depends on the music before it posts, since listeners may read the effect
// back during the post. Track ID -1 marks the music as not yet laid in a composition.
void MusicFilter::setupPlayerAssetWithAsset(const std::shared_ptr<Asset> &asset)
{
    if (!asset)
        return;
    const auto tracks = asset->tracksWithMediaType(MediaTypeAudio);
    // Music without sound is no music: the effect stays as it was.
    if (tracks.empty() || !tracks.front())
        return;
    m_playerAsset = asset;
    m_audioTrack = tracks.front();
    m_trackID = -1;
    m_muted = false;
    const auto formats = m_audioTrack->formatDescriptions();
    // The first format's rate counts when it is above 0, otherwise 44100. needsRendering compares
    // this rate, and the export renders at it.
    m_audioTrackSampleRate =
        !formats.empty() && formats.front() && formats.front()->streamBasicDescription().mSampleRate > 0
            ? formats.front()->streamBasicDescription().mSampleRate
            : 44100.0;
    // A range that came with a preset is kept; otherwise the whole asset plays, so 30 s of music
    // gives 0 to 30 s.
    if (!m_updateTimeRangeFromPreset)
        m_currentTimeRange = TimeRange::make(MediaTime::zero(), asset->duration());
    post("updatePlayerWithComposition", this);
    post(m_updateTimeRangeFromPreset ? "updateFilterTimeLabelWithNewTime" : "updateFilterTimeLabel", this);
}

MediaTime MusicFilter::playerAssetDuration() const
{
    return m_playerAsset ? m_playerAsset->duration() : MediaTime::invalid();
}

QUrl MusicFilter::playerAssetURL() const
{
    return m_playerAsset ? m_playerAsset->URL() : QUrl();
}

void MusicFilter::updatePlayerAssetTimeRange(int which, const MediaTime &time)
{
    if (!m_playerAsset)
        return;
    // No range back means no change: the old trim stays and nothing is posted.
    const std::optional<TimeRange> range = MediaTrim::trimmedRange(m_currentTimeRange, which, time, playerAssetDuration());
    if (!range)
        return;
    m_currentTimeRange = *range;
    post("updatePlayerWithComposition", this);
    post("updateFilterTimeLabelWithNewTime", this);
}

void MusicFilter::updatePlayerAssetTimeRange(const QVariantList &change)
{
    if (change.size() != 2 || !change.at(1).canConvert<MediaTime>())
        return;
    bool ok = false;
    // Only 0 and 1 pass through as they are. A 5, or a value that is no number, becomes 2.
    const qulonglong which = change.at(0).toULongLong(&ok);
    updatePlayerAssetTimeRange(ok && which <= 1 ? int(which) : 2, change.at(1).value<MediaTime>());
}
