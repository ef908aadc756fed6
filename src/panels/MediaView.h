#pragma once

#include <QByteArray>
#include <QImage>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <memory>

#include "model/capabilities/ClipMediaWell.h"
#include "model/capabilities/FilterWellImport.h"
#include "model/capabilities/ImageWellReaderFilter.h"
#include "model/capabilities/LayerMediaWell.h"
#include "model/capabilities/MediaWellLoading.h"
#include "platform/foundation/Dispatch.h"

class Asset;
class LibraryBrowserController;
class QFileDialog;
class QMenu;

// The media well of a layer effect's panel: it takes one medium, a picture or a video, by a
// file dropped on it, its "Import media file..." menu, a media library item (whose source
// it loads), or stored bookmark data (projects, presets, pasted effects); shows the
// picture, or the video's poster frame; keeps the medium's file, bookmark, asset and kind;
// and tells its effect by notification, object the well: "setupNewPlayerAsset" when a video
// is in place, or a picture replaced one; "clearAllVideoAssets" when it took a picture.
//
// A left click on a video well, and "Trim & Edit...", ask the window for the precision
// editor on the effect's video (or its player panel); "Show video panel" for the player
// panel. The requests are notifications too ("showEditorForFilterMediaView",
// "showFilterVideoPanelForMediaView", object: the well), which the window's media views
// answer for a well of one of its effects.
//
// A take that fails leaves the well as it was. Main thread only, except where said.
class MediaView : public QWidget,
                  public LayerMediaWell,
                  public MediaViewWell,
                  public MediaWellLoading,
                  public ClipMediaWell,
                  public FilterWellImport
{
    Q_OBJECT
    Q_PROPERTY(bool acceptsDraggedMedia READ acceptsDraggedMedia WRITE setAcceptsDraggedMedia NOTIFY
                   acceptsDraggedMediaChanged)
    Q_PROPERTY(QImage image READ image NOTIFY imageChanged)

public:
    enum DragOperation : quint64 { DragOperationNone = 0, DragOperationCopy = 1 };

    explicit MediaView(QWidget *parent = nullptr);
    ~MediaView() override;

    // LayerMediaWell
    QImage image() const override { return m_image; }
    QUrl mediaURL() const override { return m_mediaURL; }
    QByteArray mediaBookmarkData() const override { return m_mediaBookmarkData; }
    int mediaType() const override { return int(m_mediaType); }
    std::shared_ptr<Asset> mediaAsset() const override { return m_mediaAsset; }

    bool acceptsDraggedMedia() const { return m_acceptsDraggedMedia; }
    void setAcceptsDraggedMedia(bool accepts);
    quint64 dragOperation() const { return m_dragOperation; }
    // Border colour: 1 red, any other value blue.
    quint64 colorType() const { return m_colorType; }
    void setColorType(quint64 type);
    static QColor borderColorForType(quint64 type);
    LibraryBrowserController *libraryBrowserController() const;
    void setLibraryBrowserController(LibraryBrowserController *controller);

    // Takes a file by its kind: a library item (loaded after a zero delay), a picture, a
    // video. False only when a video file cannot be opened as an asset; true also for a file
    // of no usable kind, which changes nothing.
    bool importMediaURL(const QUrl &url);
    bool importFileURL(const QUrl &url) override { return importMediaURL(url); }

    // MediaWellLoading: the restores from stored bookmark data. Each signals `semaphore`
    // exactly once, whatever happens, except the video restore when no asset can be made
    // for the URL: it returns false and never signals. The video restore may be called from
    // a background queue and returns at once; the well is updated on the main thread.
    void setupImageAssetWithURL(const QUrl &url, const QByteArray &bookmarkData,
                                const DispatchSemaphoreRef &semaphore) override;
    bool setupPlayerAssetWithURL(const QUrl &url, const QByteArray &bookmarkData,
                                 const DispatchSemaphoreRef &semaphore) override;
    bool setupPlayerAssetWithURL(const QUrl &url) { return setupPlayerAssetWithURL(url, QByteArray(), nullptr); }
    // ClipMediaWell: the video of a clip's bookmark, resolved and loaded on the bookmark's
    // own queue, which keeps the file's access open until the well has it. False without data.
    bool setupPlayerAssetWithBookmarkData(const QByteArray &bookmarkData) override;
    // A media library item: [its library file's path, its source's bookmark]; a stale
    // bookmark is renewed in the library's index.
    void setupLibraryAssetWithInfo(const QString &libraryPath, const QByteArray &bookmarkData);

    // The picture of an image file (its first frame); null when none can be made.
    static QImage setGenericImageWithURL(const QUrl &url);
    // Whether a loaded asset can be played: its keys loaded, playable, unprotected, a video track.
    static bool setUpPlaybackOfAsset(const Asset &asset, const QStringList &keys);
    // The poster of a video: the picture at min(duration, 10 s), ≤ 1280 × 720, upright.
    static QImage posterOfAsset(const std::shared_ptr<Asset> &asset);

    // The right-click menu ("Item Menu") and the import's Open panel, built but not shown;
    // the caller owns them.
    QMenu *makeItemMenu();
    QFileDialog *makeImportPanel(QWidget *parent = nullptr) const;
    void importMediaFileFromMenu();
    void trimVideoFileFrom();
    void showFilterVideoPanelFrom();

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
    // The picture taken: the fields in order, the notifications, then the picture shown.
    void takePicture(const QUrl &url, const QImage &picture, const QByteArray &bookmarkData);
    // The video taken, with its poster.
    void takeVideo(const std::shared_ptr<Asset> &asset, const QImage &poster, const QByteArray &bookmarkData);
    void showImage(const QImage &image);
    QByteArray libraryBookmarkForPath(const QString &path) const;
    // Starts loading the video of `url` for `well`, from any thread.
    static bool startVideoLoad(const QPointer<MediaView> &well, const QUrl &url, const QByteArray &bookmarkData,
                               const DispatchSemaphoreRef &semaphore);

    QImage m_image;
    QUrl m_mediaURL;
    QByteArray m_mediaBookmarkData;
    qint64 m_mediaType = 0;
    std::shared_ptr<Asset> m_mediaAsset;
    bool m_acceptsDraggedMedia = false;
    quint64 m_colorType = 0;
    quint64 m_dragOperation = DragOperationNone;
    QPointer<LibraryBrowserController> m_libraryBrowserController;
};
