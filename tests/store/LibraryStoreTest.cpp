/*
 * Checks what the library keeps on disk and in memory: numbered picture files, the index named
 * "paths" that ties each to its source, and the items a window shows. The tests import, reimport,
 * remove and rebuild through one or more windows on the same home folder, then compare the
 * window's items with the folder and the unarchived index. Several damage or bypass that state on
 * purpose, with lost sources, stray files, a broken index or named pipes, to pin down what must
 * survive. The alert presenters are shared by the whole program, so a test that sets one clears it
 * again.
 */
#include "LibraryTestSupport.h"

#include "composition/ReversedFileIndex.h"
#include "controls/Alert.h"
#include "platform/foundation/BookmarkData.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/imagebrowser/ImageBrowser.h"
#include "support/MediaFixtures.h"
#include "support/NamedPipe.h"
#include "support/ProjectGenerators.h"

namespace {

// Each item has two entries in the index: its file name leads to the bookmark of the source, and
// the name with ".type" added leads to its kind. A folder without a readable index gives an empty
// map.
QVariantMap indexOf(const QString &folder)
{
    return KeyedUnarchiver::unarchiveObjectWithFile(QDir(folder).filePath("paths")).toMap();
}

// Names come in the order of the window's items, which is the order of import and not of the
// numbers.
QStringList itemNames(const LibraryBrowserController &library)
{
    QStringList names;
    for (const MediaImageRef &item : library.mediaObjects())
        names << QFileInfo(item->imagePathKey).fileName();
    return names;
}

} // namespace

TEST_F(LibraryFixture, NamesTakeTheLowestFreeNumberAndTheIndexRecordsEachItem)
{
    TestLibrary window(home.path());
    ASSERT_TRUE(window.setupMediaURLs(urls({picture("a.jpg"), picture("b.png")})));
    // Numbering goes on across imports, so these take 2 and 3. The table is no picture that could
    // be copied, so its file is a TIFF made for it.
    ASSERT_TRUE(window.setupMediaURLs(urls({picture("c.jpg"), textFile("Warm.CUBE")})));
    EXPECT_EQ(itemNames(window), QStringList({"mLibrary_0.jpg", "mLibrary_1.png", "mLibrary_2.jpg", "mLibrary_3.tiff"}));

    // The copy is the source's bytes; the index holds bookmark and kind of each item.
    EXPECT_TRUE(FileManager::contentsEqualAtPath(libraryFile("mLibrary_0.jpg"), source("a.jpg")));
    const QVariantMap index = indexOf(library());
    // The bookmark leads to the user's file, not to the copy in the library folder.
    EXPECT_EQ(BookmarkData::resolve(index.value("mLibrary_2.jpg").toByteArray()), source("c.jpg"));
    EXPECT_EQ(index.value("mLibrary_1.png.type").toLongLong(), 0);
    EXPECT_EQ(index.value("mLibrary_3.tiff.type").toLongLong(), 3);
    // One entry for each item: the kinds are not counted here.
    EXPECT_EQ(window.mediaURLs().size(), 4);

    // Any other file is skipped; an import that makes nothing writes and posts nothing.
    int posts = 0;
    QObject observer;
    // With no sender given, a post from any window would be counted.
    NotificationCenter::defaultCenter().addObserver(&observer, "synchronizeDocumentLibrary", nullptr,
                                                    [&posts](const Notification &) { ++posts; });
    EXPECT_FALSE(window.setupMediaURLs(urls({textFile("notes.txt", "hello"), source("missing.png")})));
    EXPECT_EQ(posts, 0);
    EXPECT_EQ(window.mediaObjects().size(), 4);
}

