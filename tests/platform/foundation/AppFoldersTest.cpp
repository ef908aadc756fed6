/*
 * Runs the folder functions against the real Movies and app data locations that QStandardPaths
 * reports, and checks the disk after each step. The path functions both name a folder and make it,
 * so a test deletes a folder first when it wants to see it made. The tests work in the same folder
 * tree, so a file put where a folder belongs has to be removed before the test ends. Temp files
 * are nested by process and then by document, and the later tests check how far a clean-up reaches
 * at each level.
 */
#include <gtest/gtest.h>

#include "platform/foundation/AppFolders.h"
#include "platform/foundation/AppIdentity.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <unistd.h>

namespace {

// QFileInfo::isDir() follows symbolic links, so the second check is what tells a real folder from
// a link to one.
bool isFolder(const QString &path)
{
    const QFileInfo info(path);
    return info.isDir() && !info.isSymLink();
}

// Returns void because gtest's ASSERT macros can only be used in a void function. The one byte is
// written out when the QFile is destroyed on return.
void touch(const QString &path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
}

} // namespace

TEST(AppFolders, CreatesEveryFolderWhereTheProgramLooks)
{
    // Has to come before the loop below, which expects the folders to be there before it calls
    // their path functions.
    ASSERT_TRUE(AppFolders::createAll());
    const QString movies = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation) + "/"
        + AppIdentity::bundleIdentifier();
    EXPECT_EQ(AppFolders::moviesFolderPath(), movies);
    EXPECT_EQ(AppFolders::presetsPath(),
              QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/Presets");
    // Pairs each path function with the folder name it must use under the movies folder, so
    // mediaLibraryPath has to return movies + "/Media Library".
    const struct {
        QString (*function)();
        const char *name;
    } folders[] = {
        {AppFolders::tempFilesPath, "Temp Files"},         {AppFolders::mediaLibraryPath, "Media Library"},
        {AppFolders::recordFilesPath, "Record Files"},     {AppFolders::reversedFilesPath, "Reversed Files"},
        {AppFolders::convertedFilesPath, "Converted Files"}, {AppFolders::snapshotsPath, "Snapshots"},
        {AppFolders::otherFilesPath, "Other Files"},
    };
    for (const auto &folder : folders) {
        SCOPED_TRACE(folder.name);
        const QString expected = movies + "/" + folder.name;
        ASSERT_TRUE(isFolder(expected)); // made by createAll
        // The folder must be gone first, or the next two checks would pass on the one createAll
        // made.
        ASSERT_TRUE(QDir(expected).removeRecursively());
        EXPECT_EQ(folder.function(), expected); // and made again on demand
        EXPECT_TRUE(isFolder(expected));
    }
    EXPECT_TRUE(isFolder(AppFolders::presetsPath()));
}

TEST(AppFolders, AFileInTheWayIsLeftAndThePathStillReturned)
{
    const QString snapshots = AppFolders::snapshotsPath();
    // A file cannot be created under the name of an existing folder, so the folder goes first.
    ASSERT_TRUE(QDir(snapshots).removeRecursively());
    touch(snapshots);
    EXPECT_EQ(AppFolders::snapshotsPath(), snapshots);
    EXPECT_TRUE(QFileInfo(snapshots).isFile()); // the user's file is not replaced
    // Clears the way again, so the last check can show that the folder comes back once nothing
    // blocks it.
    ASSERT_TRUE(QFile::remove(snapshots));
    EXPECT_TRUE(isFolder(AppFolders::snapshotsPath()));

    // With "Other Files" blocked, the start-up creation says so (and does not crash).
    const QString others = AppFolders::otherFilesPath();
    ASSERT_TRUE(QDir(others).removeRecursively());
    touch(others);
    EXPECT_FALSE(AppFolders::createAll());
    ASSERT_TRUE(QFile::remove(others));
    EXPECT_TRUE(AppFolders::createAll());
}

