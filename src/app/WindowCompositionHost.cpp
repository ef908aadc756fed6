#include "app/WindowCompositionHost.h"

#include "app/GLVideoController.h"
#include "composition/GLVideoLayerInstruction.h"
#include "composition/ImageBrowserView.h"
#include "composition/VideoCompositionController.h"
#include "timeline/TimelineThumbnails.h"

#include <QScrollArea>
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/MutableComposition.h"
#include "platform/media/MutableVideoComposition.h"
#include "platform/media/VideoCompositionInstruction.h"
#include "playback/PlaybackEngine.h"
#include "timeline/ImageBrowserController.h"
#include "timeline/TimelineView.h"
#include "store/LibraryBrowserController.h"
#include "model/TimeDisplayMode.h"

#include <QWidget>

WindowCompositionHost::WindowCompositionHost(GLVideoController *controller) : m_controller(controller) {}

bool WindowCompositionHost::needsToWaitForBlackFrames() const
{
    return m_controller && m_controller->playback().phase().needsToWaitForBlackFrames;
}

bool WindowCompositionHost::windowIsClosing() const
{
    return !m_controller || m_controller->windowIsClosing();
}

void WindowCompositionHost::rearrangeCompositionWithNewAssetTracks()
{
    if (m_controller)
        m_controller->rearrangeCompositionWithNewAssetTracks();
}

void WindowCompositionHost::reloadClipStrip()
{
    VideoCompositionController *clips = m_controller ? m_controller->outlets().videoCompositionController : nullptr;
    if (clips && clips->imageBrowserView())
        clips->imageBrowserView()->reloadData();
}

void WindowCompositionHost::notifyUpdateFrameImages()
{
    if (m_controller)
        m_controller->notifyUpdateFrameImages();
}

QHash<QString, QByteArray> WindowCompositionHost::libraryMediaURLs() const
{
    return m_controller && m_controller->outlets().libraryController ? m_controller->outlets().libraryController->mediaURLs()
                                                           : QHash<QString, QByteArray>();
}

void WindowCompositionHost::updateLibraryBookmarkData(const QByteArray &data, const QString &path)
{
    if (m_controller && m_controller->outlets().libraryController)
        m_controller->outlets().libraryController->updatePathsDataWithUpdatedBookmarkData(data, path);
}

void WindowCompositionHost::seekFromClipCommand(double seconds, bool exactly)
{
    if (!m_controller)
        return;
    m_controller->playback().setUpdateVideoSliderFromImageView(true);
    if (exactly)
        m_controller->playback().setCurrentTimeWithMaximumPrecision(seconds);
    else
        m_controller->playback().setCurrentTimeWithTolerancePrecision(seconds, false);
}

bool WindowCompositionHost::controllerIsWorking() const
{
    return m_controller && m_controller->controllerIsWorking();
}

int WindowCompositionHost::layerInstructionCount() const
{
    const auto &composition = m_controller ? m_controller->playback().currentVideoComposition() : nullptr;
    if (!composition || composition->instructions().empty())
        return 0;
    return int(composition->instructions().front()->layerInstructions().size());
}

std::shared_ptr<GLVideoLayerInstruction> WindowCompositionHost::transitionLayerInstruction() const
{
    if (layerInstructionCount() != 2)
        return nullptr;
    return std::dynamic_pointer_cast<GLVideoLayerInstruction>(
        m_controller->playback().currentVideoComposition()->instructions().front()->layerInstructions().at(1));
}

TimelineClipState *WindowCompositionHost::timelineClipState() const
{
    return m_controller ? m_controller->outlets().timelineView.data() : nullptr;
}

void WindowCompositionHost::timelineNeedsDisplay()
{
    if (m_controller && m_controller->outlets().timelineView)
        m_controller->outlets().timelineView->update();
}

void WindowCompositionHost::framesStripNeedsDisplay()
{
    const ImageBrowserController *strip = m_controller ? m_controller->outlets().imagesBrowserController.data() : nullptr;
    if (strip && strip->stripView())
        strip->stripView()->viewport()->update();
}

QVariantList WindowCompositionHost::markers() const
{
    const ImageBrowserController *strip = m_controller ? m_controller->outlets().imagesBrowserController.data() : nullptr;
    return strip ? strip->storedMarkers() : QVariantList();
}

void WindowCompositionHost::setMarkers(const QVariantList &markers)
{
    if (ImageBrowserController *strip = m_controller ? m_controller->outlets().imagesBrowserController.data() : nullptr)
        strip->setStoredMarkers(markers);
}

qsizetype WindowCompositionHost::currentSelectedMarker() const
{
    const ImageBrowserController *strip = m_controller ? m_controller->outlets().imagesBrowserController.data() : nullptr;
    return strip ? strip->currentSelectedMarker() : -1;
}

void WindowCompositionHost::postClipboardSynchronisation()
{
    if (m_controller)
        NotificationCenter::defaultCenter().postNotificationName(QStringLiteral("synchronizePasteboardVideo"), m_controller);
}

// ---- The frames strip's overlay and the precision editor ---------------------------------------

QVariantList WindowCompositionHost::groupsArray() const
{
    return m_controller ? m_controller->assembly().timelineThumbnails().table().groupsArray : QVariantList();
}

double WindowCompositionHost::playerItemDuration() const
{
    return m_controller ? m_controller->playback().duration() : 0.0;
}

double WindowCompositionHost::compositionDuration() const
{
    const auto &composition = m_controller ? m_controller->playback().currentComposition() : nullptr;
    const MediaTime d = composition ? composition->duration() : MediaTime::invalid();
    return d.isNumeric() ? d.seconds() : 0.0;
}

double WindowCompositionHost::xInFramesViewForTime(double seconds, QWidget *owner) const
{
    if (!m_controller)
        return 0.0;
    const VideoCompositionController *clips = m_controller->outlets().videoCompositionController;
    return m_controller->assembly().timelineThumbnails().getXInFramesViewForTime(
        seconds, owner, clips ? clips->videoImages() : QList<VideoImageRef>());
}

void WindowCompositionHost::addPlayerTimeMarker()
{
    if (m_controller && m_controller->outlets().imagesBrowserController)
        m_controller->outlets().imagesBrowserController->addPlayerTimeMarkerFrom(nullptr);
}

// ---- Reversal and empty tracks ----------------------------------------------------

void WindowCompositionHost::beginProcessingSheet(const QString &text, const QString &percent, std::function<void()> stop)
{
    if (m_controller)
        m_controller->beginProcessingSheet(text, percent, std::move(stop));
}

void WindowCompositionHost::setProcessingText(const QString &text)
{
    if (m_controller)
        m_controller->setProcessingText(text);
}

void WindowCompositionHost::setProcessingPercent(const QString &percent)
{
    if (m_controller)
        m_controller->setProcessingPercent(percent);
}

void WindowCompositionHost::endProcessingSheet()
{
    if (m_controller)
        m_controller->endProcessingSheet();
}

void WindowCompositionHost::importIntoLibrary(const QList<QUrl> &urls)
{
    if (m_controller && m_controller->outlets().libraryController)
        m_controller->outlets().libraryController->setupMediaURLs(urls);
}

void WindowCompositionHost::setNeedsToWaitForBlackFrames(bool wait)
{
    if (m_controller)
        m_controller->playback().setNeedsToWaitForBlackFrames(wait);
}

void WindowCompositionHost::splitClipForEmptyTrack(qsizetype index, double fraction)
{
    if (m_controller)
        m_controller->splitClipAtFraction(index, fraction);
}

