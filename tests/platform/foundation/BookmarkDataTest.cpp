/*
 * Makes bookmark data for files in a temporary folder, changes the disk or the bytes, and checks
 * which path comes back and whether it is marked stale. The fixture gives each test its own
 * folder, one file and the bookmark of that file. Resolving goes from the stored path to a search
 * of the same folder, and gives an empty path when neither finds the file. Stale means that a path
 * was found but no longer matches what was recorded, so a failed resolution reports it as false.
 * Damaged data has to fail in the same quiet way as a missing file.
 */
#include <gtest/gtest.h>

#include "platform/foundation/BookmarkData.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>

#include <sys/stat.h>

namespace bookmarkdatatest {

// Creates the file or replaces its content. It is void because the ASSERT macros need that.
void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(content), content.size());
}

// The folder and what is left in it are deleted with the fixture, so tests may rename and remove
// files freely.
class BookmarkDataTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath("clip one.mov");
        writeFile(path, "movie bytes");
        data = BookmarkData::bookmarkDataWithPath(path);
        ASSERT_FALSE(data.isEmpty());
    }

    QTemporaryDir dir;
    QString path;
    QByteArray data;
};

TEST_F(BookmarkDataTest, ResolvesTheSameFile)
{
    // Set to the opposite of the expected answer, so the check fails if resolve does not write to
    // it. The tests below do the same.
    bool stale = true;
    EXPECT_EQ(BookmarkData::resolve(data, &stale), path);
    EXPECT_FALSE(stale);
    // Compares the bytes themselves: the same unchanged file must give identical data, whether it
    // is named by URL or by path.
    EXPECT_EQ(BookmarkData::bookmarkDataWithURL(QUrl::fromLocalFile(path)), data);
    EXPECT_EQ(BookmarkData::resolveURL(data, &stale), QUrl::fromLocalFile(path));
    // A relative path is recorded as the absolute one.
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path());
    EXPECT_EQ(BookmarkData::bookmarkDataWithPath("clip one.mov"), data);
    // The working directory belongs to the whole process, and the temporary folder is about to be
    // deleted, so it is put back.
    QDir::setCurrent(previous);
}

TEST_F(BookmarkDataTest, ReplacedFileResolvesToItsPathButStale)
{
    ASSERT_TRUE(QFile::remove(path));
    // A new file with other content and another length at the old path. The path still leads
    // somewhere, so it is returned, but marked stale.
    writeFile(path, "another, longer movie");
    bool stale = false;
    EXPECT_EQ(BookmarkData::resolve(data, &stale), path);
    EXPECT_TRUE(stale);
}

TEST_F(BookmarkDataTest, FileRenamedInItsFolderIsFoundAndStale)
{
    // A second file in the folder, so that the search has to recognise the right one and cannot
    // take whatever it finds first.
    writeFile(dir.filePath("other.mov"), "unrelated");
    const QString renamed = dir.filePath("renamed.mov");
    ASSERT_TRUE(QFile::rename(path, renamed));
    bool stale = false;
    EXPECT_EQ(BookmarkData::resolve(data, &stale), renamed);
    EXPECT_TRUE(stale);
}