TEST(AppFolders, EmptyingOneDocumentLeavesEveryoneElsesFiles)
{
    const QString process = AppFolders::processTempFilesPath();
    EXPECT_EQ(QFileInfo(process).path(), AppFolders::tempFilesPath());
    // For process 4321 the name starts with "4321-". What follows the dash tells apart two
    // processes that were given the same pid at different times.
    EXPECT_TRUE(QFileInfo(process).fileName().startsWith(QString::number(QCoreApplication::applicationPid()) + "-"));

    const QString first = AppFolders::documentTempFilesPath("document-1");
    const QString second = AppFolders::documentTempFilesPath("document-2");
    ASSERT_TRUE(isFolder(first));
    ASSERT_TRUE(isFolder(second));
    EXPECT_EQ(QFileInfo(first).path(), process);
    touch(first + "/audio.caf");
    touch(first + "/frame.tiff");
    // A subfolder with a file in it shows that emptying removes the entries directly inside the
    // document's folder but does not descend.
    QDir().mkpath(first + "/sub");
    touch(first + "/sub/kept.caf");
    // The link is made before its target exists and dangles until the next line creates the file.
    // It points into the other document's folder, so following it would delete a file there.
    QFile::link(second + "/other.caf", first + "/link.caf");
    touch(second + "/other.caf");
    touch(process + "/shared.tmp");

    AppFolders::emptyDocumentTempFiles("document-1");
    // Hidden and System are included so that dot files and broken links left behind would be
    // listed too.
    EXPECT_EQ(QDir(first).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
              QStringList{"sub"});
    EXPECT_TRUE(QFile::exists(first + "/sub/kept.caf"));
    EXPECT_TRUE(QFile::exists(second + "/other.caf")); // the link went, not its target
    EXPECT_TRUE(QFile::exists(process + "/shared.tmp"));

    // None of these can name a folder directly below the process folder: "." would be that folder
    // itself, ".." its parent, and "a/b" a level deeper. They give an empty path, and emptying
    // them must leave the files checked below alone.
    for (const QString &bad : {QString(), QString("."), QString(".."), QString("a/b"), QString("x") + QChar(0)}) {
        EXPECT_TRUE(AppFolders::documentTempFilesPath(bad).isEmpty());
        AppFolders::emptyDocumentTempFiles(bad);
    }
    EXPECT_TRUE(QFile::exists(process + "/shared.tmp"));
    EXPECT_TRUE(QFile::exists(second + "/other.caf"));
}

TEST(AppFolders, StaleProcessFoldersAreRemovedAtLaunch)
{
    const QString temp = AppFolders::tempFilesPath();
    const QString own = AppFolders::processTempFilesPath();
    touch(own + "/mine.tmp");

    // The parent process runs; its start time is the 22nd field of its stat line.
    QFile stat(QString("/proc/%1/stat").arg(::getppid()));
    ASSERT_TRUE(stat.open(QIODevice::ReadOnly));
    const QByteArray line = stat.readAll();
    // The command name in parentheses may itself contain spaces or brackets, so the split starts
    // after the last ")" and the space behind it. The first piece is then field 3, which puts
    // field 22 at index 19.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    const QString parent = QString("%1-%2").arg(::getppid()).arg(QString(fields.value(19)));

    const QString gone = "999999999-12345"; // beyond any pid
    const QString reused = QString("%1-1").arg(::getppid()); // a live pid, but another process
    QTemporaryDir outside;
    touch(outside.filePath("precious"));
    // Only gone and reused should disappear. The parent is still running, and "notes" and
    // "123-abc" are not two numbers joined by a dash.
    for (const QString &name : {parent, gone, reused, QString("notes"), QString("123-abc")}) {
        QDir().mkpath(temp + "/" + name + "/document/sub");
        touch(temp + "/" + name + "/document/file");
    }
    // This link and the plain file after it have names of the right form and unused pids, so only
    // their kind can save them.
    QFile::link(outside.path(), temp + "/999999998-1");
    touch(temp + "/999999997-1");

    AppFolders::removeStaleProcessTempFolders();
    EXPECT_TRUE(QFile::exists(own + "/mine.tmp"));
    EXPECT_TRUE(QFile::exists(temp + "/" + parent + "/document/file"));
    EXPECT_FALSE(QFileInfo::exists(temp + "/" + gone));
    EXPECT_FALSE(QFileInfo::exists(temp + "/" + reused));
    EXPECT_TRUE(QFile::exists(temp + "/notes/document/file"));
    EXPECT_TRUE(QFile::exists(temp + "/123-abc/document/file"));
    EXPECT_TRUE(QFileInfo(temp + "/999999998-1").isSymLink()); // links are not followed
    EXPECT_TRUE(QFile::exists(outside.filePath("precious")));
    EXPECT_TRUE(QFileInfo(temp + "/999999997-1").isFile());

    // Removes what the clean-up rightly kept. The link test comes first because QDir would open
    // the folder behind the link and delete its contents.
    for (const QString &name : {parent, QString("notes"), QString("123-abc"), QString("999999998-1"), QString("999999997-1")}) {
        const QFileInfo entry(temp + "/" + name);
        if (entry.isSymLink() || entry.isFile())
            QFile::remove(entry.filePath());
        else
            QDir(entry.filePath()).removeRecursively();
    }
}
