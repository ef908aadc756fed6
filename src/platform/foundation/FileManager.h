#pragma once

// The file-system questions the media library and the panels ask: the files of one folder,
// whether two files hold the same bytes, and moving a file to the desktop's trash.
// Nothing here follows a path into a shell or a subprocess.

#include <QList>
#include <QString>
#include <QUrl>

class FileManager
{
public:
    // The files of `folder` as file URLs, in the order the file system gives them (not
    // sorted). Subfolders are not entered; hidden entries (names starting with '.') are
    // skipped; an entry is kept only when it can be looked at and is not a folder, a link
    // counting as what it points to (a link to a folder is left out, as is a broken link).
    // Entries that cannot be read are skipped and the listing goes on; a folder that cannot
    // be read lists nothing.
    static QList<QUrl> folderListing(const QString &folder);

    // True when both paths are regular files (a link counting as what it points to) of the
    // same size and the same bytes. The sizes are compared first; the bytes are then read
    // in pieces, so no file is held in memory whole. Anything that is not a regular file
    // (a folder, a pipe, a device), a missing file and a read error give false.
    static bool contentsEqualAtPath(const QString &path1, const QString &path2);

    // Moves the file or folder at `path` to the desktop's trash (the freedesktop.org trash
    // of the user, or of the path's own disk). False when it cannot; `pathInTrash`, when
    // given, receives where the item went.
    static bool trashItemAtPath(const QString &path, QString *pathInTrash = nullptr);
};
