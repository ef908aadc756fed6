/*
 * Takes an audio file into the well, from the first check to the picture drawn. Drops and the menu
 * meet in importAudioURL, which sends library items through their bookmark and other files
 * straight on; both ways lead to startLoad. That loads the asset's values in the background and
 * returns to the main thread, where setUpPlaybackOfAsset decides and takeAsset replaces the well's
 * fields. Work that may outlast the well holds it by QPointer and tests it on the main thread
 * before use. A semaphore, when given, tells a waiting caller that the load has ended.
 */
#include "panels/MusicView.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <optional>

#include "panels/MediaWellSupport.h"
#include "platform/foundation/AppSandboxFileAccess.h"
#include "platform/foundation/BookmarkData.h"
#include "platform/foundation/FileTypes.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/image/FileTypeIcons.h"
#include "platform/media/Asset.h"
#include "platform/media/MediaFormat.h"
#include "platform/media/MetadataItem.h"
#include "store/LibraryBrowserController.h"

namespace musicview {
namespace {

// startLoad requests these keys and hands the same list to setUpPlaybackOfAsset, so a file whose
// duration fails to load is refused too, although the duration is not otherwise read here.
const QStringList kAssetKeys{AssetKeyPlayable, AssetKeyHasProtectedContent, AssetKeyTracks, AssetKeyDuration};

QStringList audiovisualPatterns()
{
    QStringList patterns;
    // A type "mp3" becomes the pattern "*.mp3", the form a file dialog's name filter expects.
    for (const QString &type : Asset::audiovisualTypes())
        patterns << QStringLiteral("*.") + type;
    return patterns;
}

} // namespace
} // namespace musicview

MusicView::MusicView(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    // Qt sends drag events only to widgets that accept drops, so this stays on. Whether a drag is
    // welcome is decided in the handlers by m_acceptsDraggedMedia, which starts false.
    setAcceptDrops(true);
}

MusicView::~MusicView() = default;

void MusicView::setAcceptsDraggedMedia(bool accepts)
{
    if (m_acceptsDraggedMedia == accepts)
        return;
    m_acceptsDraggedMedia = accepts;
    emit acceptsDraggedMediaChanged();
}

void MusicView::setColorType(quint64 type)
{
    m_colorType = type;
    update();
}

QColor MusicView::borderColorForType(quint64 type)
{
    return type == 0 ? QColor::fromRgbF(0.02f, 0.55f, 0.81f) : QColor::fromRgbF(0.94f, 0.12f, 0.22f);
}

// ---- Taking a file ----------------------------------------------------------------------------

bool MusicView::importAudioURL(const QUrl &url)
{
    if (!url.isLocalFile())
        return false;
    const QString path = url.toLocalFile();
    // A media library item: its source is loaded, not the library's copy.
    const QByteArray libraryBookmark = MediaWellSupport::libraryBookmarkForPath(m_libraryBrowserController, path);
    if (!libraryBookmark.isNull()) {
        const QPointer<MusicView> self(this);
        // The bookmark is resolved only after the current event has been handled, so a drop is
        // answered first. The true returned below therefore means that the item was recognised,
        // not that its sound has been taken.
        RunLoop::performAfterDelay(
            this, QStringLiteral("setupLibraryAssetWithInfo:"),
            [self, path, libraryBookmark] {
                if (self)
                    self->setupLibraryAssetWithInfo(path, libraryBookmark);
            },
            0.0);
        return true;
    }
    // Neither a library item nor a movie or sound: refused, so that a drop says so.
    if (!FileTypes::isAudiovisualFile(path))
        return false;
    return setupPlayerAssetWithURL(url);
}

bool MusicView::setupPlayerAssetWithURL(const QUrl &url, const QByteArray &bookmarkData,
                                        const DispatchSemaphoreRef &semaphore)
{
    return startLoad(QPointer<MusicView>(this), url, bookmarkData, semaphore);
}

void MusicView::setupImageAssetWithURL(const QUrl &url, const QByteArray &bookmarkData,
                                       const DispatchSemaphoreRef &semaphore)
{
    // setupPlayerAssetWithURL signals nothing when it returns false, so the signal is given here.
    // A caller waiting on the semaphore is released once in either case.
    if (!setupPlayerAssetWithURL(url, bookmarkData, semaphore) && semaphore)
        semaphore->signal();
}

