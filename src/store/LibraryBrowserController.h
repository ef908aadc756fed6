#pragma once

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>
#include <QWidget>

#include <functional>

#include "composition/MediaLibrary.h"
#include "controls/ContextMenuModel.h"
#include "controls/RefusedFiles.h"
#include "platform/imagebrowser/ImageBrowser.h"
#include "platform/imagebrowser/ImageBrowserDataSource.h"
#include "platform/media/Asset.h"
#include "store/MediaImage.h"


// The media library of one window: the "Media Library" folder shared by every window, with
// one library file per item (a copy of an image, or a TIFF picture of a video, an audio
// file, a look-up table or a 3D object, named "mLibrary_N.ext" with the lowest N that no
// other library file holds, whatever its extension) and the index "paths" (a keyed archive:
// each library file's name → the bookmark of its source, and the name with ".type" appended
// → the item's kind).
//
// Each window holds its own copy of the items; the folder is the reference. Every import and
// removal writes the index and posts "synchronizeDocumentLibrary" (object: this controller),
// upon which every other window rebuilds its items from the folder.
//
// Nothing the user made is deleted behind their back: a source is never touched unless it
// is a reversed copy or a recording the program made itself (and then it goes to the
// desktop's trash); an item whose source cannot be found is hidden, never deleted; an index
// that cannot be read is kept aside as "paths.damaged" before a new one is written; and an
// index write keeps the entries of the items this window does not show.
//
// The same controller is the library column's grid: its data source, its context menus
// (an item's "Preview...", "Show in File Manager...", "Remove"; the background's "Import
// files..." and "Remove all files..."), open only while the window is idle, and the
// destination of files dropped onto it.
//
// Main thread only, except updatePathsDataWithUpdatedBookmarkData, which may be called
// from a bookmark queue and does its work on the main thread.
class LibraryBrowserController : public QObject,
                                 public ImageBrowserDataSource,
                                 public ImageBrowserDelegate,
                                 public ImageBrowserDraggingDestination,
                                 public MediaLibrary
{
    Q_OBJECT

public:
    static constexpr qsizetype NotFound = -1;

    explicit LibraryBrowserController(QObject *parent = nullptr);
    ~LibraryBrowserController() override;

    // The item to preview; the library posts "quickLookRequestFromLibrary" (object: this
    // controller) after setting it, and the document that shows it clears it.
    QUrl quickLookURL;

    // ---- Folders ------------------------------------------------------------------------

    // "Media Library", "Reversed Files" and "Record Files" in the program's Movies folder
    // (each created when missing).
    virtual QString getAppSupportMediaLibraryPath() const;
    virtual QString getAppSupportReversedFilesPath() const;
    virtual QString getAppSupportRecordFilesPath() const;

    // ---- Store ----------------------------------------------------------------------------

    // Imports the files in order, silently skipping what cannot be added: the program's own
    // imports (snapshots, recordings, reversed clips). True when a library file was made;
    // false with nothing written and nothing posted otherwise.
    bool setupMediaURLs(const QList<QUrl> &urls) override;
    // The same for files the user chose (the import panels, a drop on the library): those
    // skipped are named, each with its reason, in one message.
    bool importChosenMediaURLs(const QList<QUrl> &urls);
    // Whether setupMediaURLs adds files to the library (the document's import commands).
    virtual bool canImportMedia() const { return true; }
    // Rebuilds the items from a listing of "Media Library" and its index.
    virtual void updateDataSourceWithURLsArray(const QList<QUrl> &urls);
    // Adds made library files as items: each entry {library file path: source path} with
    // its kind. Called by the import.
    void updateDataSourceWithMediaArray(const QList<std::pair<QString, QString>> &entries, const QList<qint64> &kinds);
    // A stale bookmark was renewed by whoever opened the library file at `path`: the index,
    // the in-memory maps and the item take `data` (empty data removes the entry). Only a
    // library file of "Media Library" is taken.
    void updatePathsDataWithUpdatedBookmarkData(const QByteArray &data, const QString &path) override;
    // Handler of "synchronizeDocumentLibrary": another window changed the folder.
    void synchronizeDocumentLibrary(const QObject *sender);
    // Removes the item at indexOfRemovedItem(), without asking.
    void removeLibraryMedia();
    // Asks, then removes every item.
    void removeAllLibraryMedia();
    // Removes the first item whose source is `url`.
    void removeLibraryMediaForReferenceURL(const QUrl &url);

    // Each library file name → the bookmark data of that item's source (the shown items).
    QHash<QString, QByteArray> mediaURLs() const override { return m_mediaURLs; }
    // The index as held in memory: the kinds of the shown items and their bookmarks.
    QVariantMap mediaTypes() const { return m_mediaTypes; }
    const QList<MediaImageRef> &mediaObjects() const { return m_mediaObjects; }
    quint64 versionCount() const { return m_versionCount; }
    qsizetype indexOfRemovedItem() const { return m_indexOfRemovedItem; }
    void setIndexOfRemovedItem(qsizetype index) { m_indexOfRemovedItem = index; }

    // ---- Pictures ----------------------------------------------------------------------------

    // The pictures of an audio asset's artwork, in metadata order; the M4A icon when none.
    static QList<QImage> artworksForAsset(const AssetRef &asset);
    // A 200 × 200 tile with the file's name on a dark radial gradient.
    static QImage newImageForLUT(const QUrl &url);
    // A 200 × 200 snapshot of the 3D object under white ambient light; null (with the scene
    // reader's reason in `error`) when the file cannot be read.
    static QImage newImageForObject3D(const QUrl &url, QString *error = nullptr);
    // The frame of a video at min(duration, 10 s), turned by its track's transform, at most
    // 1920 × 1080; the MPEG-4 icon when there is none.
    static QImage videoPictureForAsset(const AssetRef &asset);
    // The 512 × 512 icons of the MPEG-4 and M4A file types.
    static QImage movieFileIcon();
    static QImage audioFileIcon();

    // ---- Browser ---------------------------------------------------------------------------

    // The window the library's messages are shown on.
    void setWindow(QWidget *window) { m_window = window; }
    // The grid of the library column: set up with the library's look at zoom 0.7, with this
    // controller as its data source, delegate and drop destination.
    void setImageBrowserView(ImageBrowser *browser);
    ImageBrowser *imageBrowserView() const { return m_imageBrowserView; }
    // The window's idle test: menus open only while it holds.
    void setIdleTest(std::function<bool()> idle) { m_isIdle = std::move(idle); }

    // The context menus, as their items: an item's (after a right click on it), and the
    // background's. Their commands run through runMenuCommand.
    enum Command { QuickLook = 1, ShowInFileManager, Remove, Import, RemoveAll };
    ContextMenuItems itemMenu() const;
    ContextMenuItems backgroundMenu() const;
    void runMenuCommand(int command);

    // "Preview...": the source of the first selected item goes to the document's preview.
    void updateQuickLookURL();
    // "Show in File Manager...": the source of the right-clicked item.
    void showInFinderLibraryMedia();
    // "Import files...": an open panel, then the chosen files.
    void importMenuLibraryMedia();

    // How the file manager is asked to show a file, and how files are chosen: the desktop's
    // by default; tests stand in.
    void setFileRevealer(std::function<bool(const QString &path)> reveal) { m_reveal = std::move(reveal); }
    void setFileChooser(std::function<QList<QUrl>(QWidget *parent)> choose) { m_choose = std::move(choose); }

    virtual void updateZoomWithValue(double zoom);
    void updateZoomWithIndex(quint64 step);
    quint64 libraryZoomValue() const { return m_libraryZoomValue; }

    // The image browser's questions.
    qsizetype numberOfItemsInImageBrowser(ImageBrowser *) override { return m_mediaObjects.size(); }
    ImageBrowserItemRef imageBrowserItemAtIndex(ImageBrowser *, qsizetype index) override;
    void imageBrowserCellWasRightClickedAtIndex(ImageBrowser *browser, qsizetype index, QMouseEvent *event) override;
    void imageBrowserBackgroundWasRightClicked(ImageBrowser *browser, QMouseEvent *event) override;
    // Drops of files: refused whole when any of them has the contents of a library file.
    Qt::DropAction draggingEntered(const QMimeData *data) override;
    Qt::DropAction draggingUpdated(const QMimeData *) override { return m_dragOperation; }
    bool performDragOperation(const QMimeData *data) override;

protected:
    // The browser shows the items again.
    virtual void reloadBrowser();
    // The browser's scroll view goes back to its start (after an import).
    virtual void scrollBrowserToStart();

private:
    struct Skipped
    {
        QString path;
        QString reason;
    };
    bool importMediaURLs(const QList<QUrl> &urls, QList<Skipped> *skipped);
    // Each library file's number is its own, whatever the extensions, so that no item is
    // taken for another whose name differs only in its extension. The number of a name
    // "mLibrary_N" or "mLibrary_N.ext" (-1 for any other); the numbers held by the folder's
    // entries, the index on disk and this window's items; and the path "mLibrary_N.ext" (or
    // without extension) of the lowest number not taken, which it then takes.
    static qint64 libraryNumberOf(const QString &name);
    QSet<qint64> takenLibraryNumbers(const QString &folder) const;
    static QString libraryFilePath(const QString &folder, const QString &extension, QSet<qint64> &taken);
    // The index of the folder (a dictionary, possibly empty); `damaged` set when a file is
    // there that cannot be read as one.
    static QVariantMap readIndex(const QString &folder, bool *damaged = nullptr);
    // Writes `entries` as the index, together with those entries of the index on disk that
    // belong to library files still present which this window neither shows nor just
    // removed; a damaged index is first kept aside.
    void writeIndexFromMemory();
    bool writeIndex(const QVariantMap &entries);
    // Whether the file at `path` is a library file of the folder (by its canonical folder).
    bool isLibraryFile(const QString &path) const;
    // Deletes the reversed copy or the recording that `source` is, with its "references"
    // entry; `references` is the working copy (written by the caller when `changed`).
    void removeOwnCopiesOf(const QString &source, QMap<QByteArray, QByteArray> &references, bool &changed);
    void removeItemAt(qsizetype index);
    void finishRemoval();
    void applyUpdatedBookmark(const QByteArray &data, const QString &path);
    // Names the index or the items a rebuild left out for not being files to read.
    void tellRefusedFiles();

    QList<MediaImageRef> m_mediaObjects;
    QHash<QString, QByteArray> m_mediaURLs;
    QVariantMap m_mediaTypes;
    quint64 m_versionCount = 0;
    qsizetype m_indexOfRemovedItem = NotFound;
    QPointer<QWidget> m_window;
    QPointer<ImageBrowser> m_imageBrowserView;
    std::function<bool()> m_isIdle;
    std::function<bool(const QString &)> m_reveal;
    std::function<QList<QUrl>(QWidget *)> m_choose;
    Qt::DropAction m_dragOperation = Qt::IgnoreAction;
    quint64 m_libraryZoomValue = 2;
    RefusedFiles m_refusedFiles;
    void popUpMenu(const ContextMenuItems &items, QMouseEvent *event);
};
