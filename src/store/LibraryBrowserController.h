#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QUrl>

// The media library of one window, as far as the document window uses it.
class LibraryBrowserController : public QObject
{
    Q_OBJECT

public:
    explicit LibraryBrowserController(QObject *parent = nullptr) : QObject(parent) {}

    // The item to preview; the library posts "quickLookRequestFromLibrary" (object: this
    // controller) after setting it.
    QUrl quickLookURL;

    // "Media Library" in the program's Movies folder (created).
    virtual QString getAppSupportMediaLibraryPath() const;
    virtual void updateDataSourceWithURLsArray(const QList<QUrl> &) {}
    virtual void setupMediaURLs(const QList<QUrl> &) {}
    // Whether setupMediaURLs adds files to the library; until it does the document's
    // import commands stay disabled.
    virtual bool canImportMedia() const { return false; }
    virtual void updateZoomWithValue(double) {}

    // The library index: each library file name (a file of "Media Library") → the bookmark
    // data of that item's source. Empty until the library's own code lands.
    virtual QHash<QString, QByteArray> mediaURLs() const { return {}; }
    // Replaces the index entry of the library file at `path` with fresh bookmark data (a
    // stale bookmark was refreshed); the in-memory index is left as it is.
    virtual void updatePathsDataWithUpdatedBookmarkData(const QByteArray &data, const QString &path)
    {
        (void)data;
        (void)path;
    }
};
