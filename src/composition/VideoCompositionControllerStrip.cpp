// The clip strip's side of the clip list: the strip's set-up and overlay, its items, the
// reorder by dragging cells (for the strip and the timeline alike) with its undo, dragging
// cells out, drops on the strip, and addVideo, the one entry through which a file becomes
// a clip.
#include "composition/VideoCompositionController.h"

#include "composition/CompositionHost.h"
#include "composition/MediaLibrary.h"
#include "composition/CutCompositionController.h"
#include "composition/VideoCompositionForegroundLayer.h"
#include "platform/foundation/AppFolders.h"
#include "platform/foundation/FileTypes.h"
#include "platform/foundation/RegularFile.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UndoManager.h"
#include "platform/image/TiffEncoder.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeData>

namespace videocompositioncontrollerstrip {

// The strip puts this type on the pasteboard for its own cells, and the drop methods recognise
// them by it.
const QString kTiffType = QStringLiteral("image/tiff");
const QString kReorderKey = QStringLiteral("vUntoItemsArray");

// The list keeps the clip order and holds references to the clips themselves, so a clip stays
// alive as long as an undo step names it.
QVariantList recordOf(const QList<VideoImageRef> &clips)
{
    QVariantList list;
    list.reserve(clips.size());
    for (const VideoImageRef &clip : clips)
        list.append(QVariant::fromValue(clip));
    return list;
}

// A file of the library's own folder: only there does a listed name stand for a library item.
bool liesInMediaLibrary(const QString &path)
{
    // Canonical paths see through links and are empty for a file that does not exist, which gives
    // false. Only direct children count: with the library at /L, /L/a.mov is in it and
    // /L/sub/a.mov is not.
    const QString folder = QFileInfo(AppFolders::mediaLibraryPath()).canonicalFilePath();
    const QString file = QFileInfo(path).canonicalFilePath();
    return !folder.isEmpty() && !file.isEmpty() && QFileInfo(file).dir().canonicalPath() == folder;
}

} // namespace videocompositioncontrollerstrip

void VideoCompositionController::setUpClipStrip(VideoCompositionBrowserView *strip)
{
    // Null is stored as well, so that the methods testing this member take their path without a
    // strip.
    m_imageBrowserView = strip;
    if (!strip)
        return;
    // 6.
    strip->browserViewHandleMouse = true;
    strip->setAllowsReordering(true);
    strip->setDraggingDestinationDelegate(this);
    strip->setDataSource(this);
    strip->setDelegate(this);
    strip->setAllowsMultipleSelection(true);
    strip->setAllowsEmptySelection(true);
    strip->setCellsStyleMask(ImageBrowser::Titled | ImageBrowser::Subtitled);
    strip->setBackgroundColor(Qt::transparent);
    strip->setIntercellSpacing(QSizeF(10, 0));
    const QColor amber = SelectionHandleOverlay::amber();
    strip->setSelectionColor(amber);
    strip->setOutlineColor(amber);
    strip->setTitleColor(Qt::white);
    strip->setZoomValue(1.0);
    // 7.
    auto overlay = std::make_unique<VideoCompositionForegroundLayer>();
    overlay->owner = strip;
    overlay->updateStartRectPosition(Point{0, 0});
    overlay->updateEndRectPosition(Point{0, 0});
    overlay->videoController = this;
    // The strip owns the overlay from here on; its owner and controller are filled in beforehand
    // because the local pointer is empty after the move.
    strip->setForegroundLayer(std::move(overlay));
    // 8.
    QPointer<VideoCompositionController> self(this);
    NotificationCenter &center = NotificationCenter::defaultCenter();
    // Removing first keeps a second set-up of the same strip from running the split twice for one
    // click.
    center.removeObserver(this, QStringLiteral("leftMouseAccurateCutSplit"), strip);
    center.addObserver(this, QStringLiteral("leftMouseAccurateCutSplit"), strip, [self](const Notification &) {
        if (self)
            self->leftMouseAccurateCutSplit();
    });
    connect(strip, &VideoCompositionBrowserView::handlesPlacedInCell, this,
            [this](qsizetype index) { m_indexOfMenuItem = index; });
    // Comes last, since reloading asks the data source set above for its items.
    strip->reloadData();
}

VideoCompositionForegroundLayer *VideoCompositionController::foregroundLayer() const
{
    // Null when there is no strip, no overlay, or an overlay of another type, so callers test just
    // the result.
    return m_imageBrowserView ? dynamic_cast<VideoCompositionForegroundLayer *>(m_imageBrowserView->foregroundLayer())
                            : nullptr;
}

void VideoCompositionController::clearForegroundLayerOwner()
{
    if (VideoCompositionForegroundLayer *layer = foregroundLayer()) {
        layer->owner = nullptr;
        layer->setNeedsDisplay();
    }
}

