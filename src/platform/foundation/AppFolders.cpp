/*
 * Builds the paths of the program's per-user folders and cleans out the temporary ones. Asking for
 * a path is what creates it, since the path functions all end in appFoldersEnsure(). The temporary
 * paths nest by call: a document's folder asks for the process folder, which asks for "Temp
 * Files", which asks for the Movies folder. The stale-folder removal parses the names that
 * processTempFilesPath() composes, so the two must keep the same "<pid>-<start time>" form.
 */
#include "platform/foundation/AppFolders.h"

#include "platform/foundation/AppIdentity.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace {

bool appFoldersIsFolder(const QString &path)
{
    // stat() follows links, so a link to a folder counts as a folder, while a dangling link or a
    // missing path does not.
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

QString appFoldersEnsure(const QString &path)
{
    if (!appFoldersIsFolder(path))
        QDir().mkpath(path); // errors ignored: a file in the way simply stays
    return path;
}

QString appFoldersMoviesChild(const char *name)
{
    return appFoldersEnsure(AppFolders::moviesFolderPath() + QLatin1Char('/') + QLatin1String(name));
}

// The start time of a process in clock ticks since boot (field 22 of /proc/<pid>/stat);
// 0 when it cannot be read. Together with the pid it names one process uniquely, even
// after the pid has been reused.
quint64 appFoldersProcessStartTime(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = file.read(4096);
    // The command name (field 2) is in parentheses and may itself hold spaces or ')'.
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0)
        return 0;
    const QList<QByteArray> fields = line.mid(close + 1).simplified().split(' ');
    // Index 19: in "42 (a b) S 1 …" the text after the last ')' splits into "S" (field 3, index
    // 0), "1" (field 4, index 1) and so on up to field 22.
    constexpr int startTimeIndex = 22 - 3; // fields after ')' begin with field 3
    if (fields.size() <= startTimeIndex)
        return 0;
    bool ok = false;
    const quint64 value = fields.at(startTimeIndex).toULongLong(&ok);
    return ok ? value : 0;
}

bool appFoldersValidDocumentId(const QString &id)
{
    // The id becomes one path component below the process folder. With "." or ".."
    // emptyDocumentTempFiles() would delete files in the process folder or in the shared "Temp
    // Files" instead.
    return !id.isEmpty() && id != QLatin1String(".") && id != QLatin1String("..")
        && !id.contains(QLatin1Char('/')) && !id.contains(QChar(0));
}

} // namespace

namespace AppFolders {

QString presetsPath()
{
    return appFoldersEnsure(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                            + QStringLiteral("/Presets"));
}

QString moviesFolderPath()
{
    return appFoldersEnsure(QStandardPaths::writableLocation(QStandardPaths::MoviesLocation) + QLatin1Char('/')
                            + AppIdentity::bundleIdentifier());
}

QString tempFilesPath() { return appFoldersMoviesChild("Temp Files"); }
QString mediaLibraryPath() { return appFoldersMoviesChild("Media Library"); }
QString recordFilesPath() { return appFoldersMoviesChild("Record Files"); }
QString reversedFilesPath() { return appFoldersMoviesChild("Reversed Files"); }
QString convertedFilesPath() { return appFoldersMoviesChild("Converted Files"); }
QString snapshotsPath() { return appFoldersMoviesChild("Snapshots"); }
QString otherFilesPath() { return appFoldersMoviesChild("Other Files"); }

bool createAll()
{
    presetsPath();
    moviesFolderPath();
    tempFilesPath();
    mediaLibraryPath();
    recordFilesPath();
    reversedFilesPath();
    convertedFilesPath();
    snapshotsPath();
    return appFoldersIsFolder(otherFilesPath());
}

QString processTempFilesPath()
{
    // Composed once, so the name holds for the life of the process; the folder itself is still
    // checked, and made again if gone, on each call. An unreadable start time gives a name ending
    // in "-0".
    static const QString name = [] {
        const qint64 pid = QCoreApplication::applicationPid();
        return QStringLiteral("%1-%2").arg(pid).arg(appFoldersProcessStartTime(pid));
    }();
    return appFoldersEnsure(tempFilesPath() + QLatin1Char('/') + name);
}

QString documentTempFilesPath(const QString &documentId)
{
    if (!appFoldersValidDocumentId(documentId))
        return {};
    return appFoldersEnsure(processTempFilesPath() + QLatin1Char('/') + documentId);
}

void emptyDocumentTempFiles(const QString &documentId)
{
    const QString folder = documentTempFilesPath(documentId);
    if (folder.isEmpty())
        return;
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return;
    // The descriptor belongs to `dir` and is closed by closedir(). Checks and deletions go through
    // it, so they stay in the folder that was opened even if its path comes to mean another.
    const int fd = ::dirfd(dir);
    // Names are copied here and deleted after the loop, because an entry from readdir() may be
    // overwritten by the next call and the listing should not change while it is read.
    QList<QByteArray> doomed;
    while (const dirent *entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        struct stat info {};
        // Without AT_SYMLINK_NOFOLLOW a link to a folder would look like a folder and be kept. An
        // entry that cannot be examined is kept too.
        if (::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(info.st_mode))
            doomed.append(QByteArray(entry->d_name));
    }
    for (const QByteArray &name : doomed)
        ::unlinkat(fd, name.constData(), 0); // errors ignored: the file may be gone already
    ::closedir(dir);
}

void removeStaleProcessTempFolders()
{
    // Without a process table to ask, every folder would look abandoned: remove nothing.
    if (!QFileInfo::exists(QStringLiteral("/proc/self/stat")))
        return;
    // Twenty digits are enough for the largest quint64. A larger number that still matches
    // converts to 0, which below means an unknown start time.
    static const QRegularExpression form(QStringLiteral("^([0-9]{1,10})-([0-9]{1,20})$"));
    const QString root = tempFilesPath();
    const QString own = QFileInfo(processTempFilesPath()).fileName();
    const QFileInfoList entries = QDir(root).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo &entry : entries) {
        const QRegularExpressionMatch match = form.match(entry.fileName());
        if (!match.hasMatch() || entry.fileName() == own || entry.isSymLink())
            continue;
        const qint64 pid = match.captured(1).toLongLong();
        const quint64 started = match.captured(2).toULongLong();
        if (pid <= 0)
            continue;
        // The start time tells a reused pid apart: "1234-500" is stale when process 1234 now
        // reports 900. With a recorded 0 there is nothing to compare, so any live process with
        // that pid keeps the folder.
        const bool running = QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid))
            && (started == 0 || appFoldersProcessStartTime(pid) == started);
        if (!running)
            QDir(entry.absoluteFilePath()).removeRecursively();
    }
}

} // namespace AppFolders
