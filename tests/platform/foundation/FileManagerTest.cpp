/*
 * Checks folder listing, content comparison, trashing and revealing against real files. Each test
 * builds its tree in its own QTemporaryDir, which deletes it at the end of the scope, and stops at
 * once if a fixture cannot be made. The listing and comparison tests put links, folders and named
 * pipes beside plain files, because those are what the code must tell apart. The viewer test
 * passes in its own two functions, one for the request to show a URI and one for opening a folder;
 * they only record their calls, so no desktop program starts.
 */
#include "platform/foundation/FileManager.h"
#include "platform/foundation/FileViewer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Replaces whatever the file held, and succeeds only if it opened and took all the bytes.
bool write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Keeps bare names in a set, so the order of a listing does not matter and a name listed twice
// counts once.
QSet<QString> names(const QList<QUrl> &urls)
{
    QSet<QString> out;
    for (const QUrl &u : urls)
        out << QFileInfo(u.toLocalFile()).fileName();
    return out;
}

// Files, links to files and special files are listed; folders, links to folders, broken
// links, hidden entries and what lies in subfolders are not.
TEST(FileManagerTest, FolderListingKeepsTheFilesOfOneFolder)
{
    QTemporaryDir dir;
    const QString d = dir.path();
    ASSERT_TRUE(write(d + "/mLibrary_0.tiff", "a"));
    ASSERT_TRUE(write(d + "/paths", "b"));
    ASSERT_TRUE(write(d + "/.hidden", "c"));
    ASSERT_TRUE(write(d + "/with space and ü.jpg", "d"));
    ASSERT_TRUE(QDir(d).mkpath("sub/deeper"));
    ASSERT_TRUE(write(d + "/sub/inner.tiff", "e"));
    // The first argument is the target, the second the path of the link itself.
    ASSERT_TRUE(QFile::link(d + "/paths", d + "/link to file"));
    ASSERT_TRUE(QFile::link(d + "/sub", d + "/link to folder"));
    ASSERT_TRUE(QFile::link(d + "/gone", d + "/broken link"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(d + "/pipe").constData(), 0600), 0);

    const QList<QUrl> listed = FileManager::folderListing(d);
    EXPECT_EQ(names(listed), (QSet<QString>{"mLibrary_0.tiff", "paths", "with space and ü.jpg", "link to file", "pipe"}));
    for (const QUrl &u : listed) {
        EXPECT_TRUE(u.isLocalFile());
        EXPECT_EQ(QFileInfo(u.toLocalFile()).absolutePath(), QFileInfo(d).absoluteFilePath());
    }
    EXPECT_TRUE(FileManager::folderListing(d + "/missing").isEmpty());
    EXPECT_TRUE(FileManager::folderListing(d + "/paths").isEmpty()) << "a file is no folder";
    EXPECT_TRUE(FileManager::folderListing({}).isEmpty());
    // An unreadable folder lists nothing (root reads it all the same).
    ASSERT_TRUE(QFile::setPermissions(d + "/sub", QFileDevice::WriteOwner));
    // Tested by asking rather than by user, since root passes the permission check and would still
    // see inner.tiff.
    if (!QFileInfo(d + "/sub").isReadable()) {
        EXPECT_TRUE(FileManager::folderListing(d + "/sub").isEmpty());
    }
    // Without these rights back, the temporary folder could not be emptied when the test ends.
    QFile::setPermissions(d + "/sub", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST(FileManagerTest, ContentsAreComparedBySizeThenByte)
{
    QTemporaryDir dir;
    const QString d = dir.path();
    QByteArray big(700 * 1024, 'x'); // several pieces
    // Breaks up the run of 'x' with the low byte of the index: big[4099] becomes 3, as 4099 = 16 *
    // 256 + 3. A comparison that lined up the wrong pieces would then find a difference.
    for (int i = 0; i < big.size(); i += 4099)
        big[i] = char(i);
    QByteArray lastDiffers = big;
    // The size stays the same, so only reading to the very end finds this. The last index, 716799,
    // is no multiple of 4099, so the byte was 'x' and really changes.
    lastDiffers[lastDiffers.size() - 1] = 'y';
    ASSERT_TRUE(write(d + "/a", big));
    ASSERT_TRUE(write(d + "/same", big));
    ASSERT_TRUE(write(d + "/last byte", lastDiffers));
    ASSERT_TRUE(write(d + "/shorter", big.left(big.size() - 1)));
    ASSERT_TRUE(write(d + "/empty", {}));
    ASSERT_TRUE(write(d + "/empty too", {}));
    ASSERT_TRUE(QFile::link(d + "/a", d + "/link"));
    ASSERT_TRUE(QDir(d).mkdir("folder"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(d + "/pipe").constData(), 0600), 0);
    struct Case
    {
        const char *a, *b;
        bool equal;
    };
    // The same path twice is not enough to be equal: a folder or a pipe against itself gives
    // false, while a link counts as the file it leads to.
    const Case cases[] = {
        {"a", "same", true},       {"a", "a", true},         {"a", "link", true},
        {"empty", "empty too", true}, {"a", "last byte", false}, {"a", "shorter", false},
        {"a", "missing", false},   {"folder", "folder", false}, {"pipe", "pipe", false} /* never waits */,
        {"a", "", false},
    };
    // An empty name for b is passed as an empty path; joined to the folder like the others it
    // would name the folder itself.
    for (const Case &c : cases)
        EXPECT_EQ(FileManager::contentsEqualAtPath(d + "/" + c.a, *c.b ? d + "/" + c.b : QString()), c.equal)
            << c.a << " / " << c.b;
}

TEST(FileManagerTest, ItemsGoToTheTrash)
{
    QTemporaryDir dir;
    const QString file = dir.path() + "/take me.mov";
    ASSERT_TRUE(write(file, "bytes"));
    // Receives the item's new path. The trash may rename an item whose name is already taken, so
    // only the folder is checked, not the name.
    QString where;
    ASSERT_TRUE(FileManager::trashItemAtPath(file, &where));
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_TRUE(QFileInfo::exists(where));
    EXPECT_TRUE(where.startsWith(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Trash/"))
        << qPrintable(where);
    EXPECT_FALSE(FileManager::trashItemAtPath(file)) << "nothing left to move";
    EXPECT_FALSE(FileManager::trashItemAtPath({}));
}

// The file manager gets the file's URI, never a command line; without an answer the file's
// folder is opened instead.
TEST(FileViewerTest, RevealsByURIAndFallsBackToTheFolder)
{
    QTemporaryDir dir;
    // Holds what a shell or a URI gives a meaning to: quotes, a command substitution, backticks, a
    // line break, a percent sign and a letter outside ASCII.
    const QString name = "a b'$(touch pwned)`x`;\n\"ü%.mov";
    const QString file = dir.path() + "/" + name;
    ASSERT_TRUE(write(file, "bytes"));
    for (bool answered : {true, false}) {
        SCOPED_TRACE(answered);
        QStringList asked;
        QList<QUrl> opened;
        const FileViewer viewer(
            [&](const QString &uri, std::function<void(bool)> done) {
                asked << uri;
                // Answers within the call, so the fallback, if there is one, has already happened
                // when reveal() returns.
                done(answered);
            },
            [&](const QUrl &folder) {
                opened << folder;
                return true;
            });
        EXPECT_TRUE(viewer.reveal(file));
        ASSERT_EQ(asked.size(), 1);
        EXPECT_TRUE(asked[0].startsWith("file:///"));
        // These characters must arrive percent-encoded, a space as %20, and decoding must give
        // back the exact path.
        EXPECT_FALSE(asked[0].contains(' ') || asked[0].contains('\n') || asked[0].contains('"')) << qPrintable(asked[0]);
        EXPECT_EQ(QUrl(asked[0]).toLocalFile(), QFileInfo(file).absoluteFilePath());
        EXPECT_EQ(opened, answered ? QList<QUrl>{} : QList<QUrl>{QUrl::fromLocalFile(QFileInfo(dir.path()).absoluteFilePath())});
    }
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/pwned"));

    // A relative path is taken from the working folder; nothing is asked about a missing one.
    int asks = 0;
    const FileViewer counting([&](const QString &, std::function<void(bool)> done) { ++asks, done(true); },
                              [](const QUrl &) { return true; });
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    EXPECT_TRUE(counting.reveal(name));
    // The working folder belongs to the whole process, so it is put back before other tests depend
    // on it.
    QDir::setCurrent(previous);
    EXPECT_FALSE(counting.reveal(dir.path() + "/missing.mov"));
    EXPECT_FALSE(counting.reveal({}));
    // The one request came from the relative name; the missing file and the empty path were turned
    // down before asking.
    EXPECT_EQ(asks, 1);
}

} // namespace
