/*
 * Opens a path for reading only when it leads to a regular file, and otherwise keeps a translated
 * sentence saying why not. The constructor does all the checking and leaves either an open
 * descriptor or a refusal; `read` and `readAll` then use that descriptor, and `handTo` gives it
 * away to a QFile. The static helpers wrap these steps for callers that need just an answer, a
 * reason or the contents.
 */
#include "platform/foundation/RegularFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace regularfile {

QString tr(const char *text)
{
    return QCoreApplication::translate("RegularFile", text);
}

// What a path that is no regular file is, as the sentence a refusal gives.
QString kindRefusal(mode_t mode)
{
    if (S_ISDIR(mode))
        return tr("It is a folder, not a file.");
    if (S_ISFIFO(mode))
        return tr("It is a pipe (FIFO), not a file.");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return tr("It is a device, not a file.");
    if (S_ISSOCK(mode))
        return tr("It is a socket, not a file.");
    return tr("It is not a regular file.");
}

QString errorRefusal(const char *what, int error)
{
    if (error == ENOENT || error == ENOTDIR)
        return tr("It does not exist.");
    return QCoreApplication::translate("RegularFile", what).arg(QString::fromLocal8Bit(std::strerror(error)));
}

} // namespace regularfile

using namespace regularfile;

RegularFile::RegularFile(const QString &path)
{
    if (path.isEmpty()) {
        m_refusal = tr("It does not exist.");
        return;
    }
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    // Looked at before opening, since merely opening a device or pipe can have effects. `stat`
    // follows symbolic links, so a link is judged by its target.
    if (::stat(name.constData(), &info) != 0) {
        m_refusal = errorRefusal(QT_TRANSLATE_NOOP("RegularFile", "It cannot be looked at: %1."), errno);
        return;
    }
    if (!S_ISREG(info.st_mode)) {
        m_refusal = kindRefusal(info.st_mode);
        return;
    }
    // Without O_NONBLOCK, opening a pipe that took the file's place since the `stat` would wait
    // for a writer. O_CLOEXEC keeps the descriptor out of programs started later.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        m_refusal = errorRefusal(QT_TRANSLATE_NOOP("RegularFile", "It cannot be opened: %1."), errno);
        return;
    }
    // Checked again on what was opened: the path may have changed since it was looked at.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        m_refusal = kindRefusal(info.st_mode);
        ::close(fd);
        return;
    }
    // Reads of a regular file never wait on O_NONBLOCK; it is cleared so that whoever takes
    // the descriptor gets an ordinary one.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    // Set after the checks, so a refused file leaves no descriptor here; the size is that of the
    // opened file, not of the earlier look at the path.
    m_fd = fd;
    m_size = qint64(info.st_size);
}

RegularFile::~RegularFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

// Repeats short reads until `length` bytes have arrived, so a smaller result means the end of the
// file. On an error it gives -1, even if some bytes were already read.
qint64 RegularFile::read(char *buffer, qint64 length)
{
    if (m_fd < 0)
        return -1;
    qint64 done = 0;
    while (done < length) {
        const ssize_t n = ::read(m_fd, buffer + done, size_t(length - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += qint64(n);
    }
    return done;
}

// Returns a null array on failure, with the reason in `m_refusal`. For a 100-byte file the buffer
// has 101 bytes: the first read fills 100, the next returns 0, and the spare byte is cut off.
QByteArray RegularFile::readAll(qint64 maximumSize)
{
    if (m_fd < 0)
        return {};
    if (m_size > maximumSize) {
        m_refusal = tooLarge(maximumSize);
        return {};
    }
    // Straight into a buffer of the file's size; one byte more shows whether it grew since,
    // and then it is read on in steps up to the limit.
    QByteArray data(std::min(m_size, maximumSize) + 1, Qt::Uninitialized);
    qsizetype filled = 0;
    for (;;) {
        if (filled == data.size()) {
            if (data.size() > maximumSize) {
                m_refusal = tooLarge(maximumSize);
                return {};
            }
            // Doubles up to one byte past the limit. With a limit of 1000, a full buffer of 601
            // grows to 1001; if that fills as well, the file is too large.
            data.resize(qsizetype(std::min<qint64>(qint64(data.size()) * 2, maximumSize + 1)));
        }
        const qint64 n = read(data.data() + filled, qint64(data.size() - filled));
        if (n < 0) {
            m_refusal = errorRefusal(QT_TRANSLATE_NOOP("RegularFile", "It cannot be read: %1."), errno);
            return {};
        }
        if (n == 0) {
            data.truncate(filled);
            // An empty file gives an array that is empty but not null, which tells it from a
            // failure.
            return data.isNull() ? QByteArray("", 0) : data;
        }
        filled += qsizetype(n);
    }
}

// On success the QFile closes the descriptor, so it is forgotten here, or the destructor would
// close it a second time. On failure this object still owns it.
bool RegularFile::handTo(QFile &file)
{
    if (m_fd < 0 || !file.open(m_fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return false;
    m_fd = -1;
    return true;
}

// Does not open the file, so true does not mean that it can be read.
bool RegularFile::isRegularFile(const QString &path)
{
    struct stat info {};
    return !path.isEmpty() && ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

// Really opens the file and closes it again, so missing read permission is reported too; an empty
// string means that it could be opened.
QString RegularFile::refusalOf(const QString &path)
{
    return RegularFile(path).refusal();
}

QString RegularFile::namedRefusalOf(const QString &path)
{
    const QString reason = refusalOf(path);
    return reason.isEmpty() ? reason : QStringLiteral("%1: %2").arg(QFileInfo(path).fileName(), reason);
}

// The refusal is fetched after `readAll`, which may add one of its own. `reason` is overwritten on
// success as well, with an empty string.
QByteArray RegularFile::readFile(const QString &path, qint64 maximumSize, QString *reason)
{
    RegularFile file(path);
    const QByteArray data = file.readAll(maximumSize);
    if (reason)
        *reason = file.refusal();
    return data;
}

QString RegularFile::tooLarge(qint64 maximumSize)
{
    // The traditional format counts in steps of 1024, so a limit of 67108864 bytes reads as 64 MB
    // in an English locale.
    return tr("It is larger than %1, the most that is read.")
        .arg(QLocale().formattedDataSize(maximumSize, 0, QLocale::DataSizeTraditionalFormat));
}
