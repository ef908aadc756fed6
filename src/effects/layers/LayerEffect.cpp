// The layer effects' core: its menus, the export's snapshot, the media well it listens to,
// the taking of a video and its trimmed range. The output, the drawing, the sound and the
// thumbnails are in the LayerEffect*.cpp files beside this one.

#include "effects/layers/LayerEffect.h"

#include <QFileInfo>

#include <cmath>

#include "model/MediaTrim.h"
#include "model/capabilities/EffectPlayerPanel.h"
#include "model/capabilities/FilterTextFieldControl.h"
#include "model/capabilities/LayerMediaWell.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/Asset.h"
#include "platform/media/AssetReader.h"
#include "platform/media/AssetTrack.h"
#include "platform/media/Player.h"

namespace layereffect {

const QString kUpdatePlayerWithComposition = QStringLiteral("updatePlayerWithComposition");
const QString kUpdateFilterTimeLabel = QStringLiteral("updateFilterTimeLabel");
const QString kUpdateFilterTimeLabelWithNewTime = QStringLiteral("updateFilterTimeLabelWithNewTime");
// This name and the next are listened for, in setupObserver; the three above are posted by the
// effect.
const QString kSetupNewPlayerAsset = QStringLiteral("setupNewPlayerAsset");
const QString kClearAllVideoAssets = QStringLiteral("clearAllVideoAssets");

} // namespace layereffect

using namespace layereffect;

LayerEffect::LayerEffect(const Variant &variant) : m_variant(variant) {}

LayerEffect::~LayerEffect()
{
    // The media go with the effect; nothing is posted, as no panel outlives its effect.
    removePanelPlayer();
    m_video.clear();
    removeTrackFromComposition();
    // The observers' lambdas hold this object's bare pointer, so a registration left behind would
    // call into a destroyed effect.
    NotificationCenter::defaultCenter().removeObserver(this);
}

float LayerEffect::input(const char *key) const
{
    return float(numberOrDefault(QLatin1String(key)));
}

// The effect is the notification's sender, so a listener can tell one effect's messages from
// another's.
void LayerEffect::postNotification(const QString &name) const
{
    NotificationCenter::defaultCenter().postNotificationName(name, this);
}

// ---- Menus -------------------------------------------------------------------------------------

const QStringList &LayerEffect::startMenuTitles()
{
    static const QStringList titles{
        QStringLiteral("No animation"),       QStringLiteral("Fade In"),
        QStringLiteral("Zoom In"),            QStringLiteral("Rect Down"),
        QStringLiteral("Rect Up"),            QStringLiteral("Triangle Right Up"),
        QStringLiteral("Triangle Right Down"), QStringLiteral("Triangle Left Up"),
        QStringLiteral("Triangle Left Down"),
    };
    return titles;
}

const QStringList &LayerEffect::endMenuTitles()
{
    // Copied from the start titles with only entries 1 and 2 replaced, so an index stands for the
    // same shape in both menus. Reordering the start titles requires adjusting these two indexes.
    static const QStringList titles = [] {
        QStringList list = startMenuTitles();
        list[1] = QStringLiteral("Fade Out");
        list[2] = QStringLiteral("Zoom Out");
        return list;
    }();
    return titles;
}

void LayerEffect::createStartMenu()
{
    if (m_startMenu.isEmpty())
        m_startMenu = startMenuTitles();
}

void LayerEffect::createLiveMenu()
{
    m_live.createLiveMenu();
}

void LayerEffect::createEndMenu()
{
    if (m_endMenu.isEmpty())
        m_endMenu = endMenuTitles();
}

void LayerEffect::updateStartPointForLiveAnimationWithTime(const MediaTime &time)
{
    m_live.updateStartPointForLiveAnimationWithTime(time, LiveAnimation::inputsOf(*this));
}

QList<bool> LayerEffect::menuWillOpen(const QStringList &menu) const
{
    // The menu is recognised by its contents, not by identity. The empty test comes first because
    // the live menu may not have been built yet, and an empty list would then match it.
    if (menu.isEmpty() || menu != m_live.liveMenu())
        return {};
    return LiveAnimation::itemsEnabledWhenMenuOpens(int(menu.size()), bool(m_live.currentPath()));
}

