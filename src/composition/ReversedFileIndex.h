#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

#include <optional>

#include "platform/media/AVSettings.h"

// The reversed copies of source files, shared by every window and every clip: the files in
// "Reversed Files" and their index "references", a keyed archive whose root dictionary maps
// a source's bookmark data (exactly as the clip stores it) to the bookmark data of its
// reversed copy. The media library rewrites the same index when it removes a reversed file.
//
// The index is read whole and written whole (atomically) at every change. A missing,
// unreadable or foreign file counts as empty; an index is only ever written with data keys
// and data values. Main thread (the look-up and the updates of one process do not overlap).
class ReversedFileIndex
{
public:
    using Entries = QMap<QByteArray, QByteArray>;

    // The index file of `folder` ("references", no extension).
    static QString indexPath(const QString &folder);
    // Empty when the file is missing, damaged, a folder, or holds anything but a dictionary
    // of data to data.
    static Entries read(const QString &path);
    // False (the file as it was) when it cannot be written.
    static bool write(const QString &path, const Entries &entries);

    // The reversed copy of the file at `sourcePath`, when the index knows a usable one.
    struct Found
    {
        QString path;
        QByteArray bookmarkData;
    };
    // Walks the entries whose key leads to `sourcePath`: an entry whose key is stale, or
    // whose copy is missing or not a regular file, is dropped (the file rewritten at once,
    // without it and the entries dropped before it); the first usable copy ends the search.
    static std::optional<Found> lookUp(const QString &path, const QString &sourcePath);

    // Adds {sourceBookmark: reversedBookmark} to the index; an entry already there under the
    // same key keeps its value.
    static bool record(const QString &path, const QByteArray &sourceBookmark, const QByteArray &reversedBookmark);

    // Where the reversed copy of `sourcePath` goes in `folder`, and as what: the source's
    // name without its extension, "_reverse", then " 2", " 3" … while the name is taken; "mp4"
    // and "m4v" sources (any case) keep their container, anything else becomes a QuickTime
    // movie "mov".
    struct Destination
    {
        QString path;
        FileType fileType;
    };
    static Destination destinationFor(const QString &folder, const QString &sourcePath);
};
