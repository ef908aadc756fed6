#include "app/WindowPlaybackRoles.h"

#include "app/GLVideoController.h"
#include "app/WindowAssembly.h"
#include "chain/ChainEditor.h"
#include "controls/RGBParadeView.h"
#include "effects/preview/RGBParade.h"
#include "platform/media/Asset.h"
#include "playback/PlaybackEngine.h"
#include "playback/PlayerSetup.h"

#include <QWidget>

bool WindowPreviewNeighbours::isTrackingFrames() const { return m_window.isRecordingFrameTracking(); }

// Until the tracking lands it refuses every frame (the pull then keeps it).
bool WindowPreviewNeighbours::processTrackingPixelBuffer(const PixelBufferRef &, const MediaTime &) { return false; }

bool WindowPreviewNeighbours::outputChangesAreIgnored() const
{
    return m_window.projectSettings().preferencesTimelineMouseMoved && m_window.ignoreTimelineMouseMoved();
}

void WindowPreviewNeighbours::applyKeyFramesToFilter(Filter *filter, const MediaTime &time, bool isSaving)
{
    m_window.chainEditor().applyKeyFramesToFilter(filter, time, isSaving);
}

void WindowPreviewNeighbours::updateCompositingRectForFilter(Filter *filter)
{
    m_window.chainEditor().updateCompositingRectForFilter(filter);
}

void WindowPreviewNeighbours::updateCompositingFilterRectsForTimeChangingFilters(const QList<Filter *> &filters)
{
    m_window.chainEditor().updateCompositingFilterRectsForTimeChangingFilters(filters);
}

void WindowPreviewNeighbours::updateCompositingFilterRectsForTimeChanging()
{
    m_window.chainEditor().updateCompositingFilterRectsForTimeChanging();
}

bool WindowPreviewNeighbours::rgbParadeIsShown() const
{
    const QWidget *panel = m_window.outlets().rgbParadePanel;
    return panel && panel->isVisible();
}

void WindowPreviewNeighbours::updateRGBParadeWithPixelBuffer(const PixelBufferRef &buffer)
{
    PlaybackEngine &playback = m_assembly.playback();
    auto *parade = dynamic_cast<RGBParade *>(playback.rgbParadeFilter().get());
    if (!parade)
        return;
    parade->setCIContext(playback.coreImageContext());
    parade->setCVPixelBuffer(buffer);
    const Image scope = parade->outputImage();
    parade->setCVPixelBuffer(nullptr);
    if (auto *view = qobject_cast<RGBParadeView *>(m_window.outlets().rgbParadeView)) {
        view->setLumaImage(scope);
        view->update();
    }
}

std::shared_ptr<Asset> WindowMediumOpening::assetWithURL(const QUrl &url) const { return Asset::assetWithURL(url); }

QString WindowMediumOpening::setupFailureReason() const { return m_window.setupFailureReason(); }

void WindowMediumOpening::setSetupFailureReason(const QString &reason) { m_window.setSetupFailureReason(reason); }

bool WindowMediumOpening::windowIsClosing() const { return m_window.windowIsClosing(); }

bool WindowMediumOpening::setUpPlaybackOfAsset(const std::shared_ptr<Asset> &asset, const QStringList &keys)
{
    return m_setup.setUpPlaybackOfAsset(asset, keys);
}

void WindowMediumOpening::completePlaybackSetupOfAsset(const std::shared_ptr<Asset> &asset)
{
    m_setup.completePlaybackSetupOfAsset(asset);
}

bool WindowPlayerReload::playerItemIsReadyToPlay() const { return m_playback.playerItemIsReadyToPlay(); }

void WindowPlayerReload::setupVideoSliderWithTotalTime(const MediaTime &total, const MediaTime &current)
{
    m_window.setupVideoSliderWithTotalTime(total, current);
}

void WindowPlayerReload::setupLabelsWithStartTime(double startTime, bool update)
{
    m_window.setupLabelsWithStartTime(startTime, update);
}

void WindowPlayerReload::updateLabelsTimeWithCurrentTime(const MediaTime &time)
{
    m_window.updateLabelsTimeWithCurrentTime(time);
}

std::optional<std::pair<double, double>> WindowPlayerReload::clipTimeRangeForMixReference(const QVariant &) const
{
    return std::nullopt;
}