TEST_F(LibraryFixture, AReimportedSourceReplacesItsItemAndAFreedNumberComesBack)
{
    TestLibrary window(home.path());
    const QString table = textFile("Look.cube");
    ASSERT_TRUE(window.setupMediaURLs(urls({table, picture("p.png")})));
    // Both values are read before the reimport, which drops this item and moves the count on.
    const quint64 firstVersion = window.mediaObjects().first()->version;
    const quint64 countBefore = window.versionCount();

    // The old item still holds number 0 while the new one is named, and p.png holds 1, so the new
    // picture becomes mLibrary_2.tiff even though 0 is free afterwards.
    ASSERT_TRUE(window.setupMediaURLs(urls({table})));
    ASSERT_EQ(window.mediaObjects().size(), 2);
    // The new item comes last, under a new name; the earlier picture is gone.
    EXPECT_EQ(itemNames(window), QStringList({"mLibrary_1.png", "mLibrary_2.tiff"}));
    EXPECT_FALSE(QFile::exists(libraryFile("mLibrary_0.tiff")));
    // The new version is above the replaced item's by the earlier count plus one, so the two
    // pictures never share a version.
    EXPECT_EQ(window.mediaObjects().last()->version, firstVersion + countBefore + 1);
    EXPECT_FALSE(indexOf(library()).contains("mLibrary_0.tiff"));

    // Removing mLibrary_2.tiff frees its number, and the replaced picture's, for the next.
    window.setIndexOfRemovedItem(1);
    // The index of the item has to be set before this call, which resets it to NotFound when it is
    // done.
    window.removeLibraryMedia();
    EXPECT_EQ(window.indexOfRemovedItem(), LibraryBrowserController::NotFound);
    // With only 1 in use, the two tables take 0 and 2, the lowest free numbers, and are listed
    // after the older item all the same.
    ASSERT_TRUE(window.setupMediaURLs(urls({textFile("Other.cube"), textFile("Third.cube")})));
    EXPECT_EQ(itemNames(window), QStringList({"mLibrary_1.png", "mLibrary_0.tiff", "mLibrary_2.tiff"}));
}

TEST_F(LibraryFixture, AReimportedVideoIsOneItem)
{
    TestLibrary window(home.path());
    const QString movie = MediaFixtures::noAudio();
    ASSERT_FALSE(movie.isEmpty());
    ASSERT_TRUE(window.setupMediaURLs(urls({movie})));
    // As with a table, the second import takes 1 while 0 is still in use, and then the first item
    // goes. One item is left, numbered 1.
    ASSERT_TRUE(window.setupMediaURLs(urls({movie})));
    ASSERT_EQ(window.mediaObjects().size(), 1);
    EXPECT_EQ(window.mediaObjects().first()->mediaType, MediaImage::Video);
    EXPECT_EQ(itemNames(window), QStringList({"mLibrary_1.tiff"}));
}

TEST_F(LibraryFixture, RebuildsFollowTheFolderAndHideWhatCannotBeFoundWithoutDeletingIt)
{
    const QString gone = picture("gone.png");
    {
        // This window ends with the block, so what the later one shows can only come from the
        // folder and its index.
        TestLibrary first(home.path());
        ASSERT_TRUE(first.setupMediaURLs(urls({gone, picture("kept.png", Qt::blue)})));
    }
    // A file in the folder without an index entry is neither shown nor touched.
    QFile stray(libraryFile("stray.png"));
    ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
    stray.close();
    // The library's copy and its index entry stay; only the file that the bookmark leads to is
    // gone.
    QFile::remove(gone);

    TestLibrary window(home.path());
    window.updateDataSourceWithURLsArray(FileManager::folderListing(library()));
    EXPECT_EQ(itemNames(window), QStringList({"mLibrary_1.png"}));
    // The unresolvable item stays on disk and in the index, also through a later import.
    ASSERT_TRUE(window.setupMediaURLs(urls({textFile("x.cube")})));
    // Hidden or not, number 0 is still in use, so the table takes 2. Giving it 0 could overwrite
    // the entry of the item that cannot be found.
    EXPECT_EQ(itemNames(window), QStringList({"mLibrary_1.png", "mLibrary_2.tiff"}));
    EXPECT_TRUE(QFile::exists(libraryFile("mLibrary_0.png")));
    EXPECT_TRUE(QFile::exists(libraryFile("stray.png")));
    const QVariantMap index = indexOf(library());
    EXPECT_TRUE(index.contains("mLibrary_0.png"));
    EXPECT_TRUE(index.contains("mLibrary_0.png.type"));
    EXPECT_TRUE(index.contains("mLibrary_2.tiff"));
    EXPECT_FALSE(index.contains("stray.png"));

    // The source back in place: the item shows again.
    picture("gone.png");
    window.updateDataSourceWithURLsArray(FileManager::folderListing(library()));
    EXPECT_EQ(window.mediaObjects().size(), 3);

    // A listing without an index leaves the items; only the index (or nothing) empties them
    // through the synchronisation.
    window.updateDataSourceWithURLsArray(urls({libraryFile("mLibrary_1.png")}));
    EXPECT_EQ(window.mediaObjects().size(), 3);
}