// Splits the clip under the pointer: the menu index and the selection are set to it before the cut
// is asked for, and an open cut editor is refreshed afterwards. Without a valid clip the menu
// index falls back to 0 and nothing is cut.
void VideoCompositionController::leftMouseAccurateCutSplit()
{
    const qsizetype k = m_imageBrowserView ? m_imageBrowserView->currentSelectedVideo : NotFound;
    if (k == NotFound || k >= videoImages().size()) {
        m_indexOfMenuItem = 0;
        return;
    }
    m_indexOfMenuItem = k;
    m_imageBrowserView->setSelectionIndexes({k}, false);
    m_cuts->addAccurateCutVideo(nullptr);
    if (CutCompositionController *cut = cutEditor())
        cut->updateLayerTime(nullptr);
}

void VideoCompositionController::imageBrowserSelectionDidChange(ImageBrowser *browser)
{
    if (browser)
        m_selectionIndexes = browser->selectionIndexes();
}

qsizetype VideoCompositionController::numberOfItemsInImageBrowser(ImageBrowser *)
{
    return videoImages().size();
}

ImageBrowserItemRef VideoCompositionController::imageBrowserItemAtIndex(ImageBrowser *, qsizetype index)
{
    // An index out of range gives a null item instead of an access beyond the list.
    return videoImages().value(index);
}

qsizetype VideoCompositionController::imageBrowserWriteItemsAtIndexes(ImageBrowser *, const ImageBrowserIndexes &indexes,
                                                                      QMimeData *pasteboard)
{
    if (!pasteboard || indexes.isEmpty())
        return indexes.size();
    // Each picture written replaces the one before, from the highest index down: the
    // pasteboard ends with the lowest one's, so only that one is encoded.
    const qsizetype lowest = *std::min_element(indexes.begin(), indexes.end());
    const VideoImageRef clip = videoImages().value(lowest);
    if (clip) {
        const QByteArray tiff = TiffEncoder::encode(clip->imageRepresentation());
        if (!tiff.isEmpty())
            pasteboard->setData(videocompositioncontrollerstrip::kTiffType, tiff);
    }
    return indexes.size();
}

// The destination counts positions in the list before anything is taken out. With A B C D E,
// moving 1 and 3 to 5 takes D and then B, lowers the destination to 3 and gives A C E B D.
bool VideoCompositionController::imageBrowserMoveItemsAtIndexes(ImageBrowser *, const ImageBrowserIndexes &indexes,
                                                                qsizetype destination)
{
    if (m_videoCompositionIsWorking)
        return false;
    const QList<VideoImageRef> before = videoImages();
    ImageBrowserIndexes moving = indexes;
    std::sort(moving.begin(), moving.end());
    // A repeated index would take out a neighbour as well: 1 twice would remove B and then C,
    // which has moved into its place.
    moving.erase(std::unique(moving.begin(), moving.end()), moving.end());
    QList<VideoImageRef> clips = before;
    QList<VideoImageRef> taken;
    qsizetype d = destination;
    // From the highest down, so that a removal does not shift the indexes still to come.
    for (auto i = moving.rbegin(); i != moving.rend(); ++i) {
        if (*i < 0 || *i >= clips.size())
            continue;
        // Each clip taken from before the destination moves the gap one place left. The test stays
        // right with the lowered value, because the next index is smaller than the one just taken.
        if (*i < d)
            --d;
        taken.append(clips.at(*i));
        clips.removeAt(*i);
    }
    d = std::clamp<qsizetype>(d, 0, clips.size());
    // The clips were taken in descending order, and each insertion at the same place pushes the
    // previous one right, so they end up in their old order.
    for (const VideoImageRef &clip : taken)
        clips.insert(d, clip);
    // A drop that changes nothing is accepted but leaves no undo step and causes no rebuild.
    if (clips == before)
        return true;
    setVideoImages(clips);
    if (UndoManager *undo = undoManager())
        undo->registerUndoWithTarget(this, [this](const QVariant &record) { this->moveItemsUndoOperation(record); },
                                     QVariantMap{{videocompositioncontrollerstrip::kReorderKey,
                                                  videocompositioncontrollerstrip::recordOf(before)}});
    if (m_host) {
        m_host->rearrangeCompositionWithNewAssetTracks();
        m_host->reloadClipStrip();
    }
    return true;
}

