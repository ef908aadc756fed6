#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QUrl>

// The window's media library as the clips use it: a dropped library file is added from the
// bookmark of its source, a bookmark renewed by a load goes back to the library's index, and
// a reversed copy is imported. The library implements it itself; tests fake it.
class MediaLibrary
{
public:
    // Each library file name -> the bookmark data of that item's source.
    virtual QHash<QString, QByteArray> mediaURLs() const = 0;
    // A stale bookmark was renewed by whoever opened the library file at `path`. May be
    // called off the main thread.
    virtual void updatePathsDataWithUpdatedBookmarkData(const QByteArray &data, const QString &path) = 0;
    // Imports the files in order, silently skipping what cannot be added; true when a
    // library file was made.
    virtual bool setupMediaURLs(const QList<QUrl> &urls) = 0;

protected:
    ~MediaLibrary() = default;
};
