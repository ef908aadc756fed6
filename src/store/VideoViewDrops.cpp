/*
 * Decides what a file dropped on the video view becomes and passes it on to the window or the clip
 * list. draggingEntered settles the drag's cursor action, which is kept for the updates that
 * follow. performDragOperation then checks the drop afresh, takes its first local file and sends
 * it to dropIntoEmptyWindow or dropOntoClips, depending on whether there are clips. The library is
 * asked first where a picture may stand for another medium.
 */
#include "store/VideoViewDrops.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMimeData>

#include <algorithm>
#include <optional>

#include "composition/VideoCompositionController.h"
#include "controls/Alert.h"
#include "platform/foundation/BookmarkData.h"
#include "platform/foundation/FileTypes.h"
#include "platform/foundation/RegularFile.h"
#include "store/LibraryBrowserController.h"
#include "store/DocumentWindow.h"
#ifdef OMBREL_HAVE_SCENE
#include "platform/scene/Scene.h"
#endif

namespace videoviewdrops {

bool hasExtension(const QUrl &url, const char *extension)
{
    // The suffix is what follows the last dot, so "look.v2.CUBE" matches "cube".
    return QFileInfo(url.toLocalFile()).suffix().compare(QLatin1String(extension), Qt::CaseInsensitive) == 0;
}

bool isSceneFile(const QUrl &url)
{
#ifdef OMBREL_HAVE_SCENE
    return Scene::isSceneFile(url.toLocalFile());
#else
    (void)url;
    return false;
#endif
}

// Only the first file of a drop counts; web links are no files.
std::optional<QUrl> firstFileURL(const QMimeData *data)
{
    const QList<QUrl> urls = data ? data->urls() : QList<QUrl>();
    const auto file = std::find_if(urls.cbegin(), urls.cend(), [](const QUrl &url) { return url.isLocalFile(); });
    return file == urls.cend() ? std::nullopt : std::optional<QUrl>(*file);
}

} // namespace videoviewdrops

VideoViewDrops::VideoViewDrops(DocumentWindow &window, VideoCompositionController *clips,
                               LibraryBrowserController *library)
    : m_window(window), m_clips(clips), m_library(library)
{
}

bool VideoViewDrops::hasClips() const
{
    // The controller is held weakly; once it is gone the window counts as one without clips.
    return m_clips && !m_clips->videoImages().isEmpty();
}

Qt::DropAction VideoViewDrops::draggingEntered(const QMimeData *data)
{
    m_dragOperation = Qt::IgnoreAction;
    // Only clips that take no mouse input refuse here. Whether the URLs include a local file is
    // left to the drop itself.
    if (m_clips && !m_clips->videoControllerAcceptsMouseEvents() && hasClips())
        return m_dragOperation;
    if (data && data->hasUrls())
        m_dragOperation = Qt::CopyAction;
    return m_dragOperation;
}

bool VideoViewDrops::performDragOperation(const QMimeData *data)
{
    // hasClips comes first because it also proves that m_clips is not null for the two calls after
    // it.
    if (hasClips() && (m_clips->videoCompositionIsWorking() || !m_clips->videoControllerAcceptsMouseEvents()))
        return false;
    if (!data || !data->hasUrls())
        return false;
    const std::optional<QUrl> url = videoviewdrops::firstFileURL(data);
    if (!url)
        return false;
    // A pipe or a device is refused at once, saying what it is: whatever read it would wait.
    const QString path = url->toLocalFile();
    // A path that does not exist and a folder get no alert here; they go on to the tests by kind
    // below.
    if (const QString why = RegularFile::refusalOf(path); !why.isEmpty() && QFileInfo::exists(path) && !QFileInfo(path).isDir()) {
        Alert::runAlert(QApplication::activeWindow(),
                        QCoreApplication::translate("VideoViewDrops", "“%1” cannot be opened.").arg(QFileInfo(path).fileName()),
                        why);
        return false;
    }
    // An empty window reports the drop as taken even when the file turns out to open nothing.
    if (!hasClips()) {
        dropIntoEmptyWindow(*url);
        return true;
    }
    return dropOntoClips(*url);
}

void VideoViewDrops::dropIntoEmptyWindow(const QUrl &url)
{
    using namespace videoviewdrops;
    if (hasExtension(url, "tiff")) {
        // The picture of a library item stands for its source; any other opens nothing.
        if (!m_library)
            return;
        const QString path = url.toLocalFile();
        // Both folders are compared in canonical form, so a symbolic link to the library folder
        // still matches. A folder that does not exist gives an empty path, which is refused first
        // so that two empty paths cannot pass as equal.
        const QString folder = QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath();
        if (folder.isEmpty() || folder != QFileInfo(m_library->getAppSupportMediaLibraryPath()).canonicalFilePath())
            return;
        const QByteArray bookmark = m_library->mediaURLs().value(QFileInfo(path).fileName());
        if (bookmark.isEmpty())
            return;
        bool stale = false;
        const QString source = BookmarkData::resolve(bookmark, &stale);
        if (source.isEmpty() || !FileTypes::isAudiovisualFile(source))
            return;
        // A stale bookmark still resolved, so the source opens either way. If a new one can be
        // made, the library's record and the first clip both get it; if not, the clip keeps the
        // old one.
        QByteArray inUse = bookmark;
        if (stale) {
            const QByteArray renewed = BookmarkData::bookmarkDataWithPath(source);
            if (!renewed.isEmpty()) {
                inUse = renewed;
                m_library->updatePathsDataWithUpdatedBookmarkData(renewed, path);
            }
        }
        m_window.openFirstMediumWithURL(QUrl::fromLocalFile(source), inUse);
        return;
    }
    if (hasExtension(url, "ombrelfx")) {
        m_window.openProjectWithURL(url);
        return;
    }
    // A file that is no movie or sound opens nothing, and says nothing.
    if (FileTypes::isAudiovisualFile(url.toLocalFile()))
        m_window.openFirstMediumWithURL(url, QByteArray());
}

bool VideoViewDrops::dropOntoClips(const QUrl &url)
{
    using namespace videoviewdrops;
    // The library's kind for the URL is asked before the file's own kind, since an item's picture
    // would otherwise pass for an ordinary image.
    bool object3D = false;
    bool addAsClip = false;
    if (m_library) {
        for (const MediaImageRef &item : m_library->mediaObjects()) {
            if (item->imageURL != url)
                continue;
            switch (item->mediaType) {
            case MediaImage::Image:
                m_window.addMenuAnimatedCompositingFilter(url);
                return true;
            case MediaImage::Video:
            case MediaImage::Audio:
                // A sound's picture stands for the sound, as the file itself would.
                addAsClip = true;
                break;
            case MediaImage::LookUpTable:
                m_window.addMenuLUTFilter(url);
                return true;
            case MediaImage::Object3D:
                // The search goes on after this, and the object is added only below, after the
                // look-up table test.
                object3D = true;
                break;
            default:
                break;
            }
            // The break inside the switch leaves only the switch; this one ends the search.
            if (addAsClip)
                break;
        }
    }
    if (!addAsClip) {
        if (hasExtension(url, "cube")) {
            m_window.addMenuLUTFilter(url);
            return true;
        }
        if (object3D || isSceneFile(url)) {
            m_window.addMenuObject3DFilter(url);
            return true;
        }
        if (FileTypes::isImageFile(url.toLocalFile())) {
            m_window.addMenuAnimatedCompositingFilter(url);
            return true;
        }
    }
    // performDragOperation calls this method only after hasClips, so m_clips is not null here.
    return m_clips->addVideo(QVariantList{url, false, false});
}