bool MusicView::startLoad(const QPointer<MusicView> &well, const QUrl &url, const QByteArray &bookmarkData,
                          const DispatchSemaphoreRef &semaphore)
{
    // Nothing here touches the well: a bookmark's queue starts loads too.
    const std::shared_ptr<Asset> asset = Asset::assetWithURL(url);
    if (!asset)
        return false;
    asset->loadValuesAsynchronouslyForKeys(musicview::kAssetKeys, [well, asset, bookmarkData, semaphore] {
        // The well is tested and changed on the main thread, where widgets live and die, so it
        // cannot vanish between the test and the call. The captured asset stays alive until this
        // block has run. If the well is gone, the result is dropped but the semaphore is still
        // signalled.
        dispatchAsyncMain([well, asset, bookmarkData, semaphore] {
            if (well && setUpPlaybackOfAsset(*asset, musicview::kAssetKeys))
                well->takeAsset(asset, artworksForAsset(*asset).constFirst(), bookmarkData);
            // Once, whatever became of the file.
            if (semaphore)
                semaphore->signal();
        });
    });
    return true;
}

void MusicView::takeAsset(const std::shared_ptr<Asset> &asset, const QImage &artwork, const QByteArray &bookmarkData)
{
    // The URL, bookmark and asset are in place before the notification goes out, so a receiver
    // that reads them from the well finds the new file. The picture changes afterwards and has its
    // own signal, imageChanged.
    m_mediaURL = asset->URL();
    m_mediaBookmarkData = bookmarkData;
    m_mediaAsset = asset;
    m_mediaType = 0;
    NotificationCenter::defaultCenter().postNotificationName(QStringLiteral("setupNewPlayerAsset"), this);
    m_image = artwork;
    update();
    emit imageChanged();
}

bool MusicView::setUpPlaybackOfAsset(const Asset &asset, const QStringList &keys)
{
    for (const QString &key : keys)
        if (asset.statusOfValueForKey(key) == Asset::KeyValueStatus::Failed)
            return false;
    // The loop above stops only keys that failed. A track list that is neither failed nor loaded
    // gets past it and is refused by the last test here.
    return asset.playable() && !asset.hasProtectedContent() && !asset.tracksWithMediaType(MediaTypeAudio).empty()
           && asset.statusOfValueForKey(AssetKeyTracks) == Asset::KeyValueStatus::Loaded;
}

