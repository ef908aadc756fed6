/*
 * Helpers without state of their own that media wells such as MusicView call while they take a
 * file and draw themselves. The lookups answer failure with an empty optional or a null value and
 * leave it to the caller to refuse the file. A drop typically goes through firstFileURL, then
 * libraryBookmarkForPath, and ends in finishDrop, which tells the drag's source the outcome.
 */
#include "panels/MediaWellSupport.h"

#include <QColorSpace>
#include <QDragMoveEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QImageReader>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>

#include "platform/foundation/RegularFile.h"
#include "store/LibraryBrowserController.h"

namespace MediaWellSupport {

std::optional<QUrl> firstFileURL(const QMimeData *data)
{
    if (!data)
        return std::nullopt;
    // The first local file wins in the order of the drop: a web link followed by two files gives
    // the first of the two files. Only the URL's scheme is looked at, not whether the file exists.
    for (const QUrl &url : data->urls())
        if (url.isLocalFile())
            return url;
    return std::nullopt;
}

QByteArray libraryBookmarkForPath(const LibraryBrowserController *library, const QString &path)
{
    if (!library)
        return QByteArray();
    const QFileInfo file(path);
    const QString folder = QFileInfo(file.absolutePath()).canonicalFilePath();
    const QString libraryFolder = QFileInfo(library->getAppSupportMediaLibraryPath()).canonicalFilePath();
    // Canonical paths make a folder reached through a symbolic link compare equal to the real one.
    // They are empty for a folder that does not exist, so two missing folders would match without
    // the empty tests.
    if (folder.isEmpty() || libraryFolder.isEmpty() || folder != libraryFolder)
        return QByteArray();
    const QHash<QString, QByteArray> index = library->mediaURLs();
    const auto it = index.constFind(file.fileName());
    if (it == index.constEnd())
        return QByteArray();
    // MusicView::importAudioURL takes a null result for "not a library item" and would then load
    // the library's own file, so an entry that is null is turned into one that is not.
    return it->isNull() ? QByteArray("") : *it;
}

QImage genericImageWithURL(const QUrl &url)
{
    if (!url.isLocalFile())
        return QImage();
    // Read through a descriptor checked to be a regular file's: a pipe named like a picture
    // gives nothing rather than stop the window.
    RegularFile regular(url.toLocalFile());
    QFile file;
    if (!regular.handTo(file))
        return QImage();
    QImageReader reader(&file, QFileInfo(url.toLocalFile()).suffix().toLatin1());
    QImage picture = reader.read();
    if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0)
        return QImage();
    // The picture is drawn as generic RGB (sRGB here): one that names its own colours is
    // matched to it, so that a photograph with a wide-gamut or gamma 1.8 profile keeps its look.
    const QColorSpace srgb(QColorSpace::SRgb);
    if (picture.colorSpace().isValid() && picture.colorSpace() != srgb) {
        // The matching starts from 32-bit pixels with alpha, whatever layout the file had. If it
        // gives no picture, the unmatched one is kept, so the well still has something to show.
        picture.convertTo(QImage::Format_ARGB32);
        const QImage matched = picture.convertedToColorSpace(srgb);
        if (!matched.isNull())
            picture = matched;
    }
    return picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

bool copiesDrag(const QMimeData *data, bool acceptsDraggedMedia)
{
    return acceptsDraggedMedia && data && data->hasUrls();
}

void answerDrag(QDragMoveEvent *event, bool copy)
{
    finishDrop(event, copy);
}

void finishDrop(QDropEvent *event, bool taken)
{
    if (taken) {
        // The action is set before accepting because the source may have proposed a move; told
        // that a move took place, it could remove its file.
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

QFileDialog *makeImportPanel(QWidget *parent, const QString &title, const QString &message, const QString &nameFilter)
{
    auto *panel = new QFileDialog(parent, title);
    panel->setObjectName(QStringLiteral("importPanel"));
    // Qt's own dialog is needed: the message label below goes into its grid layout, which a native
    // panel does not offer.
    panel->setOption(QFileDialog::DontUseNativeDialog);
    panel->setOption(QFileDialog::ReadOnly); // no folder creation
    panel->setAcceptMode(QFileDialog::AcceptOpen);
    panel->setFileMode(QFileDialog::ExistingFile);
    panel->setLabelText(QFileDialog::Accept, QFileDialog::tr("Import"));
    panel->setNameFilters({nameFilter});
    if (auto *grid = qobject_cast<QGridLayout *>(panel->layout())) {
        auto *label = new QLabel(message, panel);
        label->setObjectName(QStringLiteral("panelMessage"));
        label->setWordWrap(true);
        // rowCount() is the first row after the existing ones: in a grid of 4 rows and 3 columns
        // the label lands in row 4 and spans columns 0 to 2.
        grid->addWidget(label, grid->rowCount(), 0, 1, grid->columnCount());
    }
    return panel;
}

void paintWell(QPainter &painter, const QRectF &bounds, const QImage &picture, const QColor &border, bool enlarge)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath outline;
    outline.addRoundedRect(bounds, 8.0, 8.0);
    painter.setClipPath(outline);
    if (!picture.isNull()) {
        QSizeF size = picture.deviceIndependentSize();
        // In bounds of 200 × 100, a 400 × 400 picture becomes 100 × 100 and starts 50 from the
        // left. A 50 × 50 one keeps its size unless `enlarge` is set, which makes it 100 × 100.
        if (enlarge || size.width() > bounds.width() || size.height() > bounds.height())
            size.scale(bounds.size(), Qt::KeepAspectRatio);
        painter.drawImage(QRectF(bounds.center() - QPointF(size.width() / 2, size.height() / 2), size), picture);
    }
    // Half of the line lies inside the clip.
    painter.setPen(QPen(border, 3.0));
    // With a brush set, drawPath would fill the outline and cover the picture.
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(outline);
}

} // namespace MediaWellSupport
