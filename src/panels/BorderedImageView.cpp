/*
 * Fills and draws the media well of an effect panel. Drops and the right-click menu both end in
 * importImageURL, which sorts a file by kind; restores enter at setupImageAssetWithURL, and a
 * media library item is first opened through its bookmark and then joins that second path. Loads
 * write the ImageWellContents shared with the effect and emit imageChanged afterwards, so
 * observers read finished contents. A refused table or object is shown to the user on a direct
 * import but only logged on a restore. The thread that opened a library bookmark blocks on a
 * semaphore, so each way out of such a load has to signal it.
 */
#include "panels/BorderedImageView.h"

#include <QDebug>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QImageReader>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <optional>

#include "store/LibraryBrowserController.h"
#include "effects/colour/ImageWellContents.h"
#include "panels/LUTPanel.h"
#include "panels/MediaWellSupport.h"
#include "platform/foundation/AppSandboxFileAccess.h"
#include "platform/foundation/BookmarkData.h"
#include "platform/foundation/FileTypes.h"
#include "platform/foundation/RunLoop.h"
#include "platform/scene/Scene.h"

namespace {

const QString kCubeExtension = QStringLiteral("cube");

// QFileInfo::suffix is what follows the last dot, so "look.v2.CUBE" matches "cube" while
// "look.cube.txt" does not.
bool hasExtension(const QString &path, const QString &extension)
{
    return QFileInfo(path).suffix().compare(extension, Qt::CaseInsensitive) == 0;
}

// A 3D file: what the scene loader reads.
bool isObject3DFile(const QString &path)
{
    return Scene::isSceneFile(path);
}

// The library pictures its 3D items alike.
QImage rendererSnapshot(const QUrl &url, QString *error)
{
    return LibraryBrowserController::newImageForObject3D(url, error);
}

// The function-local static is built on first use, so a maker can be set or called without
// depending on static initialisation order.
BorderedImageView::Object3DSnapshotMaker &object3DSnapshotMaker()
{
    static BorderedImageView::Object3DSnapshotMaker maker = rendererSnapshot;
    return maker;
}

void defaultRefusalMessage(QWidget *well, const QString &message)
{
    // Not modal to the application: the drop that led here has to finish first.
    const auto *bordered = qobject_cast<const BorderedImageView *>(well);
    // A well that takes both kinds gets the table wording, as does a null widget or one of another
    // class, for which the cast gives null.
    const bool object = bordered && bordered->viewCanAccept3DObject() && !bordered->viewCanAcceptCubeLUT();
    auto *alert = new QMessageBox(QMessageBox::Warning, object ? QObject::tr("3D Object") : QObject::tr("3D LUT"),
                                  object ? QObject::tr("The file cannot be used as a 3D object.")
                                         : QObject::tr("The file cannot be used as a 3D LUT."),
                                  QMessageBox::NoButton, well ? well->window() : nullptr);
    alert->addButton(QObject::tr("Ok"), QMessageBox::AcceptRole);
    alert->setInformativeText(message);
    // open() returns at once and nothing keeps the pointer, so the alert has to delete itself when
    // it is closed.
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    alert->open();
}

// One handler serves all wells, so replacing it also affects wells that already exist.
BorderedImageView::RefusalMessageHandler &refusalMessageHandler()
{
    static BorderedImageView::RefusalMessageHandler handler = defaultRefusalMessage;
    return handler;
}

// The name patterns of the picture files the program reads.
QStringList imagePatterns()
{
    QStringList patterns;
    // The list follows the image plugins Qt finds at run time, so the patterns can differ between
    // installations.
    for (const QByteArray &format : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(format);
    return patterns;
}

// The name patterns of the 3D files the scene loader reads.
QStringList object3DPatterns()
{
    QStringList patterns;
    for (const QString &extension : Scene::sceneFileExtensions())
        patterns << QStringLiteral("*.") + extension;
    return patterns;
}

} // namespace

// The contents object is made once and its fields are overwritten in place from then on. An effect
// holding the pointer from contents() would stop seeing changes if a load put a new object in its
// place.
BorderedImageView::BorderedImageView(QWidget *parent)
    : QWidget(parent), m_contents(std::make_shared<ImageWellContents>())
{
    // The well never takes keyboard focus, so no keyboard editing reaches it.
    setFocusPolicy(Qt::NoFocus);
    setAcceptDrops(true);
}

BorderedImageView::~BorderedImageView() = default;

QImage BorderedImageView::image() const
{
    return m_contents->image;
}

// There is no equality check: loading the same file again still repaints and notifies. The picture
// is stored before the signal, so a connected slot reads the new one.
void BorderedImageView::setImage(const QImage &image)
{
    m_contents->image = image;
    update();
    emit imageChanged();
}

// The path and bookmark are emptied before setImage emits, so an observer does not tie the drawn
// mask to a file loaded earlier.
void BorderedImageView::showMaskPreview(const QImage &picture)
{
    m_contents->mediaURL.clear();
    m_contents->mediaBookmarkData.clear();
    setImage(picture);
}

void BorderedImageView::clearMaskPreview()
{
    setImage(QImage());
}

// The contents hold a plain local path in this field, so it is turned back into a URL here.
QUrl BorderedImageView::mediaURL() const
{
    return m_contents->mediaURL.isEmpty() ? QUrl() : QUrl::fromLocalFile(m_contents->mediaURL);
}

QByteArray BorderedImageView::mediaBookmarkData() const
{
    return m_contents->mediaBookmarkData;
}

QByteArray BorderedImageView::cubeData() const
{
    return m_contents->cubeData;
}

// A negative size is clamped before the conversion, since -1 cast straight to quint64 would become
// 18446744073709551615.
quint64 BorderedImageView::cubeSize() const
{
    return quint64(std::max(0, m_contents->cubeSize));
}

bool BorderedImageView::cubeDataNeedsUpdate() const
{
    return m_contents->cubeDataNeedsUpdate;
}

// Emits on a real change only, so a slot that writes the same value back does not start a loop.
void BorderedImageView::setAcceptsDraggedMedia(bool accepts)
{
    if (m_acceptsDraggedMedia == accepts)
        return;
    m_acceptsDraggedMedia = accepts;
    emit acceptsDraggedMediaChanged();
}

void BorderedImageView::setColorType(quint64 type)
{
    m_colorType = type;
    update();
}

LibraryBrowserController *BorderedImageView::libraryBrowserController() const
{
    return m_libraryBrowserController;
}

// The well does not own the controller; the QPointer member reads as null once the controller is
// destroyed.
void BorderedImageView::setLibraryBrowserController(LibraryBrowserController *controller)
{
    m_libraryBrowserController = controller;
}

// Code 0 and unknown codes share the default branch, so a border is drawn whatever the layout
// supplies.
QColor BorderedImageView::borderColorForType(quint64 type)
{
    switch (type) {
    case 1:
        return QColor::fromRgbF(0.94f, 0.12f, 0.22f);
    case 2:
        return QColor::fromRgbF(0.15f, 0.89f, 0.36f);
    case 3:
        return QColor::fromRgbF(1.0f, 0.73f, 0.15f);
    case 4:
        return QColor::fromRgbF(0.55f, 0.58f, 0.58f);
    case 5:
        return QColor::fromRgbF(0.68f, 0.36f, 0.93f);
    default:
        return QColor::fromRgbF(0.02f, 0.55f, 0.81f);
    }
}

// ---- Loading --------------------------------------------------------------------------------

bool BorderedImageView::importImageURL(const QUrl &url)
{
    if (!url.isLocalFile())
        return false;
    const QString path = url.toLocalFile();

    // 1. A media library item: its source, not the library's copy, is loaded.
    const QByteArray libraryBookmark = libraryBookmarkForPath(path);
    // Tests for null, not empty: a bookmark that is present but has no bytes would still take the
    // library route.
    if (!libraryBookmark.isNull()) {
        QPointer<BorderedImageView> self(this);
        // Deferred so that the drop or menu handler can return before the bookmark is opened; the
        // QPointer covers a well destroyed in between.
        RunLoop::performAfterDelay(
            this, QStringLiteral("setupLibraryAssetWithInfo:"),
            [self, path, libraryBookmark] {
                if (self)
                    self->setupLibraryAssetWithInfo(path, libraryBookmark);
            },
            0.0);
        // The caller gets its answer before the source has been opened, so a later failure cannot
        // change it.
        return true;
    }

    // 2. A picture, taken by every well.
    if (FileTypes::isImageFile(path)) {
        const QImage picture = setGenericImageWithURL(url);
        // Ends before a field is written, so an unreadable picture leaves the earlier content in
        // place.
        if (picture.isNull())
            return false;
        // A file just chosen has no bookmark, hence the empty one. Passing true also clears
        // m_object3DURL, so object3DURL() no longer names an earlier object.
        takePicture(url, picture, QByteArray(), true);
        return true;
    }

    // 3, 4. A table or an object where the well takes them; each checks its extension.
    bool loaded = false;
    if (m_viewCanAcceptCubeLUT) {
        QString message;
        loaded = loadCubeLUT(url, QByteArray(), &message);
        // The table loader is tried on whatever file got this far, so its message is shown only
        // for a ".cube" name. In a well that takes both kinds, an object file fails here quietly
        // and is loaded by the next step.
        if (!loaded && hasExtension(path, kCubeExtension))
            refusalMessageHandler()(this, message);
    }
    if (m_viewCanAccept3DObject && isObject3DFile(path)) {
        QString message;
        if (loadObject3D(url, QByteArray(), &message))
            loaded = true;
        else
            refusalMessageHandler()(this, message);
    }
    // A kind this well does not take falls through to false without a message, and dropEvent hands
    // that answer to finishDrop.
    return loaded;
}

QByteArray BorderedImageView::libraryBookmarkForPath(const QString &path) const
{
    return MediaWellSupport::libraryBookmarkForPath(m_libraryBrowserController, path);
}

void BorderedImageView::setupLibraryAssetWithInfo(const QString &libraryPath, const QByteArray &bookmarkData)
{
    // Starts at 0, so the wait below lasts until the main-queue block signals. The bookmark
    // callback must therefore run off the main thread: there it would wait for a block queued
    // behind itself.
    const DispatchSemaphoreRef semaphore = DispatchSemaphore::create(0);
    // Both objects are captured as QPointers and tested only inside the main-queue block, because
    // a test on the callback's thread could be outdated by the time the block runs.
    QPointer<BorderedImageView> self(this);
    QPointer<LibraryBrowserController> library = m_libraryBrowserController;
    AppSandboxFileAccess::fileAccess()->accessBookmarkData(
        bookmarkData, [self, library, libraryPath, bookmarkData, semaphore](const QUrl &url, bool stale) {
            if (url.isEmpty())
                return;
            QByteArray used = bookmarkData;
            // A stale bookmark has still led to the file but is due for renewal. When no fresh one
            // can be made the old bytes stay in use, so the well is not left without a bookmark.
            if (stale) {
                const QByteArray fresh = BookmarkData::bookmarkDataWithURL(url);
                if (!fresh.isEmpty())
                    used = fresh;
            }
            const QString path = url.toLocalFile();
            // Like the return for an empty URL, this one comes before the wait, so no signal is
            // due.
            if (!FileTypes::isImageFile(path) && !hasExtension(path, kCubeExtension) && !isObject3DFile(path))
                return;
            // The index and the well live on the main thread; the scope stays open until
            // the well has read the file.
            DispatchQueue::main()->async([self, library, libraryPath, url, used, stale, semaphore] {
                // Done even when the well is gone, since the renewed bookmark belongs to the
                // library item and not to the well.
                if (stale && library)
                    library->updatePathsDataWithUpdatedBookmarkData(used, libraryPath);
                // One side has to signal: finishLibraryLoad on each of its paths, or this block
                // when the well no longer exists. Otherwise the wait below would never return.
                if (self)
                    self->finishLibraryLoad(url, used, semaphore);
                else
                    semaphore->signal();
            });
            semaphore->wait();
        });
}

void BorderedImageView::finishLibraryLoad(const QUrl &url, const QByteArray &bookmarkData,
                                          const DispatchSemaphoreRef &semaphore)
{
    // A table or an object item is refused by a well that does not take that kind, as
    // the same file dropped there would be.
    const QString path = url.toLocalFile();
    // This check has to come before setupImageAssetWithURL, which switches the matching accept
    // flag on: without it, a library table would turn a picture well into a table well.
    if ((hasExtension(path, kCubeExtension) && !m_viewCanAcceptCubeLUT)
        || (isObject3DFile(path) && !m_viewCanAccept3DObject)) {
        semaphore->signal();
        return;
    }
    setupImageAssetWithURL(url, bookmarkData, semaphore);
}

// Sorts by kind: table, then object, and anything else is tried as a picture. The outcome is not
// returned; a successful load shows as imageChanged.
void BorderedImageView::setupImageAssetWithURL(const QUrl &url, const QByteArray &bookmarkData,
                                               const DispatchSemaphoreRef &semaphore)
{
    // A URL that is not local becomes an empty path, which skips the loading but still reaches the
    // signal at the end.
    const QString path = url.isLocalFile() ? url.toLocalFile() : QString();
    if (!path.isEmpty()) {
        if (hasExtension(path, kCubeExtension)) {
            // A refused table keeps the one loaded before.
            m_viewCanAcceptCubeLUT = true;
            verifyCubeLUT(url, bookmarkData);
        } else if (isObject3DFile(path)) {
            // The flag goes up before the load and stays up if that fails, so the user can still
            // import another object in its place.
            m_viewCanAccept3DObject = true;
            verifyObject3D(url, bookmarkData);
        } else {
            const QImage picture = setGenericImageWithURL(url);
            if (!picture.isNull())
                takePicture(url, picture, bookmarkData, false);
        }
    }
    // The loaders wait on it without a time-out.
    if (semaphore)
        semaphore->signal();
}

// The table is emptied and cubeDataNeedsUpdate raised, so an earlier table does not outlast the
// new picture. setImage has to stay last: it emits, and observers then read the fields written
// above it.
void BorderedImageView::takePicture(const QUrl &url, const QImage &picture, const QByteArray &bookmarkData,
                                    bool clearObject)
{
    m_contents->mediaURL = url.toLocalFile();
    m_contents->mediaBookmarkData = bookmarkData;
    m_contents->cubeData = QByteArray();
    m_contents->cubeSize = 0;
    m_contents->cubeDataNeedsUpdate = true;
    if (clearObject)
        m_object3DURL = QUrl();
    setImage(picture);
}

bool BorderedImageView::verifyCubeLUT(const QUrl &url, const QByteArray &bookmarkData)
{
    QString message;
    if (loadCubeLUT(url, bookmarkData, &message))
        return true;
    qWarning().noquote() << "3D LUT not restored:" << message;
    return false;
}

void BorderedImageView::setRefusalMessageHandler(RefusalMessageHandler handler)
{
    // Calling an empty std::function throws std::bad_function_call, so an empty handler is
    // replaced by the built-in alert.
    refusalMessageHandler() = handler ? std::move(handler) : defaultRefusalMessage;
}

// `message` must point to a string, since a refusal is written through it without a null test; the
// same holds for loadObject3D.
bool BorderedImageView::loadCubeLUT(const QUrl &url, const QByteArray &bookmarkData, QString *message)
{
    if (!url.isLocalFile()) {
        *message = url.toString() + QStringLiteral(": not a file");
        return false;
    }
    // The table goes straight into the shared contents, bypassing setImage, so the repaint and the
    // signal have to be issued here.
    if (!LUTPanel::verifyCubeLUT(url.toLocalFile(), bookmarkData, *m_contents, message))
        return false;
    update();
    emit imageChanged();
    return true;
}

bool BorderedImageView::verifyObject3D(const QUrl &url, const QByteArray &bookmarkData)
{
    QString message;
    if (loadObject3D(url, bookmarkData, &message))
        return true;
    // An empty message means the URL was not a local 3D file, which is not logged; a failed
    // snapshot always leaves text.
    if (!message.isEmpty())
        qWarning().noquote() << "3D object not restored:" << message;
    return false;
}

bool BorderedImageView::loadObject3D(const QUrl &url, const QByteArray &bookmarkData, QString *message)
{
    if (!url.isLocalFile() || !isObject3DFile(url.toLocalFile()))
        return false;
    // The snapshot is made first: a file the scene loader cannot read changes nothing.
    QString reason;
    const QImage snapshot = newImageForObject3D(url, &reason);
    // The maker may give no reason, and then a general sentence stands in, as in "chair.obj: the
    // 3D object could not be drawn."
    if (snapshot.isNull()) {
        *message = QFileInfo(url.toLocalFile()).fileName() + QStringLiteral(": ")
                   + (reason.isEmpty() ? tr("the 3D object could not be drawn.") : reason);
        return false;
    }
    m_contents->mediaURL = url.toLocalFile();
    m_object3DURL = url;
    m_contents->mediaBookmarkData = bookmarkData;
    m_contents->image = QImage();
    setImage(snapshot);
    return true;
}

// Sets nothing in spite of its name: it is static and returns the picture, which callers hand to
// takePicture.
QImage BorderedImageView::setGenericImageWithURL(const QUrl &url)
{
    return MediaWellSupport::genericImageWithURL(url);
}

void BorderedImageView::setObject3DSnapshotMaker(Object3DSnapshotMaker maker)
{
    // Takes effect from the next snapshot on, for all wells; thumbnails already made stay as they
    // are.
    object3DSnapshotMaker() = maker ? std::move(maker) : Object3DSnapshotMaker(rendererSnapshot);
}

QImage BorderedImageView::newImageForObject3D(const QUrl &url, QString *error)
{
    return object3DSnapshotMaker()(url, error);
}

// ---- Drag destination ----------------------------------------------------------------------

void BorderedImageView::dragEnterEvent(QDragEnterEvent *event)
{
    // Decided once on entry and kept for the moves that follow, so the dragged data is not
    // inspected again until the drop.
    m_dragOperation =
        MediaWellSupport::copiesDrag(event->mimeData(), m_acceptsDraggedMedia) ? DragOperationCopy : DragOperationNone;
    // QDragEnterEvent derives from QDragMoveEvent, so the entry is answered by the same code as a
    // move.
    dragMoveEvent(event);
}

void BorderedImageView::dragMoveEvent(QDragMoveEvent *event)
{
    // Every move gets the answer the drag had when it entered.
    MediaWellSupport::answerDrag(event, m_dragOperation == DragOperationCopy);
}

void BorderedImageView::dragLeaveEvent(QDragLeaveEvent *event)
{
    event->accept();
}

// Reads the accept flag again and not m_dragOperation, as the controls may have been disabled
// while the drag was under way.
void BorderedImageView::dropEvent(QDropEvent *event)
{
    // Only the first file of a drop is taken.
    const std::optional<QUrl> first =
        m_acceptsDraggedMedia ? MediaWellSupport::firstFileURL(event->mimeData()) : std::nullopt;
    MediaWellSupport::finishDrop(event, first && importImageURL(*first));
}

// ---- Right-click import --------------------------------------------------------------------

BorderedImageView::Kind BorderedImageView::importKind() const
{
    // Tables win when both flags are set: the menu and dialog of such a well offer tables and
    // pictures, though an object can still be dropped on it.
    if (m_viewCanAcceptCubeLUT)
        return Kind::CubeLUT;
    if (m_viewCanAccept3DObject)
        return Kind::Object3D;
    return Kind::Image;
}

// Built anew on each call, so the title follows the kinds the well takes at that moment.
QMenu *BorderedImageView::makeItemMenu()
{
    auto *menu = new QMenu(tr("Item Menu"), this);
    menu->setObjectName(QStringLiteral("itemMenu"));
    QString title = tr("Import image...");
    if (importKind() == Kind::CubeLUT)
        title = tr("Import 3D cube LUT/image...");
    else if (importKind() == Kind::Object3D)
        title = tr("Import 3D object...");
    QAction *item = menu->addAction(title);
    QPointer<BorderedImageView> self(this);
    connect(item, &QAction::triggered, this, [self] {
        if (self)
            self->importImageFileFromMenu();
    });
    return menu;
}

QFileDialog *BorderedImageView::makeImportPanel(QWidget *parent) const
{
    auto *panel = new QFileDialog(parent, tr("Select Image"));
    panel->setObjectName(QStringLiteral("importPanel"));
    // Qt's own dialog is a widget with a layout, which the message row at the end is added to; a
    // native dialog would not show that row.
    panel->setOption(QFileDialog::DontUseNativeDialog);
    panel->setOption(QFileDialog::ReadOnly); // no folder creation
    panel->setAcceptMode(QFileDialog::AcceptOpen);
    panel->setFileMode(QFileDialog::ExistingFile);
    panel->setLabelText(QFileDialog::Accept, tr("Import"));
    QString message;
    switch (importKind()) {
    case Kind::CubeLUT:
        message = tr("Select the 3D cube LUT/image you want to import.");
        panel->setNameFilters({tr("Images and 3D cube LUTs (%1)")
                                   .arg((QStringList{QStringLiteral("*.cube")} + imagePatterns()).join(' '))});
        break;
    case Kind::Object3D:
        message = tr("Select the 3D object you want to import.");
        // The filter leaves pictures out, although importImageURL would still load one dropped on
        // the well.
        panel->setNameFilters({tr("3D objects (%1)").arg(object3DPatterns().join(' '))});
        break;
    case Kind::Image:
        message = tr("Select the image you want to import.");
        panel->setNameFilters({tr("Images (%1)").arg(imagePatterns().join(' '))});
        break;
    }
    // Adds the prompt under the dialog's own rows, across all columns. If the layout is not a
    // grid, the dialog still works without it.
    if (auto *grid = qobject_cast<QGridLayout *>(panel->layout())) {
        auto *label = new QLabel(message, panel);
        label->setObjectName(QStringLiteral("panelMessage"));
        label->setWordWrap(true);
        grid->addWidget(label, grid->rowCount(), 0, 1, grid->columnCount());
    }
    return panel;
}

void BorderedImageView::importImageFileFromMenu()
{
    QFileDialog *panel = makeImportPanel(this);
    QPointer<BorderedImageView> self(this);
    const bool accepted = panel->exec() == QDialog::Accepted;
    const QStringList chosen = panel->selectedFiles();
    delete panel;
    if (self && accepted && !chosen.isEmpty())
        self->importImageURL(QUrl::fromLocalFile(chosen.first()));
}

void BorderedImageView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::RightButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Accepted even when no menu follows, so that the right click does not travel on to the parent
    // widget.
    event->accept();
    if (!m_acceptsDraggedMedia)
        return;
    QMenu *menu = makeItemMenu();
    // popup() returns at once and each click builds a new menu, so the menu deletes itself on
    // closing.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPosition().toPoint());
}

// ---- Drawing -------------------------------------------------------------------------------

void BorderedImageView::paintEvent(QPaintEvent *)
{
    // The picture scaled down to fit and centred; never enlarged.
    QPainter painter(this);
    MediaWellSupport::paintWell(painter, rect(), m_contents->image, borderColorForType(m_colorType), false);
}