TEST_F(LibraryFixture, StaleBookmarksAreRenewedInTheIndex)
{
    const QString original = picture("moved.png");
    {
        TestLibrary first(home.path());
        ASSERT_TRUE(first.setupMediaURLs(urls({original})));
    }
    const QByteArray before = indexOf(library()).value("mLibrary_0.png").toByteArray();
    // The bookmark still finds the file under its new name, but counts as stale because the path
    // it was made for has changed.
    ASSERT_TRUE(QFile::rename(original, source("renamed.png")));
    TestLibrary window(home.path());
    window.updateDataSourceWithURLsArray(FileManager::folderListing(library()));
    ASSERT_EQ(window.mediaObjects().size(), 1);
    EXPECT_EQ(window.mediaObjects().first()->mediaURL.toLocalFile(), source("renamed.png"));
    const QByteArray after = indexOf(library()).value("mLibrary_0.png").toByteArray();
    EXPECT_NE(after, before);
    // Starts as true, so that the false expected below must have been set by resolve.
    bool stale = true;
    EXPECT_EQ(BookmarkData::resolve(after, &stale), source("renamed.png"));
    EXPECT_FALSE(stale);
}

TEST_F(LibraryFixture, ADamagedIndexIsKeptAsideAndNothingIsDeletedForIt)
{
    TestLibrary window(home.path());
    ASSERT_TRUE(window.setupMediaURLs(urls({picture("a.png")})));
    QFile index(QDir(library()).filePath("paths"));
    ASSERT_TRUE(index.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // These bytes cannot be unarchived, so the next window to read the index finds no items.
    index.write("not an archive");
    index.close();

    TestLibrary other(home.path());
    other.updateDataSourceWithURLsArray(FileManager::folderListing(library()));
    EXPECT_TRUE(other.mediaObjects().isEmpty());
    // The unreadable index no longer names mLibrary_0.png, but the file is still in the folder, so
    // b.png gets number 1 and overwrites nothing.
    ASSERT_TRUE(other.setupMediaURLs(urls({picture("b.png")})));
    QFile aside(QDir(library()).filePath("paths.damaged"));
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), QByteArray("not an archive"));
    EXPECT_TRUE(QFile::exists(libraryFile("mLibrary_0.png")));
    EXPECT_TRUE(indexOf(library()).contains("mLibrary_1.png"));

    // A second damaged index is kept aside under a number of its own.
    ASSERT_TRUE(index.open(QIODevice::WriteOnly | QIODevice::Truncate));
    index.write("again");
    index.close();
    ASSERT_TRUE(other.setupMediaURLs(urls({picture("c.png")})));
    EXPECT_TRUE(QFile::exists(QDir(library()).filePath("paths.damaged 2")));
}

TEST_F(LibraryFixture, RemovalTrashesTheProgramsOwnCopiesAndNeverAUsersFile)
{
    TestLibrary window(home.path());
    // Both files lie in the program's own folders, which sets them apart from the user's table
    // below. The .cube extension makes them importable without real media in them.
    const QString recording = QDir(window.getAppSupportRecordFilesPath()).filePath("myRecord.cube");
    const QString reversed = QDir(window.getAppSupportReversedFilesPath()).filePath("clip_reverse.cube");
    for (const QString &path : {recording, reversed}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(path.toUtf8());
    }
    const QString references = ReversedFileIndex::indexPath(window.getAppSupportReversedFilesPath());
    const QByteArray clipBookmark = BookmarkData::bookmarkDataWithPath(picture("clip.png"));
    // The reversed file is also recorded under the clip it was made from. Removing its item has to
    // clear that record too, or it would point to a file in the trash.
    ASSERT_TRUE(ReversedFileIndex::record(references, clipBookmark, BookmarkData::bookmarkDataWithPath(reversed)));
    const QString user = textFile("user.cube");
    ASSERT_TRUE(window.setupMediaURLs(urls({recording, reversed, user})));

    // Each removal moves the rest up, so index 0 is the next item every time and three rounds
    // empty the list.
    for (int i = 0; i < 3; ++i) {
        window.setIndexOfRemovedItem(0);
        window.removeLibraryMedia();
    }
    EXPECT_TRUE(window.mediaObjects().isEmpty());
    EXPECT_FALSE(QFile::exists(recording));
    EXPECT_FALSE(QFile::exists(reversed));
    EXPECT_TRUE(ReversedFileIndex::read(references).isEmpty());
    EXPECT_TRUE(QFile::exists(user));
    // On a freedesktop system, trashed files are kept in Trash/files below the user's data folder.
    const QString trash = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)).filePath("Trash/files");
    EXPECT_TRUE(QFile::exists(QDir(trash).filePath("myRecord.cube")));
    EXPECT_FALSE(QFile::exists(libraryFile("mLibrary_0.tiff")));

    // A removal whose library file has vanished changes nothing.
    ASSERT_TRUE(window.setupMediaURLs(urls({user})));
    // With its picture gone, the item cannot be removed: it stays in the list, but the index of
    // the removal is reset as usual.
    QFile::remove(window.mediaObjects().first()->imagePathKey);
    window.setIndexOfRemovedItem(0);
    window.removeLibraryMedia();
    EXPECT_EQ(window.mediaObjects().size(), 1);
    EXPECT_EQ(window.indexOfRemovedItem(), LibraryBrowserController::NotFound);
}