// Records the present order before restoring the old one, so the same method serves undo and redo,
// each time swapping one complete order for the other.
void VideoCompositionController::moveItemsUndoOperation(const QVariant &record)
{
    const QVariantList restored = record.toMap().value(videocompositioncontrollerstrip::kReorderKey).toList();
    if (UndoManager *undo = undoManager())
        undo->registerUndoWithTarget(this, [this](const QVariant &record) { this->moveItemsUndoOperation(record); },
                                     QVariantMap{{videocompositioncontrollerstrip::kReorderKey,
                                                  videocompositioncontrollerstrip::recordOf(videoImages())}});
    QList<VideoImageRef> clips;
    for (const QVariant &value : restored) {
        if (VideoImageRef clip = value.value<VideoImageRef>())
            clips.append(clip);
    }
    setVideoImages(clips);
    if (m_host) {
        m_host->reloadClipStrip();
        m_host->rearrangeCompositionWithNewAssetTracks();
    }
}

Qt::DropAction VideoCompositionController::draggingEntered(const QMimeData *data)
{
    // Cleared first, so that a refused drag does not inherit the answer given to an earlier one;
    // draggingUpdated repeats this answer until the next entry.
    m_dragOperation = Qt::IgnoreAction;
    if (m_videoControllerAcceptsMouseEvents && data
        && (data->hasUrls() || data->hasFormat(videocompositioncontrollerstrip::kTiffType)))
        m_dragOperation = Qt::CopyAction;
    return m_dragOperation;
}

Qt::DropAction VideoCompositionController::draggingUpdated(const QMimeData *)
{
    return m_dragOperation;
}

bool VideoCompositionController::performDragOperation(const QMimeData *data)
{
    // The working flag is not looked at on entry and may change during the drag, so it is tested
    // at the drop.
    if (m_videoCompositionIsWorking || !m_videoControllerAcceptsMouseEvents || !data)
        return false;
    if (data->hasUrls()) {
        // Only the first file counts; a drop of URLs none of which is a file adds nothing.
        for (const QUrl &url : data->urls()) {
            if (url.isLocalFile())
                return addVideo(QVariantList{url, true, false});
        }
        return false;
    }
    // The strip's own cells: the browser has reordered them already.
    return data->hasFormat(videocompositioncontrollerstrip::kTiffType);
}

// The request holds, in this order, the URL, whether it was dropped on the strip, and whether it
// is a black clip. True means that loading was begun or scheduled, not that the clip is in the
// list.
bool VideoCompositionController::addVideo(const QVariantList &request)
{
    if (m_videoCompositionIsWorking || request.size() < 3)
        return false;
    const QUrl url = request.at(0).toUrl();
    const bool dropped = request.at(1).toBool();
    const bool black = request.at(2).toBool();
    m_loading->setVideoIsBlackFrames(black);
    // A dropped file goes where the strip says, a chosen one to the end: with three clips, at 3. A
    // black clip leaves the position as set before this call.
    if (dropped)
        m_indexOfDroppedItem = m_imageBrowserView ? m_imageBrowserView->indexAtLocationOfDroppedItem() : NotFound;
    else if (!black)
        m_indexOfDroppedItem = videoImages().size();

    const QString path = url.isLocalFile() ? url.toLocalFile() : QString();
    const QHash<QString, QByteArray> library =
        m_neighbours.library ? m_neighbours.library->mediaURLs() : QHash<QString, QByteArray>();
    // The library is keyed by bare file name, so a match alone proves nothing: a Clip.mov on the
    // desktop may share its name with a library item, hence the folder test.
    const auto entry = library.constFind(QFileInfo(path).fileName());
    if (!path.isEmpty() && entry != library.constEnd() && videocompositioncontrollerstrip::liesInMediaLibrary(path)) {
        m_loading->setVideoIsBlackFrames(false);
        const QByteArray bookmark = entry.value();
        QPointer<VideoCompositionController> self(this);
        // Even with no delay this runs only after the present call has returned, so the path and
        // bookmark are captured by value; the looked-up table is gone by then.
        RunLoop::performAfterDelay(this, QStringLiteral("setupLibraryAssetWithInfo"), [self, path, bookmark] {
            if (self)
                self->loading().setupLibraryAssetWithInfo(path, bookmark);
        }, 0.0);
        return true;
    }
    if (path.isEmpty() || !FileTypes::isAudiovisualFile(path)) {
        // Refused, so that the drop is not shown as taken. A file the user chose (a picture
        // typed into the add-video panel) is refused with the reason, not in silence; so is a
        // dropped pipe or device, which looks like any file in the desktop's windows.
        m_loading->setVideoIsBlackFrames(false);
        const QFileInfo info(path);
        // True for something that exists but is neither a folder nor a regular file. A dropped
        // text file is thus refused silently, a dropped pipe with a message; an empty path does
        // not exist and gives false.
        const bool noFile = info.exists() && !info.isDir() && !RegularFile::isRegularFile(path);
        if ((!dropped && !black) || noFile)
            m_loading->reportUnopenable(url);
        return false;
    }
    return m_loading->setupPlayerAssetWithURL(url);
}
