#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QUrl>

// Our stand-in for security-scoped bookmarks: a small record of a file's absolute path
// and identity (device, inode, size, modification time), stored as data inside projects,
// presets and the library index.
//
// Resolution finds the file again the way a bookmark would for the common cases: the
// same file at the same path; a file replaced at that path (stale); a file renamed or
// moved within its folder, found by device and inode (stale). Only regular files ever
// resolve, so no stored record — ours or a crafted one — can make the program open a
// FIFO, a device or a folder as if it were media.
class BookmarkData
{
public:
    // Bookmark data of a regular file; empty for anything else or a missing file.
    static QByteArray bookmarkDataWithPath(const QString &path);
    static QByteArray bookmarkDataWithURL(const QUrl &url);

    // The path the data leads to, or an empty string. `stale` (optional) is set when the
    // data resolved but no longer describes the file exactly and should be made anew;
    // it is false whenever no path is returned. Damaged data resolves to nothing.
    // The folders found gone while resolving a run of data: handed to resolve, a gone folder
    // is looked up once for the run rather than once for each file it held (a project whose
    // media folder was moved away names that folder for every clip). For one run only: a
    // folder that comes back is seen by the next run.
    class GoneFolders
    {
    public:
        bool contains(const QString &folder) const { return m_folders.contains(folder); }
        void add(const QString &folder) { m_folders.insert(folder); }

    private:
        QSet<QString> m_folders;
    };

    static QString resolve(const QByteArray &data, bool *stale = nullptr, GoneFolders *gone = nullptr);
    static QUrl resolveURL(const QByteArray &data, bool *stale = nullptr, GoneFolders *gone = nullptr);

    // The path the data was made for, without looking at the file system: what a report
    // names when the file has gone. Empty for damaged data.
    static QString lastKnownPath(const QByteArray &data);

    // Upper bound of the folder entries looked at when searching for a moved file.
    static constexpr int maximumFolderScan = 100000;
};