// ---- The export's snapshot ----------------------------------------------------------------

void LayerEffect::copyFilterParameters()
{
    Parameters parameters;
    parameters.imageRect = imageRect();
    parameters.currentTime = currentTime();
    parameters.previewScaling = m_previewScaling;
    // The preview's reader lives on in the snapshot, still reading; the export opens its own.
    parameters.reader = m_video.park();
    // The snapshot holds the parked reader as well, so a second copy without a restore in between
    // replaces the first snapshot, reader included.
    m_filterParameters = std::move(parameters);
    // Forgets the path sample the preview had reached, so the export does not start its search
    // from there. Restoring does the same in the other direction.
    m_live.setLastPathIndex(LiveAnimation::notFound);
}

void LayerEffect::restoreFilterParameters()
{
    // A restore without a preceding copy does nothing, and so does a second restore in a row.
    if (!m_filterParameters)
        return;
    // The snapshot is moved out and cleared before the setters run, so it no longer exists while
    // the old state is being put back.
    Parameters parameters = std::move(*m_filterParameters);
    m_filterParameters.reset();
    setImageRect(parameters.imageRect);
    setCurrentTime(parameters.currentTime);
    m_previewScaling = parameters.previewScaling;
    m_video.restore(std::move(parameters.reader));
    m_live.setLastPathIndex(LiveAnimation::notFound);
}

// ---- The media well -------------------------------------------------------------------------

void LayerEffect::setImageView(QObject *well)
{
    // The new well is stored before the observers are set up, because setupObserver reads it from
    // the member. Passing null simply stops the listening.
    m_imageView = well;
    setupObserver();
}

void LayerEffect::setupObserver()
{
    NotificationCenter &center = NotificationCenter::defaultCenter();
    // Removed by name without giving a sender, as the previous well is no longer known here.
    // Without this step, setting the same well twice would handle each of its messages twice.
    center.removeObserver(this, kClearAllVideoAssets, nullptr);
    center.removeObserver(this, kSetupNewPlayerAsset, nullptr);
    QObject *well = m_imageView.data();
    if (!well)
        return;
    // Only this effect's own well is heard.
    center.addObserver(this, kClearAllVideoAssets, well, [this](const Notification &) { clearAllVideoAssets(); });
    center.addObserver(this, kSetupNewPlayerAsset, well, [this](const Notification &) {
        // Clearing only when there is a video avoids posting a label reset for a well that is
        // being filled for the first time.
        if (m_video.playerAsset())
            clearAllVideoAssets();
        // The asset is asked for when the message arrives, not when the observer is added. A well
        // without the LayerMediaWell interface leads to a null asset.
        const auto *media = dynamic_cast<const LayerMediaWell *>(m_imageView.data());
        setupPlayerAssetWithAsset(media ? media->mediaAsset() : nullptr);
    });
}

// ---- The carried video ----------------------------------------------------------------------

void LayerEffect::setupPlayerAssetWithAsset(const std::shared_ptr<Asset> &asset)
{
    // Raised even if the asset is refused just below, and again in clearAllVideoAssets, so a
    // generation noted earlier no longer matches after either.
    ++m_mediaGeneration;
    // A refused asset leaves the range and the time scale alone and posts nothing.
    if (!m_video.setPlayerAsset(asset))
        return;
    m_trackID = -1;
    if (m_variant.videoTimeScaleFromTrack && m_video.videoTrack()->naturalTimeScale() > 0)
        setVideoTimeScale(m_video.videoTrack()->naturalTimeScale());
    // A range that came from a preset is kept; otherwise the whole video is taken. This happens
    // before the notifications, so that listeners asking for the range get the new one.
    if (!m_updateTimeRangeFromPreset)
        m_currentTimeRange = TimeRange::make(MediaTime::zero(), asset->duration());
    postNotification(kUpdatePlayerWithComposition);
    postNotification(m_updateTimeRangeFromPreset ? kUpdateFilterTimeLabelWithNewTime : kUpdateFilterTimeLabel);
    previewThumbnails();
}

void LayerEffect::createNewAssetReaderForTime(const MediaTime &time)
{
    m_video.createNewAssetReaderForTime(time, m_currentTimeRange);
}