TEST_F(LibraryFixture, RemoveAllAsksAndLeavesUnindexedFiles)
{
    TestLibrary window(home.path());
    ASSERT_TRUE(window.setupMediaURLs(urls({picture("a.png"), textFile("t.cube")})));
    QFile stray(libraryFile("stray.png"));
    ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
    stray.close();
    QStringList asked;
    bool answer = false;
    // The presenter takes the place of the dialog and reads the answer when it is asked, so one
    // presenter serves both the refusal and the consent.
    Alert::setQuestionPresenter([&](QWidget *, const QString &message, const QString &informative) {
        asked << message + " / " + informative;
        return answer;
    });
    window.removeAllLibraryMedia();
    EXPECT_EQ(asked, QStringList({"This will remove all media files from Library. / Continue?"}));
    EXPECT_EQ(window.mediaObjects().size(), 2);
    EXPECT_TRUE(QFile::exists(QDir(library()).filePath("paths")));

    answer = true;
    window.removeAllLibraryMedia();
    // The presenter refers to locals of this test, so it must not stay set after the test ends.
    Alert::setQuestionPresenter(nullptr);
    EXPECT_TRUE(window.mediaObjects().isEmpty());
    EXPECT_TRUE(window.mediaURLs().isEmpty());
    EXPECT_FALSE(QFile::exists(QDir(library()).filePath("paths")));
    EXPECT_FALSE(QFile::exists(libraryFile("mLibrary_0.png")));
    EXPECT_FALSE(QFile::exists(libraryFile("mLibrary_0.tiff")));
    EXPECT_TRUE(QFile::exists(libraryFile("stray.png")));
    EXPECT_TRUE(QFile::exists(source("a.png")));
}

TEST_F(LibraryFixture, EveryOtherWindowFollowsAnImportButNotThePoster)
{
    TestLibrary a(home.path()), b(home.path());
    ASSERT_TRUE(a.setupMediaURLs(urls({picture("a.png")})));
    // One reload each: the importing window updates itself and does not reload again on its own
    // notification.
    EXPECT_EQ(a.reloads, 1);
    EXPECT_EQ(b.reloads, 1);
    ASSERT_EQ(b.mediaObjects().size(), 1);
    EXPECT_EQ(b.mediaObjects().first()->imageTitle(), "a.png");
    EXPECT_EQ(b.mediaObjects().first()->imageSubtitle(), "png , Image");

    a.setIndexOfRemovedItem(0);
    a.removeLibraryMedia();
    // Only the index is left: the other window empties.
    EXPECT_TRUE(b.mediaObjects().isEmpty());
}

TEST_F(LibraryFixture, ARenewedBookmarkReachesTheIndexAndTheWindowsOwnCopy)
{
    TestLibrary window(home.path());
    ASSERT_TRUE(window.setupMediaURLs(urls({picture("a.png"), picture("b.png")})));
    // The bookmark of b.png is given to the item of a.png, so the change can be told from the
    // bookmark already there.
    const QByteArray renewed = BookmarkData::bookmarkDataWithPath(source("b.png"));
    window.updatePathsDataWithUpdatedBookmarkData(renewed, libraryFile("mLibrary_0.png"));
    EXPECT_EQ(indexOf(library()).value("mLibrary_0.png").toByteArray(), renewed);
    // The bookmark lives in the index, in the window's map and in the item. If the map kept the
    // old one, the next import would write it back over the renewed one.
    EXPECT_EQ(window.mediaURLs().value("mLibrary_0.png"), renewed);
    EXPECT_EQ(window.mediaObjects().first()->mediaBookmark, renewed);
    // A later write from memory keeps it.
    ASSERT_TRUE(window.setupMediaURLs(urls({picture("c.png")})));
    EXPECT_EQ(indexOf(library()).value("mLibrary_0.png").toByteArray(), renewed);

    // A path outside the library folder changes nothing.
    const QString outside = picture("mLibrary_1.png");
    window.updatePathsDataWithUpdatedBookmarkData(QByteArray(), outside);
    EXPECT_TRUE(indexOf(library()).contains("mLibrary_1.png"));
}

