#pragma once

#include <QByteArray>
#include <QImage>
#include <QUrl>

#include <optional>

class LibraryBrowserController;
class QDragMoveEvent;
class QFileDialog;
class QWidget;
class QDropEvent;
class QMimeData;
class QPainter;
class QRectF;

// What the panels' media wells (the image wells and the media views) do alike: the file a
// drop brings, the library item a file names, the picture of an image file, the answer to a
// drag, and the rounded well they draw.
namespace MediaWellSupport {

// The first file of a drop; web links are no files.
std::optional<QUrl> firstFileURL(const QMimeData *data);
// The source bookmark of the media library item at `path`: a file of "Media Library" (by its
// canonical folder) that the library's index knows; null otherwise (never null for an item,
// even one with an empty entry). A same-named file elsewhere is a file of its own.
QByteArray libraryBookmarkForPath(const LibraryBrowserController *library, const QString &path);
// The picture of an image file (its first frame or page), premultiplied ARGB32; null when
// none can be made.
QImage genericImageWithURL(const QUrl &url);
// Whether a drag bringing `data` is answered with a copy: URLs, while the well takes drops.
bool copiesDrag(const QMimeData *data, bool acceptsDraggedMedia);
// Accepts a drag move as a copy, or refuses it, as the drag's first answer was.
void answerDrag(QDragMoveEvent *event, bool copy);
// Ends a drop: taken as a copy, or refused.
void finishDrop(QDropEvent *event, bool taken);
// A well's import Open panel, built but not shown (the caller owns it): one existing file
// of `nameFilter`, no folder creation, the button "Import", `message` under the file list.
QFileDialog *makeImportPanel(QWidget *parent, const QString &title, const QString &message, const QString &nameFilter);
// The well: `picture` fitted into `bounds` and centred (enlarged too when `enlarge`),
// clipped to a rounded rectangle of radius 8 and bordered by a 3-point line of `border`.
void paintWell(QPainter &painter, const QRectF &bounds, const QImage &picture, const QColor &border, bool enlarge);

} // namespace MediaWellSupport
