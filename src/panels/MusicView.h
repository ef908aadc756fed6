#pragma once

#include <QByteArray>
#include <QImage>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <memory>

#include "model/capabilities/AudioFileWell.h"
#include "model/capabilities/FilterWellImport.h"
#include "model/capabilities/MediaWellLoading.h"
#include "platform/foundation/Dispatch.h"

class Asset;
class LibraryBrowserController;
class QFileDialog;
class QMenu;

// The audio well of the music effect's panel: it takes one audio file (a movie with sound
// too) by a file dropped on it, its "Import audio file..." menu, a media library item (whose
// source it loads), the add-music command, a finished voice-over, or stored bookmark data
// (projects, presets, pasted effects); shows the file's first embedded picture, or the
// audio-file icon; keeps the file's URL, bookmark and asset; and tells its effect by the
// notification "setupNewPlayerAsset" (object: the well).
//
// A file is taken only when it can be played, is not protected, has an audio track and its
// tracks loaded; otherwise the well keeps what it had and tells nothing. Fields, picture
// and notification change on the main thread only; the loads may start on any thread.
class MusicView : public QWidget, public AudioFileWell, public MediaWellLoading, public FilterWellImport
{
    Q_OBJECT
    Q_PROPERTY(bool acceptsDraggedMedia READ acceptsDraggedMedia WRITE setAcceptsDraggedMedia NOTIFY
                   acceptsDraggedMediaChanged)
    Q_PROPERTY(QImage image READ image NOTIFY imageChanged)

public:
    enum DragOperation : quint64 { DragOperationNone = 0, DragOperationCopy = 1 };

    explicit MusicView(QWidget *parent = nullptr);
    ~MusicView() override;

    // AudioFileWell
    QUrl mediaURL() const override { return m_mediaURL; }
    QByteArray mediaBookmarkData() const override { return m_mediaBookmarkData; }
    int mediaType() const override { return int(m_mediaType); }
    std::shared_ptr<Asset> mediaAsset() const override { return m_mediaAsset; }

    QImage image() const { return m_image; }
    bool acceptsDraggedMedia() const { return m_acceptsDraggedMedia; }
    void setAcceptsDraggedMedia(bool accepts);
    quint64 dragOperation() const { return m_dragOperation; }
    // Frame colour: 0 blue, any other value red.
    quint64 colorType() const { return m_colorType; }
    void setColorType(quint64 type);
    static QColor borderColorForType(quint64 type);
    LibraryBrowserController *libraryBrowserController() const;
    void setLibraryBrowserController(LibraryBrowserController *controller);

    // Takes a file: a media library item (its source, loaded after a zero delay; true), an
    // audiovisual file (false when no asset can be made of it). Any other file is refused
    // (false) and changes nothing.
    bool importAudioURL(const QUrl &url);
    bool importFileURL(const QUrl &url) override { return importAudioURL(url); }

    // Loads a file whose bookmark is known (projects, presets, the library). False when no
    // asset can be made: nothing is signalled then. Otherwise true, and `semaphore` is
    // signalled exactly once when the load has ended, taken or not. Any thread.
    bool setupPlayerAssetWithURL(const QUrl &url, const QByteArray &bookmarkData,
                                 const DispatchSemaphoreRef &semaphore) override;
    // A file taken directly: the well keeps no bookmark.
    bool setupPlayerAssetWithURL(const QUrl &url) { return setupPlayerAssetWithURL(url, QByteArray(), nullptr); }
    // Stored pictures are not the audio well's: the set's file is loaded as a sound.
    void setupImageAssetWithURL(const QUrl &url, const QByteArray &bookmarkData,
                                const DispatchSemaphoreRef &semaphore) override;
    // A media library item: [its library file's path, its source's bookmark]; a stale
    // bookmark is renewed in the library's index.
    void setupLibraryAssetWithInfo(const QString &libraryPath, const QByteArray &bookmarkData);

    // Whether a loaded asset can be taken: no requested key failed, playable, unprotected,
    // an audio track, and its tracks loaded.
    static bool setUpPlaybackOfAsset(const Asset &asset, const QStringList &keys);
    // The embedded pictures (ID3 pictures, an MP4 cover) in order; the audio-file icon at
    // 512 × 512 when there is none. Never empty.
    static QList<QImage> artworksForAsset(const Asset &asset);

    // The right-click menu ("Item Menu") and the import's Open panel, built but not shown;
    // the caller owns them.
    QMenu *makeItemMenu();
    QFileDialog *makeImportPanel(QWidget *parent = nullptr) const;
    void importAudioFileFromMenu();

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
    void takeAsset(const std::shared_ptr<Asset> &asset, const QImage &artwork, const QByteArray &bookmarkData);
    static bool startLoad(const QPointer<MusicView> &well, const QUrl &url, const QByteArray &bookmarkData,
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