QList<QImage> MusicView::artworksForAsset(const Asset &asset)
{
    QList<QImage> pictures;
    for (const MetadataItem &item : asset.commonMetadata()) {
        if (item.commonKey() != MetadataCommonKeyArtwork)
            continue;
        if (item.keySpace() != MetadataKeySpaceID3 && item.keySpace() != MetadataKeySpaceiTunes)
            continue;
        const QImage picture = QImage::fromData(item.dataValue());
        // Data that cannot be decoded is skipped: if the first of two covers is damaged, the
        // second becomes the first in the list and is the one the well shows.
        if (!picture.isNull())
            pictures.append(picture.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }
    // startLoad takes the first element without looking at the size, so the list must not be
    // returned empty.
    if (pictures.isEmpty())
        pictures.append(FileTypeIcons::iconForFileType(QStringLiteral("m4a"), 512));
    return pictures;
}

void MusicView::setupLibraryAssetWithInfo(const QString &libraryPath, const QByteArray &bookmarkData)
{
    const QPointer<MusicView> self(this);
    const QPointer<LibraryBrowserController> library = m_libraryBrowserController;
    AppSandboxFileAccess::fileAccess()->accessBookmarkData(
        bookmarkData, [self, library, libraryPath, bookmarkData](const QUrl &url, bool stale) {
            // The bookmark led to no file: the well keeps what it had.
            if (url.isEmpty())
                return;
            QByteArray used = bookmarkData;
            if (stale) {
                const QByteArray fresh = BookmarkData::bookmarkDataWithURL(url);
                if (!fresh.isEmpty()) {
                    // The renewed bookmark goes both to the well, through startLoad, and to the
                    // library's index. If renewing fails, the old one stays in use and the index
                    // is left alone.
                    used = fresh;
                    dispatchAsyncMain([library, used, libraryPath] {
                        if (library)
                            library->updatePathsDataWithUpdatedBookmarkData(used, libraryPath);
                    });
                }
            }
            if (!FileTypes::isAudiovisualFile(url.toLocalFile()))
                return;
            // The wait keeps the source's access open until the well has read it.
            const DispatchSemaphoreRef semaphore = DispatchSemaphore::create(0);
            // Wait only when a load has started, since nothing is signalled otherwise. The signal
            // comes from a block queued on the main thread, so waiting on that thread would never
            // end.
            if (startLoad(self, url, used, semaphore))
                semaphore->wait();
        });
}

// ---- Drag destination ----------------------------------------------------------------------

void MusicView::dragEnterEvent(QDragEnterEvent *event)
{
    // The answer is worked out once, on entry, and repeated for each later move. URLs of any kind
    // are offered a copy here; whether one names a usable file is settled in dropEvent.
    m_dragOperation =
        MediaWellSupport::copiesDrag(event->mimeData(), m_acceptsDraggedMedia) ? DragOperationCopy : DragOperationNone;
    dragMoveEvent(event);
}

void MusicView::dragMoveEvent(QDragMoveEvent *event)
{
    MediaWellSupport::answerDrag(event, m_dragOperation == DragOperationCopy);
}

void MusicView::dragLeaveEvent(QDragLeaveEvent *event)
{
    event->accept();
}

void MusicView::dropEvent(QDropEvent *event)
{
    const std::optional<QUrl> first =
        m_acceptsDraggedMedia ? MediaWellSupport::firstFileURL(event->mimeData()) : std::nullopt;
    // Only the first local file is tried, and the drop counts as taken only if importAudioURL
    // agrees. The switch is read afresh above, so turning it off during a drag refuses the drop.
    MediaWellSupport::finishDrop(event, first && importAudioURL(*first));
}

// ---- Menu and drawing ---------------------------------------------------------------------------

QMenu *MusicView::makeItemMenu()
{
    auto *menu = new QMenu(tr("Item Menu"), this);
    menu->setObjectName(QStringLiteral("itemMenu"));
    const QPointer<MusicView> self(this);
    connect(menu->addAction(tr("Import audio file...")), &QAction::triggered, this, [self] {
        if (self)
            self->importAudioFileFromMenu();
    });
    return menu;
}

QFileDialog *MusicView::makeImportPanel(QWidget *parent) const
{
    return MediaWellSupport::makeImportPanel(parent, tr("Select Audio File"),
                                             tr("Select the audio file you want to import."),
                                             tr("Movies and audio files (%1)").arg(musicview::audiovisualPatterns().join(' ')));
}

void MusicView::importAudioFileFromMenu()
{
    QFileDialog *panel = makeImportPanel(this);
    const QPointer<MusicView> self(this);
    const bool accepted = panel->exec() == QDialog::Accepted;
    // Read while the panel still exists. A cancelled panel may also report a selection, hence the
    // separate test of `accepted`.
    const QStringList chosen = panel->selectedFiles();
    delete panel;
    if (self && accepted && !chosen.isEmpty())
        self->importAudioURL(QUrl::fromLocalFile(chosen.first()));
}

void MusicView::mousePressEvent(QMouseEvent *event)
{
    // Accepted even when no menu follows, so that a press on the well does not travel on to its
    // parent.
    event->accept();
    if (!m_acceptsDraggedMedia || event->button() != Qt::RightButton)
        return;
    QMenu *menu = makeItemMenu();
    // popup() returns at once, so the menu cannot be deleted here and does it itself on closing;
    // each right click builds a new one.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPosition().toPoint());
}

void MusicView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Small pictures are scaled up as well, so an embedded cover fills the well as far as its
    // proportions allow.
    MediaWellSupport::paintWell(painter, rect(), m_image, borderColorForType(m_colorType), true);
}

LibraryBrowserController *MusicView::libraryBrowserController() const
{
    return m_libraryBrowserController;
}

void MusicView::setLibraryBrowserController(LibraryBrowserController *controller)
{
    // Held weakly: once the controller is gone, importAudioURL treats every file as one outside
    // the library.
    m_libraryBrowserController = controller;
}
