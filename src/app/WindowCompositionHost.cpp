#include "app/WindowCompositionHost.h"

#include "app/GLVideoController.h"
#include "composition/VideoCompositionController.h"
#include "controls/Alert.h"
#include "playback/PlaybackEngine.h"
#include "store/LibraryBrowserController.h"

#include <QWidget>

WindowCompositionHost::WindowCompositionHost(GLVideoController *controller) : m_controller(controller) {}

bool WindowCompositionHost::globalTimeIsInMinutes() const
{
    return m_controller && m_controller->globalTimeIsInMinutes;
}

bool WindowCompositionHost::wantsCustomRenderSize() const
{
    return m_controller && m_controller->projectSettings().preferencesWantsCustomSettings && m_controller->projectSettings().preferencesWidth
        && m_controller->projectSettings().preferencesHeight && *m_controller->projectSettings().preferencesWidth != 0
        && *m_controller->projectSettings().preferencesHeight != 0;
}

bool WindowCompositionHost::needsToWaitForBlackFrames() const
{
    return m_controller && m_controller->playback().phase.needsToWaitForBlackFrames;
}

bool WindowCompositionHost::videoIsBlackFrames() const
{
    return m_controller && m_controller->playback().videoIsBlackFrames;
}

void WindowCompositionHost::setVideoIsBlackFrames(bool blackFrames)
{
    if (m_controller)
        m_controller->playback().videoIsBlackFrames = blackFrames;
}

bool WindowCompositionHost::windowIsClosing() const
{
    return !m_controller || m_controller->windowIsClosing;
}

UndoManager *WindowCompositionHost::undoManager() const
{
    return m_controller ? m_controller->undoManager() : nullptr;
}

void WindowCompositionHost::rearrangeCompositionWithNewAssetTracks()
{
    if (m_controller)
        m_controller->rearrangeCompositionWithNewAssetTracks();
}

void WindowCompositionHost::reloadClipStrip()
{
    VideoCompositionController *clips = m_controller ? m_controller->videoCompositionController.data() : nullptr;
    if (clips && clips->imageBrowserView)
        clips->imageBrowserView->reloadData();
}

void WindowCompositionHost::notifyUpdateFrameImages()
{
    if (m_controller)
        m_controller->notifyUpdateFrameImages();
}

void WindowCompositionHost::showClipLoadFailure(const QString &reason)
{
    QWidget *window = m_controller && m_controller->videoView ? m_controller->videoView->window() : nullptr;
    Alert::runAlert(window, QObject::tr("The video could not be opened."), reason);
}

QHash<QString, QByteArray> WindowCompositionHost::libraryMediaURLs() const
{
    return m_controller && m_controller->libraryController ? m_controller->libraryController->mediaURLs()
                                                           : QHash<QString, QByteArray>();
}

void WindowCompositionHost::updateLibraryBookmarkData(const QByteArray &data, const QString &path)
{
    if (m_controller && m_controller->libraryController)
        m_controller->libraryController->updatePathsDataWithUpdatedBookmarkData(data, path);
}
