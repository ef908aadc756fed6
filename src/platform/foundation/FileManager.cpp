#include "platform/foundation/FileManager.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

// A file opened for reading only when it is a regular file: the kind is checked on the open
// descriptor, so a pipe put in the file's place can never make the program wait.
class RegularFile
{
public:
    explicit RegularFile(const QString &path)
    {
        m_fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        struct stat info {};
        if (m_fd >= 0 && (::fstat(m_fd, &info) != 0 || !S_ISREG(info.st_mode))) {
            ::close(m_fd);
            m_fd = -1;
        }
        m_size = m_fd >= 0 ? info.st_size : -1;
    }
    ~RegularFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    RegularFile(const RegularFile &) = delete;
    RegularFile &operator=(const RegularFile &) = delete;

    bool isOpen() const { return m_fd >= 0; }
    off_t size() const { return m_size; }

    // Fills `buffer` but at the end of the file; the bytes read, or -1 on an error.
    ssize_t read(char *buffer, size_t length)
    {
        size_t done = 0;
        while (done < length) {
            const ssize_t n = ::read(m_fd, buffer + done, length - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return -1;
            if (n == 0)
                break;
            done += size_t(n);
        }
        return ssize_t(done);
    }

private:
    int m_fd = -1;
    off_t m_size = -1;
};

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
        const ssize_t n = a.read(pieceA.data(), kPieceBytes);
        const ssize_t m = b.read(pieceB.data(), kPieceBytes);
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
