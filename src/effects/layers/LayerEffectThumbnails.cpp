// What a layer effect makes of its second video for the user besides its frames: a row of
// thumbnails that the timeline draws in the effect's bar, and a small player panel that plays
// the video on its own with a play/pause shape and a time slider.

#include "effects/layers/LayerEffect.h"

#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "model/capabilities/EffectPlayerPanel.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/Asset.h"
#include "platform/media/AssetImageGenerator.h"
#include "platform/media/AssetTrack.h"
#include "platform/media/Player.h"
#include "platform/media/PlayerItem.h"

namespace layereffectthumbnails {
namespace {

// At most 320 × 240, at most 60 of them.
const Size kThumbnailSize{320, 240};
constexpr int kMostThumbnails = 60;

// The thumbnails of one video as they come from the generator's thread.
struct Gathering
{
    std::mutex lock;
    int expected = 0;
    int completed = 0;
    QList<std::pair<MediaTime, QImage>> thumbnails;
};

void postTimelineRedraw()
{
    dispatchAsyncMain([] {
        NotificationCenter::defaultCenter().postNotificationName(QStringLiteral("timelineViewShouldNeedsDisplay"));
    });
}

} // namespace
} // namespace layereffectthumbnails

using namespace layereffectthumbnails;

int LayerEffect::thumbnailCount(float nominalFrameRate)
{
    // Two a second of frame rate, rounded half away from zero; 30 when the rate is unknown.
    const float fps = nominalFrameRate == 0.0f || !std::isfinite(nominalFrameRate) ? 30.0f : nominalFrameRate;
    const int n = std::min(2 * int(std::round(fps)), kMostThumbnails);
    // A rate under half a frame a second still gets one, so that the panel is built.
    return std::max(1, n);
}

void LayerEffect::previewThumbnails()
{
    const AssetRef asset = m_video.playerAsset();
    const AssetTrackRef track = m_video.videoTrack();
    if (!asset || !track)
        return;
    m_thumbnailGenerator = AssetImageGenerator::assetImageGeneratorWithAsset(asset);
    if (!m_thumbnailGenerator)
        return;
    m_thumbnailGenerator->setAppliesPreferredTrackTransform(true);
    m_thumbnailGenerator->setMaximumSize(kThumbnailSize);

    // The whole video, not only its trimmed range.
    const int n = thumbnailCount(track->nominalFrameRate());
    const double step = track->timeRange().duration.seconds() / n;
    const int32_t scale = track->naturalTimeScale() > 0 ? track->naturalTimeScale() : 600;
    std::vector<MediaTime> times;
    times.reserve(size_t(n));
    for (int i = 0; i < n; ++i)
        times.push_back(MediaTime::makeWithSeconds(i * (std::isfinite(step) ? step : 0.0), scale));

    auto gathering = std::make_shared<Gathering>();
    gathering->expected = n;
    const quint64 generation = m_mediaGeneration;
    const QPointer<LayerEffect> self(this);
    m_thumbnailGenerator->generateCGImagesAsynchronouslyForTimes(
        times, [gathering, generation, self](const MediaTime &, const QImage &image, const MediaTime &actual,
                                             AssetImageGenerator::Result result, const QString &) {
            std::lock_guard guard(gathering->lock);
            if (!image.isNull() && result == AssetImageGenerator::Result::Succeeded)
                gathering->thumbnails.append({actual, image});
            if (++gathering->completed != gathering->expected)
                return;
            // Published once, on the main thread, for the video they were made of.
            dispatchAsyncMain([gathering, generation, self] {
                if (self)
                    self->takeThumbnails(generation, std::move(gathering->thumbnails));
            });
        });
}

