#include "platform/foundation/BookmarkData.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>

namespace {

// Layout, big-endian: magic "OMBK", version (u16), reserved (u16), device (u64),
// inode (u64), size (i64), modification time in nanoseconds since the epoch (i64),
// path length (u32), then the path in UTF-8. The whole record must be exactly this long.
constexpr char bookmarkMagic[] = "OMBK"; // the first four bytes, without the NUL
constexpr quint16 bookmarkVersion = 1;
constexpr int bookmarkHeaderSize = 4 + 2 + 2 + 8 + 8 + 8 + 8 + 4;
constexpr quint32 bookmarkMaximumPathBytes = 16384;

struct BookmarkIdentity {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 mtimeNs = 0;

    static BookmarkIdentity of(const struct stat &info)
    {
        BookmarkIdentity id;
        id.device = quint64(info.st_dev);
        id.inode = quint64(info.st_ino);
        id.size = qint64(info.st_size);
        id.mtimeNs = qint64(info.st_mtim.tv_sec) * 1000000000LL + qint64(info.st_mtim.tv_nsec);
        return id;
    }
    bool sameFile(const BookmarkIdentity &other) const { return device == other.device && inode == other.inode; }
    bool operator==(const BookmarkIdentity &other) const
    {
        return sameFile(other) && size == other.size && mtimeNs == other.mtimeNs;
    }
};

struct BookmarkRecord {
    QString path;
    BookmarkIdentity identity;
};

// stat() of a regular file only; follows symbolic links as opening the file would.
bool bookmarkStatRegular(const QString &path, struct stat &info)
{
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

bool bookmarkDecode(const QByteArray &data, BookmarkRecord &record)
{
    if (data.size() < bookmarkHeaderSize || !data.startsWith(bookmarkMagic))
        return false;
    const uchar *p = reinterpret_cast<const uchar *>(data.constData());
    if (qFromBigEndian<quint16>(p + 4) != bookmarkVersion)
        return false;
    record.identity.device = qFromBigEndian<quint64>(p + 8);
    record.identity.inode = qFromBigEndian<quint64>(p + 16);
    record.identity.size = qFromBigEndian<qint64>(p + 24);
    record.identity.mtimeNs = qFromBigEndian<qint64>(p + 32);
    const quint32 length = qFromBigEndian<quint32>(p + 40);
    if (length == 0 || length > bookmarkMaximumPathBytes || quint64(data.size()) != bookmarkHeaderSize + quint64(length))
        return false;
    const QByteArray utf8 = data.mid(bookmarkHeaderSize);
    if (utf8.contains('\0'))
        return false;
    record.path = QString::fromUtf8(utf8);
    // Only clean absolute paths: nothing relative or with ".." can be smuggled in.
    return record.path.startsWith(QLatin1Char('/')) && QDir::cleanPath(record.path) == record.path
        && record.path.toUtf8() == utf8;
}

} // namespace

QByteArray BookmarkData::bookmarkDataWithPath(const QString &path)
{
    if (path.isEmpty() || path.contains(QChar(0)))
        return {};
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    struct stat info {};
    if (!bookmarkStatRegular(absolute, info))
        return {};
    const QByteArray utf8 = absolute.toUtf8();
    if (utf8.size() > qsizetype(bookmarkMaximumPathBytes))
        return {};
    const BookmarkIdentity id = BookmarkIdentity::of(info);
    QByteArray data(bookmarkHeaderSize, '\0');
    uchar *p = reinterpret_cast<uchar *>(data.data());
    std::memcpy(p, bookmarkMagic, 4);
    qToBigEndian<quint16>(bookmarkVersion, p + 4);
    qToBigEndian<quint16>(0, p + 6);
    qToBigEndian<quint64>(id.device, p + 8);
    qToBigEndian<quint64>(id.inode, p + 16);
    qToBigEndian<qint64>(id.size, p + 24);
    qToBigEndian<qint64>(id.mtimeNs, p + 32);
    qToBigEndian<quint32>(quint32(utf8.size()), p + 40);
    data.append(utf8);
    return data;
}

QByteArray BookmarkData::bookmarkDataWithURL(const QUrl &url)
{
    if (!url.isLocalFile())
        return {};
    return bookmarkDataWithPath(url.toLocalFile());
}

QString BookmarkData::resolve(const QByteArray &data, bool *stale, GoneFolders *gone)
{
    if (stale)
        *stale = false;
    BookmarkRecord record;
    if (!bookmarkDecode(data, record))
        return {};
    if (gone && gone->contains(QFileInfo(record.path).path()))
        return {};

    struct stat info {};
    if (bookmarkStatRegular(record.path, info)) {
        // The same file, or another regular file now at its place (replaced or rewritten):
        // the path is still the file the user chose, but the record is out of date.
        if (stale)
            *stale = !(BookmarkIdentity::of(info) == record.identity);
        return record.path;
    }

    // Renamed or moved within its folder: the entry with the same device and inode.
    // A folder that is gone is looked up, not opened: a failed open costs about three times a
    // failed look-up, paid by every clip of a project whose media folder was moved away.
    const QString folder = QFileInfo(record.path).path();
    const QByteArray folderName = QFile::encodeName(folder);
    struct stat folderInfo {};
    if (::stat(folderName.constData(), &folderInfo) != 0 || !S_ISDIR(folderInfo.st_mode)) {
        if (gone)
            gone->add(folder);
        return {};
    }
    DIR *dir = ::opendir(folderName.constData());
    if (!dir)
        return {};
    QString found;
    const int dirFd = ::dirfd(dir);
    int scanned = 0;
    while (const dirent *entry = ::readdir(dir)) {
        if (++scanned > maximumFolderScan)
            break;
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        struct stat entryInfo {};
        if (::fstatat(dirFd, entry->d_name, &entryInfo, 0) != 0 || !S_ISREG(entryInfo.st_mode))
            continue;
        if (BookmarkIdentity::of(entryInfo).sameFile(record.identity)) {
            found = QDir(folder).filePath(QFile::decodeName(entry->d_name));
            break;
        }
    }
    ::closedir(dir);
    if (!found.isEmpty() && stale)
        *stale = true;
    return found;
}

QUrl BookmarkData::resolveURL(const QByteArray &data, bool *stale, GoneFolders *gone)
{
    const QString path = resolve(data, stale, gone);
    return path.isEmpty() ? QUrl() : QUrl::fromLocalFile(path);
}

QString BookmarkData::lastKnownPath(const QByteArray &data)
{
    BookmarkRecord record;
    return bookmarkDecode(data, record) ? record.path : QString();
}