TEST_F(BookmarkDataTest, DeletedOrNonRegularFilesResolveToNothing)
{
    const struct {
        const char *name;
        std::function<void()> replace;
    } cases[] = {
        {"deleted", [] {}},
        {"folder in its place", [&] { ASSERT_TRUE(QDir().mkdir(path)); }},
        {"FIFO in its place", [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case left: remove() takes away a file or FIFO, and rmdir() an
        // empty folder. Whichever does not apply simply fails, so the results are not checked.
        QFile::remove(path);
        QDir().rmdir(path);
        c.replace();
        bool stale = true;
        EXPECT_TRUE(BookmarkData::resolve(data, &stale).isEmpty());
        EXPECT_FALSE(stale);
    }
    // Nor can bookmark data be made for them.
    EXPECT_TRUE(BookmarkData::bookmarkDataWithPath(path).isEmpty()); // the FIFO
    // A folder, a missing file, an empty path and a URL that is not a local file are refused when
    // the data is made, with empty data as the sign.
    EXPECT_TRUE(BookmarkData::bookmarkDataWithPath(dir.path()).isEmpty());
    EXPECT_TRUE(BookmarkData::bookmarkDataWithPath(dir.filePath("missing")).isEmpty());
    EXPECT_TRUE(BookmarkData::bookmarkDataWithPath(QString()).isEmpty());
    EXPECT_TRUE(BookmarkData::bookmarkDataWithURL(QUrl("https://example.com/a.mov")).isEmpty());
}

// A file whose folder was moved away, or has a file in its place, leads nowhere; a folder back
// in its place with the file renamed in it is searched again.
TEST_F(BookmarkDataTest, AFileWhoseFolderIsGoneResolvesToNothing)
{
    const QString folder = dir.filePath("media");
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString inFolder = QDir(folder).filePath("clip.mov");
    writeFile(inFolder, "movie bytes");
    const QByteArray bookmark = BookmarkData::bookmarkDataWithPath(inFolder);
    ASSERT_FALSE(bookmark.isEmpty());
    const QString away = dir.filePath("moved away");
    // The file itself still exists, only under another folder. The search does not leave the
    // recorded folder, so nothing is found.
    ASSERT_TRUE(QDir().rename(folder, away));
    EXPECT_TRUE(BookmarkData::resolve(bookmark).isEmpty()) << "the folder is gone";
    writeFile(folder, "a file where the folder was");
    EXPECT_TRUE(BookmarkData::resolve(bookmark).isEmpty()) << "a file in the folder's place";
    ASSERT_TRUE(QFile::remove(folder));
    ASSERT_TRUE(QDir().rename(away, folder));
    // With the folder back, a new name inside it is enough for the search to succeed, which shows
    // that the earlier failures left nothing behind in the bookmark.
    ASSERT_TRUE(QFile::rename(inFolder, QDir(folder).filePath("renamed.mov")));
    EXPECT_EQ(BookmarkData::resolve(bookmark), QDir(folder).filePath("renamed.mov"));
}

// A run of resolutions looks a gone folder up once: the later files of that folder resolve to
// nothing without a look-up, even once the folder is back, which the next run sees; a folder
// that is there, with its file gone, is not counted as gone.
TEST_F(BookmarkDataTest, ARunLooksAGoneFolderUpOnce)
{
    const QString folder = dir.filePath("media");
    ASSERT_TRUE(QDir().mkdir(folder));
    QList<QByteArray> bookmarks;
    // Two files in one folder: the first resolution finds the folder gone, and the second shows
    // that this was remembered.
    for (const char *name : {"one.mov", "two.mov"}) {
        writeFile(QDir(folder).filePath(name), "movie bytes");
        bookmarks << BookmarkData::bookmarkDataWithPath(QDir(folder).filePath(name));
        ASSERT_FALSE(bookmarks.last().isEmpty());
    }
    const QString away = dir.filePath("moved away");
    ASSERT_TRUE(QDir().rename(folder, away));

    BookmarkData::GoneFolders gone;
    EXPECT_TRUE(BookmarkData::resolve(bookmarks[0], nullptr, &gone).isEmpty());
    EXPECT_TRUE(gone.contains(folder));
    // two.mov can be found again from here on, so an empty answer below can only come from the
    // remembered set. The same call without the set finds the file.
    ASSERT_TRUE(QDir().rename(away, folder));
    EXPECT_TRUE(BookmarkData::resolve(bookmarks[1], nullptr, &gone).isEmpty()) << "the run knows the folder gone";
    EXPECT_EQ(BookmarkData::resolve(bookmarks[1]), QDir(folder).filePath("two.mov"));

    BookmarkData::GoneFolders next;
    EXPECT_EQ(BookmarkData::resolve(bookmarks[1], nullptr, &next), QDir(folder).filePath("two.mov"));
    // This file lies directly in the temporary folder, which still exists, so its failure must not
    // add that folder to the set.
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_TRUE(BookmarkData::resolve(data, nullptr, &next).isEmpty());
    EXPECT_FALSE(next.contains(QFileInfo(path).path())) << "the folder of a gone file is still there";
}

TEST_F(BookmarkDataTest, DamagedDataResolvesToNothing)
{
    // Forges data with a path of the test's choice. The first 44 bytes are kept, the path length
    // is written into the last four of them in big-endian order, and the path bytes follow. For
    // "clip one.mov" the length is 12, stored as 00 00 00 0C. The length therefore matches, and
    // only the path itself can be the reason for refusal.
    auto withPath = [&](const QByteArray &stored) {
        QByteArray forged = data.left(44);
        qToBigEndian<quint32>(quint32(stored.size()), forged.data() + 40);
        return forged + stored;
    };
    QByteArray otherVersion = data;
    otherVersion[5] = 9;
    // Where the bytes contain a NUL, the length is passed to QByteArray explicitly; without it the
    // array would end at the first NUL.
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"foreign bytes", QByteArray("book\x00\x01 whatever data of the right kind of length to pass", 56)},
        {"other version", otherVersion},
        {"length beyond the data", data.left(data.size() - 1)},
        {"trailing bytes", data + "x"},
        {"relative path", withPath("clip one.mov")},
        {"path with ..", withPath(QFile::encodeName(dir.path()) + "/../x/clip one.mov")},
        {"path with NUL", withPath(QFile::encodeName(path) + QByteArray("\0x", 2))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        bool stale = true;
        EXPECT_TRUE(BookmarkData::resolve(c.bytes, &stale).isEmpty());
        EXPECT_FALSE(stale);
    }
    // Tries every shorter prefix, from no bytes to one byte short of the full data, so a cut at
    // any point must be noticed.
    for (qsizetype length = 0; length < data.size(); ++length)
        EXPECT_TRUE(BookmarkData::resolve(data.left(length)).isEmpty()) << length;
}

TEST_F(BookmarkDataTest, LastKnownPathNeedsNoFile)
{
    // Worked out while the file still exists, though only from the path text, since
    // absoluteFilePath() and cleanPath() do not resolve links.
    const QString canonical = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_TRUE(BookmarkData::resolve(data).isEmpty());
    // Reads the path out of the data without looking at the disk, so it still answers where
    // resolve gives nothing. It checks the data all the same: one missing byte gives an empty
    // path.
    EXPECT_EQ(BookmarkData::lastKnownPath(data), canonical);
    EXPECT_TRUE(BookmarkData::lastKnownPath(data.left(data.size() - 1)).isEmpty());
    EXPECT_TRUE(BookmarkData::lastKnownPath(QByteArray()).isEmpty());
}

} // namespace bookmarkdatatest
