// Each library file's number is its own, whatever the extension and whichever road added the
// item: the user's imports, and the program's own (a reversed clip, a voice-over recording, a
// snapshot's TIFF), in any window. A library whose index already gives one number to two
// files shows both.

#include "LibraryTestSupport.h"

#include "platform/foundation/BookmarkData.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "support/MediaFixtures.h"

namespace librarynumberingtest {

QStringList itemNames(const LibraryBrowserController &library)
{
    QStringList names;
    for (const MediaImageRef &item : library.mediaObjects())
        names << QFileInfo(item->imagePathKey).fileName();
    return names;
}

QVariantMap indexOf(const QString &folder)
{
    return KeyedUnarchiver::unarchiveObjectWithFile(QDir(folder).filePath("paths")).toMap();
}

TEST_F(LibraryFixture, EveryRoadIntoTheLibraryTakesANumberNoOtherItemHolds)
{
    const QString movie = MediaFixtures::noAudio();
    const QString recording = source("Intro.m4a");
    ASSERT_TRUE(MediaFixtures::runFfmpeg({"-f", "lavfi", "-i", "sine=d=0.2", "-c:a", "aac", recording}));
    TestLibrary first(home.path()), second(home.path());
    // The user's picture, then the program's own: the reversed movie, the recording and the
    // snapshot (a TIFF copied as it is), each added alone as its caller adds it.
    ASSERT_TRUE(first.importChosenMediaURLs(urls({picture("still.png")})));
    ASSERT_TRUE(first.setupMediaURLs(urls({movie})));
    ASSERT_TRUE(second.setupMediaURLs(urls({recording})));
    ASSERT_TRUE(first.setupMediaURLs(urls({picture("snapshot.tiff")})));
    // A rebuild lists the folder in the file system's order.
    for (const LibraryBrowserController *window : {&first, &second}) {
        QStringList names = itemNames(*window);
        names.sort();
        EXPECT_EQ(names, QStringList({"mLibrary_0.png", "mLibrary_1.tiff", "mLibrary_2.tiff", "mLibrary_3.tiff"}));
    }
}

TEST_F(LibraryFixture, AnIndexGivingOneNumberToTwoFilesShowsBoth)
{
    TestLibrary window(home.path());
    window.getAppSupportMediaLibraryPath(); // made on demand
    const QString still = picture("still.png");
    const QString table = textFile("Look.cube");
    ASSERT_TRUE(QFile::copy(still, libraryFile("mLibrary_0.png")));
    ASSERT_TRUE(QFile::copy(picture("tile.tiff"), libraryFile("mLibrary_0.tiff")));
    ASSERT_TRUE(KeyedArchiver::archiveRootObjectToFile(
        QVariantMap{{"mLibrary_0.png", BookmarkData::bookmarkDataWithPath(still)},
                    {"mLibrary_0.png.type", 0},
                    {"mLibrary_0.tiff", BookmarkData::bookmarkDataWithPath(table)},
                    {"mLibrary_0.tiff.type", 3}},
        libraryFile("paths")));

    window.updateDataSourceWithURLsArray(FileManager::folderListing(library()));
    QStringList shown = itemNames(window);
    shown.sort();
    EXPECT_EQ(shown, QStringList({"mLibrary_0.png", "mLibrary_0.tiff"}));

    // Both stay through an import (which takes a number of its own) and the removal of one.
    ASSERT_TRUE(window.setupMediaURLs(urls({picture("new.png")})));
    EXPECT_EQ(itemNames(window).last(), "mLibrary_1.png");
    window.setIndexOfRemovedItem(itemNames(window).indexOf("mLibrary_0.tiff"));
    window.removeLibraryMedia();
    EXPECT_EQ(itemNames(window), QStringList({"mLibrary_0.png", "mLibrary_1.png"}));
    EXPECT_TRUE(FileManager::contentsEqualAtPath(libraryFile("mLibrary_0.png"), still));
    const QVariantMap index = indexOf(library());
    EXPECT_TRUE(index.contains("mLibrary_0.png"));
    EXPECT_EQ(index.value("mLibrary_0.png.type").toLongLong(), 0);
    EXPECT_FALSE(index.contains("mLibrary_0.tiff"));
    EXPECT_TRUE(QFile::exists(table));
}

} // namespace librarynumberingtest
