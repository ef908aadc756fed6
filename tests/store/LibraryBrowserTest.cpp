/*
 * Takes a library window with an attached grid through drops, context menus and zoom steps, then
 * checks the titles a MediaImage builds from its URL and kind. Each fixture test opens a window on
 * the fixture's home folder, hands it the grid, acts through drag calls, clicks or menu commands,
 * and reads the outcome from both the window's items and the grid. The menu test is one long
 * sequence: a right click sets the item that the later commands act on.
 */
#include "LibraryTestSupport.h"

#include <QMenu>
#include <QMimeData>

#include "platform/foundation/NotificationCenter.h"

namespace {

std::unique_ptr<QMimeData> dragOf(const QList<QUrl> &urls)
{
    auto data = std::make_unique<QMimeData>();
    data->setUrls(urls);
    return data;
}

} // namespace

TEST_F(LibraryFixture, ADropHoldingACopyOfALibraryFileIsRefusedWhole)
{
    TestLibrary window(home.path());
    ImageBrowser grid;
    window.setImageBrowserView(&grid);
    EXPECT_DOUBLE_EQ(grid.zoomValue(), 0.7);
    EXPECT_EQ(window.libraryZoomValue(), 2u);
    ASSERT_TRUE(window.setupMediaURLs(urls({picture("a.png")})));
    EXPECT_EQ(grid.itemCount(), 1);

    QFile::copy(source("a.png"), source("same.png"));
    // The drag b.png is new and could be added alone, but same.png has the bytes of the imported
    // a.png. The drag is still welcomed on entry; only the drop refuses it, and b.png with it, so
    // the item count stays 1.
    const auto mixed = dragOf(urls({picture("b.png", Qt::blue), source("same.png")}));
    EXPECT_EQ(window.draggingEntered(mixed.get()), Qt::CopyAction);
    EXPECT_FALSE(window.performDragOperation(mixed.get()));
    // The library file itself dragged back is refused too.
    const auto back = dragOf(urls({libraryFile("mLibrary_0.png")}));
    EXPECT_FALSE(window.performDragOperation(back.get()));
    EXPECT_EQ(window.mediaObjects().size(), 1);

    // Without its companion the same b.png is accepted, taking the grid from 1 item to 2.
    const auto fresh = dragOf(urls({source("b.png")}));

    EXPECT_TRUE(window.performDragOperation(fresh.get()));
    EXPECT_EQ(grid.itemCount(), 2);
    QMimeData text;
    text.setText("no files");
    EXPECT_EQ(window.draggingEntered(&text), Qt::IgnoreAction);
    EXPECT_EQ(window.draggingUpdated(&text), Qt::IgnoreAction);
    EXPECT_FALSE(window.performDragOperation(&text));

    // Zoom steps beyond the five change nothing.
    window.updateZoomWithIndex(4);
    EXPECT_DOUBLE_EQ(grid.zoomValue(), 1.0);
    // The steps run from 0 to 4, so 5 leaves both the grid's zoom and the remembered step as they
    // were.
    window.updateZoomWithIndex(5);
    EXPECT_DOUBLE_EQ(grid.zoomValue(), 1.0);
    EXPECT_EQ(window.libraryZoomValue(), 4u);
}

TEST_F(LibraryFixture, MenusOpenOnlyWhileIdleAndActOnTheClickedItem)
{
    TestLibrary window(home.path());
    ImageBrowser grid;
    window.setImageBrowserView(&grid);
    EXPECT_EQ(contextMenuTitles(window.backgroundMenu()), QStringList({"Import files..."}));
    QList<QUrl> chosen = urls({picture("a.png"), picture("b.png", Qt::blue)});
    // The chooser stands in for the file dialog, so the Import command runs through without a
    // user.
    window.setFileChooser([&chosen](QWidget *) { return chosen; });
    window.runMenuCommand(LibraryBrowserController::Import);
    ASSERT_EQ(window.mediaObjects().size(), 2);
    EXPECT_EQ(contextMenuTitles(window.backgroundMenu()), QStringList({"Import files...", "Remove all files..."}));
    EXPECT_EQ(contextMenuTitles(window.itemMenu()),
              QStringList({"Preview...", "Show in File Manager...", "-", "Remove"}));

    // The idle test reads this variable by reference at each click, so changing it below is enough
    // to turn menus on.
    bool idle = false;
    window.setIdleTest([&idle] { return idle; });
    window.imageBrowserCellWasRightClickedAtIndex(&grid, 1, nullptr);
    window.imageBrowserBackgroundWasRightClicked(&grid, nullptr);
    EXPECT_EQ(window.indexOfRemovedItem(), LibraryBrowserController::NotFound);
    // An opened menu is a child of the grid, so counting the children shows whether one was made.
    EXPECT_TRUE(grid.findChildren<QMenu *>().isEmpty());

    idle = true;
    window.imageBrowserCellWasRightClickedAtIndex(&grid, 1, nullptr);
    EXPECT_EQ(window.indexOfRemovedItem(), 1);
    EXPECT_EQ(grid.selectionIndexes(), ImageBrowserIndexes({1}));
    EXPECT_EQ(grid.findChildren<QMenu *>().size(), 1);

    QString revealed;
    window.setFileRevealer([&revealed](const QString &path) {
        revealed = path;
        return true;
    });
    window.runMenuCommand(LibraryBrowserController::ShowInFileManager);
    // The path revealed is that of the user's own file, not of the copy in the library folder.
    EXPECT_EQ(revealed, source("b.png"));

    int requests = 0;
    QObject observer;
    NotificationCenter::defaultCenter().addObserver(&observer, "quickLookRequestFromLibrary", &window,
                                                    [&requests](const Notification &) { ++requests; });
    window.runMenuCommand(LibraryBrowserController::QuickLook);
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(window.quickLookURL, QUrl::fromLocalFile(source("b.png")));
    // Nothing selected: nothing to preview.
    grid.setSelectionIndexes({}, false);
    window.runMenuCommand(LibraryBrowserController::QuickLook);
    EXPECT_EQ(requests, 1);
    EXPECT_TRUE(window.quickLookURL.isEmpty());

    // The selection is empty by now, yet Remove still takes out b.png: it goes by the index 1
    // remembered from the right click.
    window.runMenuCommand(LibraryBrowserController::Remove);
    ASSERT_EQ(window.mediaObjects().size(), 1);
    EXPECT_EQ(window.mediaObjects().first()->imageTitle(), "a.png");
}

TEST(MediaImage, SubtitlesJoinTheExtensionAndTheKindWord)
{
    MediaImage item;
    item.mediaURL = QUrl::fromLocalFile("/music/Song.MP3");
    // The extension keeps its case. A kind outside 0 to 4 has no word, but the separator stays, so
    // -1 gives "MP3 , ".
    const QList<std::pair<qint64, QString>> cases = {
        {0, "MP3 , Image"}, {1, "MP3 , Video"}, {2, "MP3 , Audio"}, {3, "MP3 , LUT"}, {4, "MP3 , 3D Object"},
        {-1, "MP3 , "},     {7, "MP3 , "}};
    for (const auto &[kind, subtitle] : cases) {
        item.mediaType = kind;
        EXPECT_EQ(item.imageSubtitle(), subtitle) << kind;
    }
    EXPECT_EQ(item.imageTitle(), "Song.MP3");
    // With no URL there is no extension, and the separator goes with it.
    item.mediaURL = QUrl();
    item.mediaType = 2;
    EXPECT_EQ(item.imageSubtitle(), "Audio");
}