void LayerEffect::takeThumbnails(quint64 generation, QList<std::pair<MediaTime, QImage>> thumbnails)
{
    if (generation != m_mediaGeneration || !m_video.playerAsset())
        return;
    std::stable_sort(thumbnails.begin(), thumbnails.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    m_framesArray.clear();
    m_timesArray.clear();
    for (auto &[time, image] : thumbnails) {
        m_timesArray.append(time);
        m_framesArray.append(std::move(image));
    }
    setupCompositionLayer();
}

void LayerEffect::setupCompositionLayer()
{
    const AssetRef asset = m_video.playerAsset();
    if (!asset || m_panelPlayer)
        return;
    m_panelPlayer = std::make_unique<Player>();
    m_panelPlayer->replaceCurrentItemWithPlayerItem(PlayerItem::playerItemWithAsset(asset));
    connect(m_panelPlayer.get(), &Player::rateChanged, this, &LayerEffect::onPlayerRateChanged);
    connect(m_panelPlayer.get(), &Player::currentItemStatusChanged, this, &LayerEffect::onPlayerItemStatusChanged);

    EffectPlayerPanel::Setup setup;
    setup.effect = this;
    setup.player = m_panelPlayer.get();
    setup.title = QFileInfo(asset->URL().path()).fileName();
    setup.duration = std::max(asset->duration().seconds(), 0.0);
    const QPointer<LayerEffect> self(this);
    setup.sliderMoved = [self](double seconds) {
        if (self)
            self->updateVideoTimeFromSlider(seconds);
    };
    m_playerPanel = EffectPlayerPanel::make(setup);

    // The slider follows the player every half second while it plays.
    m_timeObserverToken = m_panelPlayer->addPeriodicTimeObserverForInterval(
        MediaTime::make(1, 2), DispatchQueue::main(), [self](const MediaTime &time) {
            if (self && self->m_continueTimeObserver && self->m_playerPanel)
                self->m_playerPanel->setSliderValue(time.seconds());
        });

    const PlayerItemRef item = m_panelPlayer->currentItem();
    if (item && item->status() == PlayerItem::StatusReadyToPlay)
        onPlayerItemStatusChanged(int(PlayerItem::StatusReadyToPlay));
}

void LayerEffect::onPlayerItemStatusChanged(int status)
{
    if (status != int(PlayerItem::StatusReadyToPlay))
        return;
    m_framesAvailable = true;
    postTimelineRedraw();
}

void LayerEffect::onPlayerRateChanged(double rate)
{
    // A rate that is no number counts as playing.
    const bool playing = rate != 0.0;
    if (m_playerPanel)
        m_playerPanel->showPlaying(playing);
    m_continueTimeObserver = playing;
}

void LayerEffect::removePanelPlayer()
{
    if (m_thumbnailGenerator) {
        m_thumbnailGenerator->cancelAllCGImageGeneration();
        m_thumbnailGenerator.reset();
    }
    if (m_panelPlayer) {
        disconnect(m_panelPlayer.get(), nullptr, this, nullptr);
        if (m_timeObserverToken)
            m_panelPlayer->removeTimeObserver(m_timeObserverToken);
        m_panelPlayer->pause();
    }
    m_timeObserverToken = 0;
    if (m_playerPanel)
        m_playerPanel->orderOut();
    m_playerPanel.reset();
    m_panelPlayer.reset();
}

QWidget *LayerEffect::playerPanel() const
{
    return m_playerPanel ? m_playerPanel->window() : nullptr;
}

double LayerEffect::playerSliderValue() const
{
    return m_playerPanel ? m_playerPanel->sliderValue() : 0.0;
}

void LayerEffect::seekPanelPlayer(double seconds, const std::function<void(Player &player)> &done)
{
    if (!m_panelPlayer)
        return;
    const QPointer<LayerEffect> self(this);
    Player *player = m_panelPlayer.get();
    const int32_t scale = videoTimeScale() > 0 ? videoTimeScale() : 600;
    // Exact: the frame the user picked, not the nearest one that is quick to show.
    player->seekToTime(MediaTime::makeWithSeconds(seconds, scale), MediaTime::zero(), MediaTime::zero(),
                       [self, player, done](bool finished) {
                           if (self && finished && self->m_panelPlayer.get() == player)
                               done(*player);
                       });
}

void LayerEffect::updateVideoTimeFromSlider(double seconds)
{
    m_continueTimeObserver = false;
    // A playing player takes the slider back once the seek is done; a paused one leaves it.
    seekPanelPlayer(seconds, [this](Player &player) {
        if (player.rate() == 1.0)
            m_continueTimeObserver = true;
    });
}

void LayerEffect::seekEffectVideoToTime(double seconds)
{
    seekPanelPlayer(seconds, [this](Player &player) {
        if (m_playerPanel)
            m_playerPanel->setSliderValue(player.currentTime().seconds());
    });
}

// ---- The timeline's row ---------------------------------------------------------------------

double LayerEffect::proposedDuration(const ProposedFrameTimes *proposed) const
{
    const int32_t scale = videoTimeScale() > 0 ? videoTimeScale() : 600;
    const auto secondsAt = [scale](double seconds) { return MediaTime::makeWithSeconds(seconds, scale).seconds(); };
    // The start is being dragged when it is proposed, else the end.
    if (proposed && proposed->start)
        return animationEnd().seconds() - secondsAt(*proposed->start);
    if (proposed && proposed->end)
        return secondsAt(*proposed->end) - animationStart().seconds();
    return (animationEnd() - animationStart()).seconds();
}

std::optional<LayerEffect::FrameSlots> LayerEffect::frameSlotsForBar(const QSizeF &barSize,
                                                                    const ProposedFrameTimes *proposed) const
{
    if (!m_framesAvailable)
        return std::nullopt;
    QList<QSize> sizes;
    for (const QImage &frame : m_framesArray)
        sizes.append(frame.size());
    return frameSlots(sizes, m_timesArray, m_currentTimeRange, proposedDuration(proposed), barSize);
}

std::optional<LayerEffect::FrameSlots> LayerEffect::frameSlots(const QList<QSize> &sizes, const QList<MediaTime> &times,
                                                               const TimeRange &range, double D, const QSizeF &barSize)
{
    const qsizetype count = std::min(sizes.size(), times.size());
    const double rangeStart = range.start.seconds();
    qsizetype i0 = -1;
    for (qsizetype i = 0; i < count; ++i) {
        if (times.at(i).seconds() >= rangeStart) {
            i0 = i;
            break;
        }
    }
    if (i0 < 0 || sizes.at(i0).height() <= 0)
        return std::nullopt;

    // Thumbnails fill the bar's height and keep their aspect ratio.
    const double w = sizes.at(i0).width() * (barSize.height() / sizes.at(i0).height());
    if (!(w > 0) || !(barSize.width() > 0))
        return std::nullopt;
    const qsizetype n = qsizetype(std::ceil(barSize.width() / w));
    const double trimmed = range.duration.seconds();
    qsizetype k = n;
    double span = D;
    if (!(D < trimmed)) {
        // The video ends before the effect: it covers only the first slots.
        k = D > 0 ? qsizetype(std::ceil(trimmed / D * barSize.width() / w)) : 0;
        span = trimmed;
    }
    if (k <= 0 || n <= 0)
        return std::nullopt;

    FrameSlots strip;
    strip.slotWidth = w;
    qsizetype j = i0;
    for (qsizetype s = 0; s < k; ++s) {
        const double target = double(s) * span / double(k);
        for (qsizetype i = j; i < count; ++i) {
            if (times.at(i).seconds() - rangeStart >= target) {
                j = i;
                strip.thumbnails.append(int(i));
                break;
            }
        }
    }
    // After the video's end the bar shows its last frame.
    while (strip.thumbnails.size() < n)
        strip.thumbnails.append(int(std::min(j, count - 1)));
    return strip;
}

bool LayerEffect::drawFramesForPath(QPainter &painter, const QPainterPath &path, double alpha,
                                    const ProposedFrameTimes *proposed) const
{
    const QRectF bounds = path.boundingRect();
    const std::optional<FrameSlots> strip = frameSlotsForBar(bounds.size(), proposed);
    if (!strip)
        return false;
    painter.save();
    painter.setClipPath(path, Qt::IntersectClip);
    painter.setOpacity(alpha);
    for (qsizetype d = 0; d < strip->thumbnails.size(); ++d)
        painter.drawImage(QRectF(bounds.x() + double(d) * strip->slotWidth, bounds.y(), strip->slotWidth, bounds.height()),
                          m_framesArray.at(strip->thumbnails.at(d)));
    painter.restore();
    return true;
}
