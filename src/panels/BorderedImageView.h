#pragma once

#include <QByteArray>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>

#include "model/capabilities/FilterMediaWell.h"
#include "model/capabilities/FilterWellImport.h"
#include "model/capabilities/ImageWellPicture.h"
#include "model/capabilities/MaskPreviewWell.h"
#include "model/capabilities/MediaWellLoading.h"
#include "model/capabilities/SceneObjectFilter.h"
#include "platform/foundation/Dispatch.h"

class LibraryBrowserController;
class QFileDialog;
class QMenu;
struct ImageWellContents;

// The media well of an effect panel: a still image (every well), a 3D look-up table read
// from a ".cube" file (wells that accept tables) or a 3D object given by a file the scene
// loader reads (wells that accept objects: Scene::isSceneFile). It shows its content as a
// thumbnail inside a rounded border and takes a file dropped from the file manager, chosen
// from its right-click menu, dragged out of the media library, or restored from bookmark
// data.
//
// The well never calls its effect: the effect holds the well's `contents()` and reads them
// when it renders, and the controller observes `image`. Every load sets `image` last, so an
// observer already sees the new file, table or object. A failed load leaves the well as it
// was. Main thread only, except where said.
class BorderedImageView : public QWidget,
                          public FilterMediaWell,
                          public FilterWellImport,
                          public MediaWellLoading,
                          public ImageWellPicture,
                          public SceneObjectWell,
                          public MaskPreviewWell
{
    Q_OBJECT
    Q_PROPERTY(bool acceptsDraggedMedia READ acceptsDraggedMedia WRITE setAcceptsDraggedMedia NOTIFY
                   acceptsDraggedMediaChanged)
    Q_PROPERTY(QImage image READ image WRITE setImage NOTIFY imageChanged)

public:
    enum DragOperation : quint64 { DragOperationNone = 0, DragOperationCopy = 1 };

    explicit BorderedImageView(QWidget *parent = nullptr);
    ~BorderedImageView() override;

    // What the effect reads: picture, file, table. Shared with the effect, which keeps it.
    std::shared_ptr<ImageWellContents> contents() const { return m_contents; }

    QImage image() const override;
    // Shows `image` and tells the observers.
    void setImage(const QImage &image);
    // MaskPreviewWell: the mask effect's drawn mask shown without a file, and dropped.
    void showMaskPreview(const QImage &picture) override;
    void clearMaskPreview() override;

    // FilterMediaWell: the loaded file and its bookmark (empty after an import of a file
    // just chosen or dropped).
    QUrl mediaURL() const override;
    QByteArray mediaBookmarkData() const override;
    QByteArray cubeData() const;
    quint64 cubeSize() const;
    bool cubeDataNeedsUpdate() const;
    QUrl object3DURL() const override { return m_object3DURL; }

    bool acceptsDraggedMedia() const { return m_acceptsDraggedMedia; }
    void setAcceptsDraggedMedia(bool accepts);
    quint64 dragOperation() const { return m_dragOperation; }
    bool viewCanAcceptCubeLUT() const { return m_viewCanAcceptCubeLUT; }
    void setViewCanAcceptCubeLUT(bool accepts) { m_viewCanAcceptCubeLUT = accepts; }
    bool viewCanAccept3DObject() const { return m_viewCanAccept3DObject; }
    void setViewCanAccept3DObject(bool accepts) { m_viewCanAccept3DObject = accepts; }
    // Border colour code 0 to 5 (any other draws as 0).
    quint64 colorType() const { return m_colorType; }
    void setColorType(quint64 type);
    bool isEditable() const { return m_editable; }
    void setEditable(bool editable) { m_editable = editable; }
    LibraryBrowserController *libraryBrowserController() const;
    void setLibraryBrowserController(LibraryBrowserController *controller);

    // The border colour of a colour code.
    static QColor borderColorForType(quint64 type);

    // Loads a file by its kind: a media library item (scheduled after a zero delay), a
    // picture, a table (wells that accept tables), an object (wells that accept objects).
    // Whether content was loaded or a library load was scheduled.
    bool importImageURL(const QUrl &url);
    bool importFileURL(const QUrl &url) override { return importImageURL(url); }

    // Restores a file from a project, a preset or a pasted effect; `semaphore` (may be
    // null) is signalled at the end on every path. A ".cube" file makes the well a table
    // well and a 3D file an object well.
    void setupImageAssetWithURL(const QUrl &url, const QByteArray &bookmarkData,
                                const DispatchSemaphoreRef &semaphore) override;
    // Stills only: a well of this kind never opens a video (false, nothing signalled).
    bool setupPlayerAssetWithURL(const QUrl &, const QByteArray &, const DispatchSemaphoreRef &) override
    {
        return false;
    }
    // Loads a media library item: [library file path, source bookmark data]. The source is
    // opened through its bookmark on the bookmark service's queue, which waits until the
    // main thread has loaded it. A table or object item loads only into a well that takes
    // that kind.
    void setupLibraryAssetWithInfo(const QString &libraryPath, const QByteArray &bookmarkData);

    // Reads a ".cube" file into the well (nothing when refused; a refused restore is logged).
    bool verifyCubeLUT(const QUrl &url, const QByteArray &bookmarkData);
    // Tells the user why a file they chose or dropped was refused ("file: line L: reason").
    // Unset: a window-modal alert over the well's window. Tests set their own.
    using RefusalMessageHandler = std::function<void(QWidget *well, const QString &message)>;
    static void setRefusalMessageHandler(RefusalMessageHandler handler);
    // Takes a 3D file (nothing for any other kind; a file the scene loader cannot read
    // leaves the well as it was, logged).
    bool verifyObject3D(const QUrl &url, const QByteArray &bookmarkData);
    // The picture of an image file (first frame or page only); null when none can be made.
    static QImage setGenericImageWithURL(const QUrl &url);

    // The 200 × 200 snapshot of a 3D object for the well's thumbnail, under a white ambient
    // light with four samples per pixel; null with the reason when the file cannot be read.
    // Tests may set a maker of their own (an empty one restores the renderer's).
    using Object3DSnapshotMaker = std::function<QImage(const QUrl &url, QString *error)>;
    static void setObject3DSnapshotMaker(Object3DSnapshotMaker maker);
    static QImage newImageForObject3D(const QUrl &url, QString *error = nullptr);

    // The right-click menu ("Item Menu", one import item by kind) and its Open panel, built
    // but not shown. The caller owns them.
    QMenu *makeItemMenu();
    QFileDialog *makeImportPanel(QWidget *parent = nullptr) const;
    // The import item's action: runs the Open panel and imports the chosen file.
    void importImageFileFromMenu();

signals:
    void imageChanged();
    void acceptsDraggedMediaChanged();

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    enum class Kind { Image, CubeLUT, Object3D };
    Kind importKind() const;
    // The library file `path` names an item of the window's media library: it lies in
    // "Media Library" and the index knows it. The item's source bookmark, else empty.
    QByteArray libraryBookmarkForPath(const QString &path) const;
    // Main-thread half of a library load: refuses kinds this well does not take.
    void finishLibraryLoad(const QUrl &url, const QByteArray &bookmarkData, const DispatchSemaphoreRef &semaphore);
    // Reads a ".cube" file into the well; on refusal the message says why.
    bool loadCubeLUT(const QUrl &url, const QByteArray &bookmarkData, QString *message);
    // Takes a 3D file whose snapshot can be made; on refusal the message says why.
    bool loadObject3D(const QUrl &url, const QByteArray &bookmarkData, QString *message);
    // Sets the fields of a picture load, `image` last.
    void takePicture(const QUrl &url, const QImage &picture, const QByteArray &bookmarkData, bool clearObject);

    std::shared_ptr<ImageWellContents> m_contents;
    quint64 m_dragOperation = DragOperationNone;
    bool m_acceptsDraggedMedia = false; // the factory binds it to the controls' state
    bool m_viewCanAcceptCubeLUT = false;
    bool m_viewCanAccept3DObject = false;
    bool m_editable = false;
    QUrl m_object3DURL;
    quint64 m_colorType = 0;
    QPointer<LibraryBrowserController> m_libraryBrowserController;
};
