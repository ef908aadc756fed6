#include "platform/foundation/FileManager.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "platform/foundation/RegularFile.h"

#include <sys/stat.h>

#include <cstring>
#include <vector>

namespace {

// Bytes compared a piece: large enough that the reads cost little, small enough to stay in
// the second-level cache.
constexpr size_t kPieceBytes = 256 * 1024;

} // namespace

QList<QUrl> FileManager::folderListing(const QString &folder)
{
    QList<QUrl> files;
    if (folder.isEmpty())
        return files;
    // Without QDir::Hidden dot files are skipped; QDir::System keeps pipes, sockets and
    // devices, whose is-folder answer is no, and broken links, which the check below drops.
    QDirIterator entries(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    while (entries.hasNext()) {
        const QString path = entries.next();
        struct stat info {};
        if (::stat(QFile::encodeName(path).constData(), &info) != 0 || S_ISDIR(info.st_mode))
            continue;
        files << QUrl::fromLocalFile(path);
    }
    return files;
}

bool FileManager::contentsEqualAtPath(const QString &path1, const QString &path2)
{
    if (path1.isEmpty() || path2.isEmpty())
        return false;
    RegularFile a(path1), b(path2);
    if (!a.isOpen() || !b.isOpen() || a.size() != b.size())
        return false;
    std::vector<char> pieceA(kPieceBytes), pieceB(kPieceBytes);
    for (;;) {
        const qint64 n = a.read(pieceA.data(), qint64(kPieceBytes));
        const qint64 m = b.read(pieceB.data(), qint64(kPieceBytes));
        if (n < 0 || m < 0 || n != m)
            return false; // a read error, or a file that changed length while read
        if (n == 0)
            return true;
        if (std::memcmp(pieceA.data(), pieceB.data(), size_t(n)) != 0)
            return false;
    }
}

bool FileManager::trashItemAtPath(const QString &path, QString *pathInTrash)
{
    const QFileInfo item(path);
    if (path.isEmpty() || (!item.exists() && !item.isSymLink()))
        return false;
    // Qt finds the user's trash only when the data folder it lies in exists; without it
    // Qt falls back to a trash in the working folder.
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    QString where;
    const bool moved = QFile::moveToTrash(path, &where);
    if (moved && pathInTrash)
        *pathInTrash = where;
    return moved;
}