QImage LayerEffect::CGImageForVideoAsset() const
{
    // The video's time counts from the layer's start: at 12 s with a start at 10 s, the image is
    // the one 2 s into the video.
    return m_video.CGImageForVideoAsset(currentTime() - animationStart());
}

MediaTime LayerEffect::playerAssetDuration() const
{
    // Without a video the duration is invalid, not zero; updatePlayerAssetWithTimeRange tells the
    // two apart with isNumeric.
    return m_video.playerAsset() ? m_video.playerAsset()->duration() : MediaTime::invalid();
}

QUrl LayerEffect::playerAssetURL() const
{
    return m_video.playerAsset() ? m_video.playerAsset()->URL() : QUrl();
}

// The trimmed range is not reset here; the next accepted asset sets it, unless a preset supplies
// it. The notification goes last, when the video, its thumbnails and the panel's player are
// already gone.
void LayerEffect::clearAllVideoAssets()
{
    ++m_mediaGeneration;
    m_video.clear();
    removeTrackFromComposition();
    m_framesArray.clear();
    m_timesArray.clear();
    m_framesAvailable = false;
    removePanelPlayer();
    postNotification(QStringLiteral("resetFilterTimeLabel"));
}

// ---- The trimmed range -----------------------------------------------------------------------

void LayerEffect::updatePlayerAssetWithTimeRange(const TimeRange &range)
{
    // A range is taken within the video; what is left of it must play something.
    TimeRange taken = range;
    const MediaTime duration = playerAssetDuration();
    // For a 10 s video, a range starting at 8 s and lasting 5 s is cut to the 2 s from 8 to 10.
    // With no video there is nothing to cut against and the range is taken as given.
    if (duration.isNumeric())
        taken = range.intersection(TimeRange::make(MediaTime::zero(), duration));
    // A range lying wholly outside the video has no length left and is dropped here, keeping the
    // current one.
    if (!taken.start.isNumeric() || !taken.duration.isNumeric() || !(taken.duration > MediaTime::zero()))
        return;
    // An unchanged range posts nothing, which spares the listeners a needless player update.
    if (taken.start == m_currentTimeRange.start && taken.duration == m_currentTimeRange.duration)
        return;
    m_currentTimeRange = taken;
    postNotification(kUpdatePlayerWithComposition);
    postNotification(kUpdateFilterTimeLabelWithNewTime);
}

std::optional<TimeRange> LayerEffect::trimmedRange(const TimeRange &current, int which, const MediaTime &time,
                                                   const MediaTime &videoDuration)
{
    return MediaTrim::trimmedRange(current, which, time, videoDuration);
}

void LayerEffect::updatePlayerAssetTimeRange(int which, const MediaTime &time)
{
    // No result means the change is not acceptable; the range then stays and no one is notified.
    const std::optional<TimeRange> range = trimmedRange(m_currentTimeRange, which, time, playerAssetDuration());
    if (!range)
        return;
    m_currentTimeRange = *range;
    postNotification(kUpdatePlayerWithComposition);
    postNotification(kUpdateFilterTimeLabelWithNewTime);
}

void LayerEffect::updatePlayerAssetTimeRange(const QVariantList &change)
{
    // The list must be exactly two values, which end is meant and the time; anything else is
    // ignored.
    if (change.size() != 2 || !change.at(1).canConvert<MediaTime>())
        return;
    bool ok = false;
    const qulonglong which = change.at(0).toULongLong(&ok);
    // Only 0 and 1 pass through as they are. Any other number, say 7, and a value that is not a
    // number become 2, leaving the decision to trimmedRange. Reading the value as unsigned turns
    // negative numbers into large ones, so they end up as 2 too.
    updatePlayerAssetTimeRange(ok && which <= 1 ? int(which) : 2, change.at(1).value<MediaTime>());
}

// A field that no longer exists or lacks the FilterTextFieldControl interface is skipped, and the
// other one is still updated.
void LayerEffect::showTrimTimes(double start, double end)
{
    // The panel's fields, each through its own formatter.
    for (const auto &[field, seconds] : {std::pair{m_trimTextFieldStart.data(), start}, {m_trimTextFieldEnd.data(), end}})
        if (auto *control = dynamic_cast<FilterTextFieldControl *>(field))
            control->setStringValue(control->stringForObjectValue(seconds));
}