TEST_F(LibraryFixture, FilesTheUserChoseThatCannotBeAddedAreNamedInOneMessage)
{
    TestLibrary window(home.path());
    QStringList shown;
    Alert::setPresenter([&](QWidget *, const QString &message, const QString &informative) {
        shown << message << informative;
    });
    // True because ok.png was added; the two refused files do not undo it.
    EXPECT_TRUE(window.importChosenMediaURLs(urls({textFile("notes.txt", "x"), picture("ok.png"),
                                                   textFile("broken.usdz", "not a package")})));
    // The program's own imports stay silent.
    EXPECT_FALSE(window.setupMediaURLs(urls({textFile("quiet.txt", "x")})));
    Alert::setPresenter(nullptr);
    // One alert adds two strings, its message and its details. A second alert from the silent
    // import would make four.
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown.at(0), "These files could not be added to the Library:");
    // One line for each refused file, in the order they were chosen, with ok.png left out.
    const QStringList lines = shown.at(1).split('\n');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.at(0).startsWith("notes.txt: "));
    EXPECT_TRUE(lines.at(1).startsWith("broken.usdz: "));
    EXPECT_EQ(window.mediaObjects().size(), 1);
}

// A library file that is a pipe, named by the index as a picture: the item is not shown, the
// user is told which file it is and why, and neither the rebuild nor the browser's drawing
// waits on it. An index that is a pipe is named alike, and the items stay as they were.
TEST_F(LibraryFixture, AnIndexNamingAPipeShowsTheOtherItemsAndWaitsForNothing)
{
    TestLibrary window(home.path());
    ImageBrowser browser;
    window.setImageBrowserView(&browser);
    browser.resize(300, 400);
    QStringList alerts;
    Alert::setPresenter([&alerts](QWidget *, const QString &message, const QString &informative) {
        alerts << message + '\n' + informative;
    });
    const QString a = picture("a.png");
    window.getAppSupportMediaLibraryPath(); // made on demand
    ASSERT_TRUE(QFile::copy(a, libraryFile("mLibrary_0.png")));
    // Opening a pipe for reading normally waits until something opens it for writing, so code that
    // simply opened this picture would hang.
    const NamedPipe pipe(libraryFile("mLibrary_1.png"));
    ASSERT_TRUE(pipe.isMade());
    ASSERT_TRUE(projectgenerators::writeLibraryIndex(library(), {"mLibrary_0.png", "mLibrary_1.png"}, a));
    // Grabbing the browser makes it draw, so the drawing is covered by the same check as the
    // rebuild.
    EXPECT_TRUE(pipe.returnsWithoutWaiting([&] {
        window.updateDataSourceWithURLsArray(FileManager::folderListing(library()));
        (void)browser.grab();
    }));
    EXPECT_EQ(itemNames(window), QStringList({"mLibrary_0.png"}));
    const QString heading = "These files in the Media Library folder cannot be read:\n";
    EXPECT_EQ(alerts, QStringList({heading + "mLibrary_1.png: It is a pipe (FIFO), not a file."}));
    // Every rebuild (each change made in another window) meets it again: it is named once.
    window.updateDataSourceWithURLsArray(FileManager::folderListing(library()));
    EXPECT_EQ(alerts.size(), 1);

    // Imported as a source, a pipe is refused with its reason.
    alerts.clear();
    // This pipe lies among the sources, so it is met by the import and not by a rebuild.
    const NamedPipe chosen(sources.filePath("pipe.png"));
    EXPECT_TRUE(chosen.returnsWithoutWaiting([&] { EXPECT_FALSE(window.importChosenMediaURLs(urls({chosen.path()}))); }));
    EXPECT_EQ(alerts, QStringList({"These files could not be added to the Library:\npipe.png: It is a pipe (FIFO), not a file."}));

    alerts.clear();
    const NamedPipe index(libraryFile("paths"));
    EXPECT_TRUE(index.returnsWithoutWaiting([&] { window.updateDataSourceWithURLsArray(FileManager::folderListing(library())); }));
    // An index that cannot be read is not taken for an empty one, so the item from the last good
    // rebuild stays.
    EXPECT_EQ(itemNames(window), QStringList({"mLibrary_0.png"}));
    EXPECT_EQ(alerts, QStringList({heading + "paths: It is a pipe (FIFO), not a file."}));
    Alert::setPresenter(nullptr);
}
