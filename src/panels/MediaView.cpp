/*
 * Lets a panel's well take one picture or video and tells the effect about it by notification.
 * Drops, the import menu and library items go through importMediaURL, while stored bookmarks enter
 * by the setup methods. A successful load ends on the main thread in takePicture or takeVideo,
 * which set the medium's fields, post the notifications and then show the image. Videos load
 * asynchronously through startVideoLoad. Where a bookmark is involved, its callback waits on a
 * semaphore so that file access stays open until the main thread has finished with the file.
 */
#include "panels/MediaView.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <optional>

#include "platform/foundation/AppSandboxFileAccess.h"
#include "controls/ContextMenuModel.h"
#include "platform/foundation/BookmarkData.h"
#include "platform/foundation/FileTypes.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/Asset.h"
#include "platform/media/AssetImageGenerator.h"
#include "platform/media/MediaFormat.h"
#include "panels/MediaWellSupport.h"
#include "store/LibraryBrowserController.h"

namespace mediaview {
namespace {

// The same list is used to load the asset and to check it afterwards, so a key added here is also
// required to have loaded.
const QStringList kAssetKeys{AssetKeyPlayable, AssetKeyHasProtectedContent, AssetKeyTracks, AssetKeyDuration};

void post(const char *name, const QObject *well)
{
    // The well is the notification's object; receivers use it to tell which well is meant and to
    // read its medium.
    NotificationCenter::defaultCenter().postNotificationName(QLatin1String(name), well);
}

QStringList imagePatterns()
{
    // Turns each format Qt can read into a file pattern, such as "png" into "*.png".
    QStringList patterns;
    for (const QByteArray &format : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(format);
    return patterns;
}

QStringList audiovisualPatterns()
{
    QStringList patterns;
    for (const QString &type : Asset::audiovisualTypes())
        patterns << QStringLiteral("*.") + type;
    return patterns;
}

} // namespace
} // namespace mediaview

using namespace mediaview;

MediaView::MediaView(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setAcceptDrops(true);
}

MediaView::~MediaView() = default;

void MediaView::setAcceptsDraggedMedia(bool accepts)
{
    // An unchanged value returns early, so the signal is emitted just for real changes.
    if (m_acceptsDraggedMedia == accepts)
        return;
    m_acceptsDraggedMedia = accepts;
    emit acceptsDraggedMediaChanged();
}

void MediaView::setColorType(quint64 type)
{
    m_colorType = type;
    update();
}

QColor MediaView::borderColorForType(quint64 type)
{
    return type == 1 ? QColor::fromRgbF(0.94f, 0.12f, 0.22f) : QColor::fromRgbF(0.02f, 0.55f, 0.81f);
}

void MediaView::showImage(const QImage &image)
{
    m_image = image;
    update();
    emit imageChanged();
}

// ---- Taking a medium ------------------------------------------------------------------------

bool MediaView::importMediaURL(const QUrl &url)
{
    // A URL that isn't a local file is refused before any kind check.
    if (!url.isLocalFile())
        return false;
    const QString path = url.toLocalFile();
    // A media library item: its source is loaded, not the library's copy.
    const QByteArray libraryBookmark = libraryBookmarkForPath(path);
    // Just a null bookmark means that the path isn't a library item. This check comes first
    // because a library file may also be a picture or video, and would otherwise be loaded as
    // itself.
    if (!libraryBookmark.isNull()) {
        // The load runs later, so the well may be gone by then; the guarded pointer turns that
        // case into a no-op.
        const QPointer<MediaView> self(this);
        RunLoop::performAfterDelay(
            this, QStringLiteral("setupLibraryAssetWithInfo:"),
            [self, path, libraryBookmark] {
                if (self)
                    self->setupLibraryAssetWithInfo(path, libraryBookmark);
            },
            0.0);
        return true;
    }
    if (FileTypes::isImageFile(path)) {
        const QImage picture = setGenericImageWithURL(url);
        // An unreadable picture leaves the well unchanged, yet the call still returns true.
        if (!picture.isNull())
            takePicture(url, picture, QByteArray());
        return true;
    }
    if (FileTypes::isAudiovisualFile(path))
        return setupPlayerAssetWithURL(url);
    return true;
}

void MediaView::takePicture(const QUrl &url, const QImage &picture, const QByteArray &bookmarkData)
{
    // The old kind is read before it is overwritten, because the second notification depends on
    // it.
    const qint64 old = m_mediaType;
    m_mediaURL = url;
    m_mediaBookmarkData = bookmarkData;
    // The fields are complete before anything is posted, so a receiver that reads the well finds
    // the new picture and no asset. When a picture replaces a video, "setupNewPlayerAsset"
    // therefore arrives with a null mediaAsset.
    m_mediaAsset.reset();
    m_mediaType = 0;
    post("clearAllVideoAssets", this);
    // The effect drops the video it played from the well.
    if (old == 1)
        post("setupNewPlayerAsset", this);
    showImage(picture);
}

void MediaView::takeVideo(const std::shared_ptr<Asset> &asset, const QImage &poster, const QByteArray &bookmarkData)
{
    // As with pictures, all fields are set before the notification, since receivers find the new
    // asset through the well.
    m_mediaURL = asset->URL();
    m_mediaBookmarkData = bookmarkData;
    m_mediaAsset = asset;
    m_mediaType = 1;
    post("setupNewPlayerAsset", this);
    showImage(poster);
}

void MediaView::setupImageAssetWithURL(const QUrl &url, const QByteArray &bookmarkData,
                                       const DispatchSemaphoreRef &semaphore)
{
    const QImage picture = setGenericImageWithURL(url);
    if (!picture.isNull())
        takePicture(url, picture, bookmarkData);
    // The signal comes on failure too; otherwise the bookmark callback waiting in
    // setupLibraryAssetWithInfo would hang.
    if (semaphore)
        semaphore->signal();
}

bool MediaView::setupPlayerAssetWithURL(const QUrl &url, const QByteArray &bookmarkData,
                                        const DispatchSemaphoreRef &semaphore)
{
    return startVideoLoad(QPointer<MediaView>(this), url, bookmarkData, semaphore);
}

bool MediaView::startVideoLoad(const QPointer<MediaView> &well, const QUrl &url, const QByteArray &bookmarkData,
                               const DispatchSemaphoreRef &semaphore)
{
    // Nothing here touches the well: a bookmark's queue starts loads too.
    const std::shared_ptr<Asset> asset = Asset::assetWithURL(url);
    // With false, no completion is scheduled and the semaphore is never signalled, so callers wait
    // on it just after a true result.
    if (!asset)
        return false;
    // The lambda's shared pointer keeps the asset alive during the load. The result then moves to
    // the main thread, where widgets must be used.
    asset->loadValuesAsynchronouslyForKeys(kAssetKeys, [well, asset, bookmarkData, semaphore] {
        dispatchAsyncMain([well, asset, bookmarkData, semaphore] {
            // A deleted well, a failed check or a null poster skips the take and leaves the well
            // as it was; the signal below is still sent.
            if (well && setUpPlaybackOfAsset(*asset, kAssetKeys)) {
                const QImage poster = posterOfAsset(asset);
                if (!poster.isNull())
                    well->takeVideo(asset, poster, bookmarkData);
            }
            // Once, whatever became of the video.
            if (semaphore)
                semaphore->signal();
        });
    });
    return true;
}

bool MediaView::setUpPlaybackOfAsset(const Asset &asset, const QStringList &keys)
{
    // One key that failed or hasn't loaded rejects the asset, and the values are read just after
    // this check. The asset must then be playable, unprotected and have a video track.
    for (const QString &key : keys)
        if (asset.statusOfValueForKey(key) != Asset::KeyValueStatus::Loaded)
            return false;
    return asset.playable() && !asset.hasProtectedContent() && !asset.tracksWithMediaType(MediaTypeVideo).empty();
}

QImage MediaView::posterOfAsset(const std::shared_ptr<Asset> &asset)
{
    const AssetImageGeneratorRef generator = AssetImageGenerator::assetImageGeneratorWithAsset(asset);
    if (!generator)
        return QImage();
    // Applies the track's rotation, so that a video filmed sideways gets an upright poster.
    generator->setAppliesPreferredTrackTransform(true);
    generator->setMaximumSize(Size{1280, 720});
    // A 4-second clip gives the picture at 4 s, a 60-second one the picture at 10 s. The actual
    // time and the error text are discarded; callers test for a null image.
    const MediaTime at = MediaTime::minimum(asset->duration(), MediaTime::make(10, 1));
    MediaTime actual;
    QString error;
    return generator->copyCGImageAtTime(at, &actual, &error);
}

bool MediaView::setupPlayerAssetWithBookmarkData(const QByteArray &bookmarkData)
{
    if (bookmarkData.isEmpty())
        return false;
    const QPointer<MediaView> self(this);
    // The callback must not run on the main thread: it blocks in wait(), and the signal is sent
    // from the main thread, so the two would wait for each other forever.
    AppSandboxFileAccess::fileAccess()->accessBookmarkData(bookmarkData, [self, bookmarkData](const QUrl &url, bool) {
        if (url.isEmpty())
            return;
        // A stale bookmark is used as it is; the access stays open until the well has the video.
        const DispatchSemaphoreRef semaphore = DispatchSemaphore::create(0);
        // Waiting is skipped when the load didn't start, because no signal would come. Returning
        // from this callback is what ends the file access.
        if (startVideoLoad(self, url, bookmarkData, semaphore))
            semaphore->wait();
    });
    // True says that there was bookmark data, not that the video could be loaded.
    return true;
}

QByteArray MediaView::libraryBookmarkForPath(const QString &path) const
{
    return MediaWellSupport::libraryBookmarkForPath(m_libraryBrowserController, path);
}

void MediaView::setupLibraryAssetWithInfo(const QString &libraryPath, const QByteArray &bookmarkData)
{
    const DispatchSemaphoreRef semaphore = DispatchSemaphore::create(0);
    const QPointer<MediaView> self(this);
    // Guarded like the well, since the library controller may be destroyed before the callback
    // gets to use it.
    const QPointer<LibraryBrowserController> library = m_libraryBrowserController;
    AppSandboxFileAccess::fileAccess()->accessBookmarkData(
        bookmarkData, [self, library, libraryPath, bookmarkData, semaphore](const QUrl &url, bool stale) {
            if (url.isEmpty())
                return;
            // The bookmark stored with the medium: the renewed one if the old was stale and
            // renewal worked, otherwise the one passed in.
            QByteArray used = bookmarkData;
            if (stale) {
                const QByteArray fresh = BookmarkData::bookmarkDataWithURL(url);
                if (!fresh.isEmpty()) {
                    used = fresh;
                    // The library's index is updated on the main thread, and this callback doesn't
                    // wait for it.
                    dispatchAsyncMain([library, used, libraryPath] {
                        if (library)
                            library->updatePathsDataWithUpdatedBookmarkData(used, libraryPath);
                    });
                }
            }
            // The waits keep the source's access open until the well has read it.
            const QString path = url.toLocalFile();
            if (FileTypes::isImageFile(path)) {
                // The picture is read on the main thread. Both branches lead to one signal:
                // setupImageAssetWithURL sends it if the well exists, the else branch if it's
                // gone. Losing either would leave the wait below stuck.
                DispatchQueue::main()->async([self, url, used, semaphore] {
                    if (self)
                        self->setupImageAssetWithURL(url, used, semaphore);
                    else
                        semaphore->signal();
                });
                semaphore->wait();
            } else if (FileTypes::isAudiovisualFile(path)) {
                // startVideoLoad takes the guarded pointer without using the well on this queue. A
                // file that is neither picture nor video ends the callback without a wait.
                if (startVideoLoad(self, url, used, semaphore))
                    semaphore->wait();
            }
        });
}

QImage MediaView::setGenericImageWithURL(const QUrl &url)
{
    return MediaWellSupport::genericImageWithURL(url);
}

// ---- Drag destination ----------------------------------------------------------------------

void MediaView::dragEnterEvent(QDragEnterEvent *event)
{
    // The decision is made once on entry and kept, so the moves that follow don't examine the
    // dragged data again. The direct call to dragMoveEvent then answers the enter event by the
    // same rule.
    m_dragOperation =
        MediaWellSupport::copiesDrag(event->mimeData(), m_acceptsDraggedMedia) ? DragOperationCopy : DragOperationNone;
    dragMoveEvent(event);
}

void MediaView::dragMoveEvent(QDragMoveEvent *event)
{
    MediaWellSupport::answerDrag(event, m_dragOperation == DragOperationCopy);
}

void MediaView::dragLeaveEvent(QDragLeaveEvent *event)
{
    event->accept();
}

void MediaView::dropEvent(QDropEvent *event)
{
    // A well that doesn't accept media yields no URL, so nothing is imported and the drop is
    // finished as refused. Of several dropped files, the first is used.
    const std::optional<QUrl> first =
        m_acceptsDraggedMedia ? MediaWellSupport::firstFileURL(event->mimeData()) : std::nullopt;
    MediaWellSupport::finishDrop(event, first && importMediaURL(*first));
}

// ---- Menu and mouse ---------------------------------------------------------------------------

QMenu *MediaView::makeItemMenu()
{
    auto *menu = new QMenu(tr("Item Menu"), this);
    menu->setObjectName(QStringLiteral("itemMenu"));
    const QPointer<MediaView> self(this);
    connect(menu->addAction(tr("Import media file...")), &QAction::triggered, this, [self] {
        if (self)
            self->importMediaFileFromMenu();
    });
    // The two video items depend on the kind at the time the menu is built, so the menu is made
    // anew for each right click.
    if (m_mediaType == 1) {
        connect(menu->addAction(menuText(tr("Trim & Edit..."))), &QAction::triggered, this, [self] {
            if (self)
                self->trimVideoFileFrom();
        });
        connect(menu->addAction(tr("Show video panel")), &QAction::triggered, this, [self] {
            if (self)
                self->showFilterVideoPanelFrom();
        });
    }
    return menu;
}

QFileDialog *MediaView::makeImportPanel(QWidget *parent) const
{
    // The patterns are joined with spaces into one filter, for example "Movies and pictures (*.mov
    // *.png)".
    const QStringList patterns = mediaview::audiovisualPatterns() + mediaview::imagePatterns();
    return MediaWellSupport::makeImportPanel(parent, tr("Select Media File"),
                                             tr("Select the media file you want to import."),
                                             tr("Movies and pictures (%1)").arg(patterns.join(' ')));
}

void MediaView::importMediaFileFromMenu()
{
    QFileDialog *panel = makeImportPanel(this);
    const QPointer<MediaView> self(this);
    const bool accepted = panel->exec() == QDialog::Accepted;
    // The chosen paths are copied out before the panel is deleted; the first one is imported.
    const QStringList chosen = panel->selectedFiles();
    delete panel;
    if (self && accepted && !chosen.isEmpty())
        self->importMediaURL(QUrl::fromLocalFile(chosen.first()));
}

void MediaView::trimVideoFileFrom()
{
    post("showEditorForFilterMediaView", this);
}

void MediaView::showFilterVideoPanelFrom()
{
    post("showFilterVideoPanelForMediaView", this);
}

void MediaView::mousePressEvent(QMouseEvent *event)
{
    // Accepted before the check below, so a press on a well that takes no media doesn't pass to
    // the parent widget.
    event->accept();
    // The flag governs more than drops: without it, neither the left click on a video nor the menu
    // works.
    if (!m_acceptsDraggedMedia)
        return;
    if (event->button() == Qt::LeftButton) {
        if (m_mediaType == 1)
            trimVideoFileFrom();
        return;
    }
    if (event->button() == Qt::RightButton) {
        QMenu *menu = makeItemMenu();
        // popup() returns at once while the menu is still open, so the menu has to delete itself
        // when it closes.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(event->globalPosition().toPoint());
    }
}

void MediaView::paintEvent(QPaintEvent *)
{
    // The picture or poster fitted into the well, centred.
    QPainter painter(this);
    MediaWellSupport::paintWell(painter, rect(), m_image, borderColorForType(m_colorType), true);
}

LibraryBrowserController *MediaView::libraryBrowserController() const
{
    return m_libraryBrowserController;
}

void MediaView::setLibraryBrowserController(LibraryBrowserController *controller)
{
    // The controller is held by a guarded pointer and not owned; it reads as null once it has been
    // destroyed.
    m_libraryBrowserController = controller;
}
