#pragma once

// Projects of many clips written on the spot, for the tests and the benchmarks that open
// them: N further clips on real files, or N whose files are gone (offline clips). Header
// only: it writes clip records through store/ProjectFile, which only executables that link
// the store have.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <unistd.h>

#include "composition/VideoImage.h"
#include "platform/foundation/BookmarkData.h"
#include "platform/foundation/KeyedArchiver.h"
#include "store/ProjectFile.h"

namespace ProjectFixtures {

// `count` paths in `folder`, clip0000.mp4 and on, each a file of its own made from the
// `sources` in turn. A hard link where the file system allows one (every clip then opens,
// probes and decodes a file of its own, as distinct files would be, while the disk holds
// only the sources), a copy otherwise. Empty when a path could not be made.
inline QStringList clipFiles(const QStringList &sources, const QString &folder, int count)
{
    QStringList files;
    if (sources.isEmpty() || !QDir().mkpath(folder))
        return {};
    for (int i = 0; i < count; ++i) {
        const QString source = sources.at(i % sources.size());
        const QString path = QDir(folder).filePath(QStringLiteral("clip%1.%2").arg(i, 4, 10, QLatin1Char('0')).arg(QFileInfo(source).suffix()));
        QFile::remove(path);
        if (::link(QFile::encodeName(source).constData(), QFile::encodeName(path).constData()) != 0
            && !QFile::copy(source, path))
            return {};
        files << path;
    }
    return files;
}

// Bookmarks of `count` files that existed in `folder` and are gone with it: the further
// clips of a project whose media folder was moved away. Empty when one could not be made.
inline QList<QByteArray> goneBookmarks(const QString &folder, int count)
{
    QList<QByteArray> bookmarks;
    if (!QDir().mkpath(folder))
        return {};
    for (int i = 0; i < count; ++i) {
        const QString path = QDir(folder).filePath(QStringLiteral("gone%1.mp4").arg(i));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write("x", 1) != 1)
            return {};
        file.close();
        bookmarks << BookmarkData::bookmarkDataWithPath(path);
        if (bookmarks.last().isEmpty())
            return {};
    }
    return QDir(folder).removeRecursively() ? bookmarks : QList<QByteArray>();
}

// The record of an untrimmed further clip of `seconds` on the file `bookmark` leads to,
// named `name`, as a save writes it.
inline QVariantMap clipRecord(const QByteArray &bookmark, const QString &name, double seconds)
{
    VideoImage clip;
    clip.bookmarkData = bookmark;
    clip.originalName = name;
    clip.setPosterName(name);
    clip.duration = seconds;
    clip.endTime = seconds;
    clip.scaleFactor = 1.0;
    clip.currentDuration = seconds;
    return ProjectFile::clipRecord(clip);
}

// A project at `path` whose main medium is `mainMedium`, played as `main` says (its range,
// speed and transition), and whose further clips are `records`, in order; nothing else set.
// False when it was not written.
inline bool writeProject(const QString &path, const QString &mainMedium, const VideoImage &main,
                         const QVariantList &records)
{
    QVariantMap project;
    project.insert(ProjectFile::fileURL, BookmarkData::bookmarkDataWithPath(mainMedium));
    ProjectFile::writeMainClipKeys(main, project);
    project.insert(ProjectFile::globalIndexOfMainTrack, qint64(0));
    project.insert(ProjectFile::globalVideoArray, records);
    return !project.value(ProjectFile::fileURL).toByteArray().isEmpty()
        && KeyedArchiver::archiveRootObjectToFile(project, path);
}

// The same with the main medium (`mainSeconds` long) played whole.
inline bool writeProject(const QString &path, const QString &mainMedium, double mainSeconds, const QVariantList &records)
{
    VideoImage main;
    main.isMainTrack = true;
    main.duration = mainSeconds;
    main.endTime = mainSeconds;
    main.scaleFactor = 1.0;
    main.currentDuration = mainSeconds;
    return writeProject(path, mainMedium, main, records);
}

// A project of the further clips `files`, each `seconds` long and untrimmed.
inline bool writeClipsProject(const QString &path, const QString &mainMedium, double mainSeconds,
                              const QStringList &files, double seconds)
{
    QVariantList records;
    records.reserve(files.size());
    for (const QString &file : files) {
        const QByteArray bookmark = BookmarkData::bookmarkDataWithPath(file);
        if (bookmark.isEmpty())
            return false;
        records << clipRecord(bookmark, QFileInfo(file).fileName(), seconds);
    }
    return writeProject(path, mainMedium, mainSeconds, records);
}

// A project in `folder` of `count` further clips, each a file of its own made from `source`
// (`seconds` long, untrimmed), on a main medium made the same way; its path, or empty when it
// could not be made.
inline QString writeSourceClipsProject(const QString &folder, const QString &source, double seconds, int count)
{
    if (source.isEmpty())
        return {};
    const QStringList files = clipFiles({source}, QDir(folder).filePath(QStringLiteral("media")), count + 1);
    if (files.size() != count + 1)
        return {};
    const QString project = QDir(folder).filePath(QStringLiteral("project.ombrelfx"));
    return writeClipsProject(project, files.first(), seconds, files.mid(1), seconds) ? project : QString();
}

// A project of `count` further clips whose files are gone, each `seconds` long. Each record
// holds what places its clip (its own bookmark, its name, its end and length); the other keys
// a save writes are left out, their defaults read in their place: a full record takes about
// 950 bytes, so that 100,000 of them would make a file of 95 MB, where these make one of
// about 20 MB.
inline bool writeOfflineClipsProject(const QString &path, const QString &mainMedium, double mainSeconds,
                                     const QString &goneFolder, int count, double seconds)
{
    const QList<QByteArray> bookmarks = goneBookmarks(goneFolder, count);
    if (bookmarks.size() != count)
        return false;
    QVariantList records;
    records.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QVariantMap full = clipRecord(bookmarks.at(i), QStringLiteral("gone%1.mp4").arg(i), seconds);
        QVariantMap record;
        for (const QString &key : {ProjectFile::parameterVideoBookmark, ProjectFile::parameterVideoName,
                                   QStringLiteral("parameterVideoEnd"), QStringLiteral("parameterVideoCurrentDuration")})
            record.insert(key, full.value(key));
        records << record;
    }
    return writeProject(path, mainMedium, mainSeconds, records);
}

// The number of further clips the project at `path` holds; -1 when it cannot be read.
inline qsizetype clipRecordCount(const QString &path)
{
    const std::optional<QVariantMap> project = ProjectFile::readProject(path);
    return project ? project->value(ProjectFile::globalVideoArray).toList().size() : -1;
}

} // namespace ProjectFixtures
