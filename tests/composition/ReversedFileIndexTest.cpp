/*
 * Checks how reversed copies of movies are named, recorded and found again, using real files in a
 * temporary folder that is new for every test. Names are worked out from the source name and what
 * the folder already holds. The index maps a source's bookmark to its copy's bookmark, and a
 * lookup by source path also removes the entries it finds dead, so the order of the steps in each
 * test matters.
 */
#include <gtest/gtest.h>

#include "composition/ReversedFileIndex.h"

#include "platform/foundation/BookmarkData.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace reversedfileindextest {

// Opening for writing truncates, so a second call on the same path replaces the content. A failed
// open ends only this helper; the calling test goes on.
void touch(const QString &path, const QByteArray &bytes = "x")
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace reversedfileindextest

TEST(ReversedFileIndex, NamesTheCopyByTheSourceAndTheFirstFreeNumber)
{
    using reversedfileindextest::touch;
    QTemporaryDir dir;
    const QString folder = dir.path();
    touch(dir.filePath("name_reverse.mov"));
    touch(dir.filePath("name_reverse 2.mov"));
    QDir(folder).mkdir("busy_reverse.mov"); // a folder takes its name too
    // The first copy has no number and the next is 2, so with "name_reverse.mov" and "name_reverse
    // 2.mov" taken, name.mov gets 3. Only the last suffix is cut off; mp4 and m4v are matched in
    // any case and written in lower case, and other suffixes, or none, give mov.
    const struct {
        const char *source;
        const char *name;
        FileType type;
    } cases[] = {
        {"/media/name.mov", "name_reverse 3.mov", FileTypeQuickTimeMovie},
        {"/media/clip.MP4", "clip_reverse.mp4", FileTypeMPEG4},
        {"/media/clip.m4V", "clip_reverse.m4v", FileTypeM4V},
        {"/media/clip.avi", "clip_reverse.mov", FileTypeQuickTimeMovie},
        {"/media/my.holiday.mkv", "my.holiday_reverse.mov", FileTypeQuickTimeMovie},
        {"/media/noextension", "noextension_reverse.mov", FileTypeQuickTimeMovie},
        {"/media/busy.mov", "busy_reverse 2.mov", FileTypeQuickTimeMovie},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.source);
        const ReversedFileIndex::Destination d = ReversedFileIndex::destinationFor(folder, c.source);
        EXPECT_EQ(d.path, dir.filePath(c.name));
        EXPECT_EQ(d.fileType, c.type);
    }
}

TEST(ReversedFileIndex, LookUpReusesUsableCopiesAndDropsDeadEntries)
{
    using reversedfileindextest::touch;
    QTemporaryDir dir;
    const QString index = ReversedFileIndex::indexPath(dir.path());
    EXPECT_EQ(index, dir.filePath("references"));
    for (const char *name : {"a.mov", "b.mov", "c.mov", "a_reverse.mov", "b_reverse.mov", "c_reverse.mov", "other.mov"})
        touch(dir.filePath(name));
    // Makes a fresh bookmark on each call. The comparisons below rely on an unchanged file giving
    // equal bytes every time, and the files must exist first.
    const auto bookmark = [&](const char *name) { return BookmarkData::bookmarkDataWithPath(dir.filePath(name)); };

    // Nothing yet: a missing index is empty and finds nothing.
    EXPECT_TRUE(ReversedFileIndex::read(index).isEmpty());
    EXPECT_FALSE(ReversedFileIndex::lookUp(index, dir.filePath("a.mov")));

    ASSERT_TRUE(ReversedFileIndex::record(index, bookmark("a.mov"), bookmark("a_reverse.mov")));
    ASSERT_TRUE(ReversedFileIndex::record(index, bookmark("b.mov"), bookmark("b_reverse.mov")));
    ASSERT_TRUE(ReversedFileIndex::record(index, bookmark("c.mov"), bookmark("c_reverse.mov")));
    // A second record under the same key keeps the first value.
    ASSERT_TRUE(ReversedFileIndex::record(index, bookmark("a.mov"), bookmark("other.mov")));
    // Four records under three different keys leave three entries.
    ASSERT_EQ(ReversedFileIndex::read(index).size(), 3);

    const auto found = ReversedFileIndex::lookUp(index, dir.filePath("a.mov"));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->path, dir.filePath("a_reverse.mov"));
    EXPECT_EQ(found->bookmarkData, bookmark("a_reverse.mov"));

    // A deleted copy drops its entry; a source changed since (its key stale) drops its entry.
    ASSERT_TRUE(QFile::remove(dir.filePath("b_reverse.mov")));
    EXPECT_FALSE(ReversedFileIndex::lookUp(index, dir.filePath("b.mov")));
    // The new content has another length, so the bookmark recorded for c.mov no longer fits the
    // file although its path is the same and its copy still exists.
    touch(dir.filePath("c.mov"), "changed, so the bookmark is stale");
    EXPECT_FALSE(ReversedFileIndex::lookUp(index, dir.filePath("c.mov")));
    // Reading the index again shows that the lookups changed the stored file and not just their
    // answer: of a, b and c only a remains.
    const ReversedFileIndex::Entries left = ReversedFileIndex::read(index);
    ASSERT_EQ(left.size(), 1);
    EXPECT_TRUE(left.contains(bookmark("a.mov")));

    // A copy replaced by a folder is no copy.
    ASSERT_TRUE(QFile::remove(dir.filePath("a_reverse.mov")));
    // The file has to be gone before this, because a folder cannot be made under a name in use.
    ASSERT_TRUE(QDir(dir.path()).mkdir("a_reverse.mov"));
    EXPECT_FALSE(ReversedFileIndex::lookUp(index, dir.filePath("a.mov")));
    EXPECT_TRUE(ReversedFileIndex::read(index).isEmpty());
}

TEST(ReversedFileIndex, ForeignOrDamagedIndexesReadAsEmpty)
{
    using reversedfileindextest::touch;
    QTemporaryDir dir;
    const QString index = ReversedFileIndex::indexPath(dir.path());
    touch(index, "not an archive");
    EXPECT_TRUE(ReversedFileIndex::read(index).isEmpty());
    // Recording over a damaged index starts a new one.
    touch(dir.filePath("s.mov"));
    touch(dir.filePath("r.mov"));
    const QByteArray s = BookmarkData::bookmarkDataWithPath(dir.filePath("s.mov"));
    const QByteArray r = BookmarkData::bookmarkDataWithPath(dir.filePath("r.mov"));
    ASSERT_TRUE(ReversedFileIndex::record(index, s, r));
    EXPECT_EQ(ReversedFileIndex::read(index), (ReversedFileIndex::Entries{{s, r}}));
    QFile::remove(index);
    // With a folder at the index path there is nothing to read and no file can be written, so
    // reading gives an empty result while recording reports failure.
    QDir(dir.path()).mkdir("references");
    EXPECT_TRUE(ReversedFileIndex::read(index).isEmpty());
    EXPECT_FALSE(ReversedFileIndex::record(index, s, r));
}
