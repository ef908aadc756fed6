// The media well: drops, imports, restores, media library items and the right-click menu.

#include <gtest/gtest.h>

#include <QAction>
#include <QColorSpace>
#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QTemporaryDir>

#include "store/LibraryBrowserController.h"
#include "effects/colour/ImageWellContents.h"
#include "panels/BorderedImageView.h"
#include "platform/foundation/AppFolders.h"
#include "platform/foundation/BookmarkData.h"
#include "platform/foundation/Dispatch.h"
#include "platform/scene/SceneFixtures.h"
#include "support/NamedPipe.h"
#include "support/TestEnvironment.h"

namespace {

// Answers the well from an index the test fills, keyed by the item's bare file name, and notes
// each refreshed bookmark it is handed.
class FakeLibrary : public LibraryBrowserController
{
public:
    QHash<QString, QByteArray> mediaURLs() const override { return index; }
    void updatePathsDataWithUpdatedBookmarkData(const QByteArray &data, const QString &path) override
    {
        // The refresh is recorded but the index is left as it was. A second import of the same
        // item therefore meets the stale bookmark again, which the test of table items relies on
        // when it loops over two wells.
        updates.append({data, path});
    }
    QHash<QString, QByteArray> index;
    QList<std::pair<QByteArray, QString>> updates;
};

// Writes a plain red PNG, whatever extension the path has, and returns the path so that calls can
// be nested. The tests tell pictures apart by their size.
QString writePicture(const QString &path, int width, int height)
{
    QImage picture(width, height, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    EXPECT_TRUE(picture.save(path, "PNG")) << path.toStdString();
    return path;
}

// A 2 × 2 × 2 table; `comment` changes the file without changing the table.
QString writeCube(const QString &path, const QByteArray &comment = {})
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    // The text after the hash is a comment to a reader of the format, so it alters the file's
    // bytes but not the entries that follow.
    file.write("# " + comment + "\nLUT_3D_SIZE 2\n");
    // Eight rows with red changing fastest, the order the format asks for. Each row repeats its
    // own position, so the table leaves colours unchanged.
    for (int b = 0; b < 2; ++b)
        for (int g = 0; g < 2; ++g)
            for (int r = 0; r < 2; ++r)
                file.write(QByteArray::number(r) + " " + QByteArray::number(g) + " " + QByteArray::number(b) + "\n");
    return path;
}

// The application only delivers a drop while a drag is running; the tests hand the event
// to the well's handler directly.
class DropWell : public BorderedImageView
{
public:
    // dropEvent is protected in the base class, so a subclass is needed to reach it.
    void dropNow(QDropEvent *event) { dropEvent(event); }
};

// The event only points to the mime data. Both live on the stack, which works because the handler
// is called directly and has returned before they go.
void drop(DropWell &well, const QList<QUrl> &urls)
{
    QMimeData data;
    data.setUrls(urls);
    QDropEvent event(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    well.dropNow(&event);
}

// The members are destroyed in reverse order: the well goes first, then the library it was given,
// then the folder with the files.
class BorderedImageViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failure here keeps the test body from running, so no test writes to a folder that was
        // not made.
        ASSERT_TRUE(dir.isValid());
        well.setAcceptsDraggedMedia(true);
        well.setLibraryBrowserController(&library);
    }
    QString path(const QString &name) const { return dir.filePath(name); }

    QTemporaryDir dir;
    FakeLibrary library;
    DropWell well;
};

TEST_F(BorderedImageViewTest, OfThreeDroppedFilesOnlyTheFirstLoads)
{
    // Three different sizes, so the size of the loaded image alone tells which file was taken.
    const QString first = writePicture(path("first.png"), 30, 20);
    const QString second = writePicture(path("second.png"), 40, 40);
    const QString third = writePicture(path("third.png"), 50, 10);
    drop(well, {QUrl::fromLocalFile(first), QUrl::fromLocalFile(second), QUrl::fromLocalFile(third)});
    EXPECT_EQ(well.mediaURL(), QUrl::fromLocalFile(first));
    EXPECT_EQ(well.image().size(), QSize(30, 20));
    EXPECT_TRUE(well.mediaBookmarkData().isNull()); // a file just dropped has no bookmark
    // The flag is raised by a picture as well, not only by a table.
    EXPECT_TRUE(well.cubeDataNeedsUpdate());
}

TEST_F(BorderedImageViewTest, WebLinksAndWellsWithDropsOffTakeNothing)
{
    const QUrl picture = QUrl::fromLocalFile(writePicture(path("picture.png"), 8, 8));
    struct Case {
        const char *what;
        QList<QUrl> urls;
        bool accepts;
    };
    // Each case fails for one reason only: the first well takes drops but gets a link, the second
    // gets a good local picture with drops turned off.
    const Case cases[] = {
        {"web link", {QUrl("https://example.com/picture.png")}, true},
        {"drops off", {picture}, false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        DropWell target;
        target.setAcceptsDraggedMedia(k.accepts);
        QMimeData data;
        data.setUrls(k.urls);
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&target, &enter);
        // The link gets through the drag enter with a copy operation and is turned down only when
        // dropped. Entering depends here on the well's setting, not on whether the URL can be
        // loaded.
        EXPECT_EQ(target.dragOperation(), k.accepts ? 1u : 0u);
        EXPECT_EQ(enter.isAccepted(), k.accepts);
        drop(target, k.urls);
        EXPECT_TRUE(target.mediaURL().isEmpty());
        EXPECT_TRUE(target.image().isNull());
    }
}

TEST_F(BorderedImageViewTest, ObserversOfTheImageSeeTheNewContentAlreadySet)
{
    const QUrl picture = QUrl::fromLocalFile(writePicture(path("picture.png"), 12, 12));
    const QUrl table = QUrl::fromLocalFile(writeCube(path("look.CUBE")));
    // Filled from inside the signal, so each entry shows the state an observer finds at that
    // moment. Reading the well after the import would not reveal a signal sent too early.
    QList<std::pair<QUrl, quint64>> seen;
    QObject::connect(&well, &BorderedImageView::imageChanged, &well,
                     [this, &seen] { seen.append({well.mediaURL(), well.cubeSize()}); });

    ASSERT_TRUE(well.importImageURL(picture));
    // An image well refuses a table; a table well takes it (extension in any case).
    EXPECT_FALSE(well.importImageURL(table));
    well.setViewCanAcceptCubeLUT(true);
    ASSERT_TRUE(well.importImageURL(table));

    // Three imports but two entries: the table refused by the image well sent no signal.
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen.at(0), std::make_pair(picture, quint64(0)));
    EXPECT_EQ(seen.at(1), std::make_pair(table, quint64(2)));
    // 2 × 2 × 2 = 8 entries of 16 bytes each.
    EXPECT_EQ(well.contents()->cubeData.size(), 8 * 16);
    EXPECT_EQ(well.image().size(), QSize(200, 200)); // the table's thumbnail
}

TEST_F(BorderedImageViewTest, ARestoreSignalsOnEveryPathAndKeepsItsBookmark)
{
    const QString picture = writePicture(path("picture.png"), 6, 4);
    // Made from the picture but passed along in every restore of this test, the table's too. The
    // file loaded is the one the URL names; the bookmark is only stored beside it.
    const QByteArray bookmark = BookmarkData::bookmarkDataWithPath(picture);
    struct Case {
        const char *what;
        QUrl url;
        bool loads;
    };
    const Case cases[] = {
        {"missing picture", QUrl::fromLocalFile(path("missing.png")), false},
        {"missing table", QUrl::fromLocalFile(path("missing.cube")), false},
        {"not a file", QUrl("https://example.com/a.png"), false},
        {"picture", QUrl::fromLocalFile(picture), true},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        BorderedImageView target;
        const DispatchSemaphoreRef semaphore = DispatchSemaphore::create(0);
        target.setupImageAssetWithURL(k.url, bookmark, semaphore);
        // A wait of 0 succeeds only if the semaphore has already been signalled, so the restore
        // must signal before it returns. A path that forgot to would leave a caller with a longer
        // wait hanging on a missing file.
        EXPECT_TRUE(semaphore->wait(0));
        EXPECT_EQ(target.mediaURL().isEmpty(), !k.loads);
        if (k.loads) {
            EXPECT_EQ(target.mediaBookmarkData(), bookmark);
        }
    }
    // A table restored into any well makes it a table well.
    BorderedImageView restored;
    const DispatchSemaphoreRef semaphore = DispatchSemaphore::create(0);
    restored.setupImageAssetWithURL(QUrl::fromLocalFile(writeCube(path("restored.cube"))), bookmark, semaphore);
    EXPECT_TRUE(semaphore->wait(0));
    EXPECT_TRUE(restored.viewCanAcceptCubeLUT());
    EXPECT_EQ(restored.cubeSize(), 2u);
}

TEST_F(BorderedImageViewTest, LibraryItemsComeOnlyFromTheMediaLibraryFolder)
{
    const QString source = writePicture(path("source.png"), 16, 9);
    const QByteArray bookmark = BookmarkData::bookmarkDataWithPath(source);
    // The key has no folder in it, so the file of the same name elsewhere would match too if the
    // well looked at the name alone.
    library.index.insert("mLibrary_0.png", bookmark);

    // Named like a library item but elsewhere: a plain picture, loaded at once.
    const QString lookalike = writePicture(path("mLibrary_0.png"), 3, 3);
    ASSERT_TRUE(well.importImageURL(QUrl::fromLocalFile(lookalike)));
    EXPECT_EQ(well.mediaURL(), QUrl::fromLocalFile(lookalike));
    EXPECT_TRUE(well.mediaBookmarkData().isNull());

    // In "Media Library": the item's source is loaded, with its bookmark, once the loop runs.
    const QString item = writePicture(QDir(AppFolders::mediaLibraryPath()).filePath("mLibrary_0.png"), 4, 4);
    // True means that the item was recognised, not that it is loaded: the line below still finds
    // the earlier picture in the well.
    ASSERT_TRUE(well.importImageURL(QUrl::fromLocalFile(item)));
    EXPECT_EQ(well.mediaURL(), QUrl::fromLocalFile(lookalike));
    ASSERT_TRUE(testenv::waitUntil([&] { return well.mediaURL() == QUrl::fromLocalFile(source); }));
    EXPECT_EQ(well.mediaBookmarkData(), bookmark);
    // The item's own file is 4 × 4, so 16 × 9 shows that the source was loaded and not the item.
    EXPECT_EQ(well.image().size(), QSize(16, 9));
    // The source has not changed since its bookmark was made, so there is nothing to refresh in
    // the index.
    EXPECT_TRUE(library.updates.isEmpty());
}

TEST_F(BorderedImageViewTest, ATableLibraryItemLoadsOnlyIntoATableWell)
{
    // The table changed since the library took it: its bookmark is stale and is refreshed
    // in the index before the well decides (on the main thread, just before loading).
    const QString table = writeCube(path("look.cube"));
    // The order matters: the bookmark is taken first and the file rewritten after it, which is
    // what makes it stale.
    const QByteArray bookmark = BookmarkData::bookmarkDataWithPath(table);
    writeCube(table, "edited since");
    library.index.insert("mLibrary_1.tiff", bookmark);
    const QString item = QDir(AppFolders::mediaLibraryPath()).filePath("mLibrary_1.tiff");
    writePicture(item, 2, 2);

    for (const bool tableWell : {false, true}) {
        SCOPED_TRACE(tableWell ? "table well" : "image well");
        // Emptied for each pass, otherwise the wait below would end at once on the first pass's
        // entry.
        library.updates.clear();
        BorderedImageView target;
        target.setAcceptsDraggedMedia(true);
        target.setLibraryBrowserController(&library);
        target.setViewCanAcceptCubeLUT(tableWell);
        // Accepted by both wells, because the item's name does not tell whether its source is a
        // table. An image well turns it down only later, when the source is known.
        ASSERT_TRUE(target.importImageURL(QUrl::fromLocalFile(item)));
        // Waits for the refresh and not for a new URL, since in the image well the URL never
        // changes. The well decides in the same turn of the main thread, so its state can be
        // checked right after.
        ASSERT_TRUE(testenv::waitUntil([&] { return !library.updates.isEmpty(); }));
        EXPECT_EQ(library.updates.first().second, item);
        EXPECT_NE(library.updates.first().first, bookmark);
        EXPECT_EQ(target.mediaURL().isEmpty(), !tableWell);
        EXPECT_EQ(target.cubeSize(), tableWell ? 2u : 0u);
        if (tableWell) {
            // The well keeps the refreshed bookmark; the index entry it started from would already
            // be out of date.
            EXPECT_EQ(target.mediaBookmarkData(), library.updates.first().first);
        }
    }
}

TEST_F(BorderedImageViewTest, AnObjectWellTakesEvery3DFileAndRefusesWhatItCannotRead)
{
    QStringList refusals;
    // The handler is shared by all wells and refers to this test's local list, so it is taken away
    // again at the end.
    BorderedImageView::setRefusalMessageHandler([&](QWidget *, const QString &message) { refusals << message; });
    const QDir d(dir.path());
    well.setViewCanAccept3DObject(true);
    int changes = 0;
    QObject::connect(&well, &BorderedImageView::imageChanged, [&] { ++changes; });
    // Each cube is taken with its rendered snapshot; the URL is there before the picture.
    for (const QString &cube : {scenetest::objCube(d), scenetest::gltfCube(d), scenetest::usdzCube(d)}) {
        SCOPED_TRACE(cube.toStdString());
        QUrl urlSeenByObserver;
        const auto seen = QObject::connect(&well, &BorderedImageView::imageChanged, [&] {
            // Signals that come while the well has no picture are ignored. What is recorded is
            // therefore the URL present once the snapshot is there, and it would be empty or the
            // previous cube's if it were set after the picture.
            if (!well.image().isNull())
                urlSeenByObserver = well.object3DURL();
        });
        ASSERT_TRUE(well.importImageURL(QUrl::fromLocalFile(cube)));
        // The lambda writes to a variable of this pass, so it must not outlive it; the well stays
        // for the next cube.
        QObject::disconnect(seen);
        EXPECT_EQ(well.object3DURL(), QUrl::fromLocalFile(cube));
        EXPECT_EQ(urlSeenByObserver, QUrl::fromLocalFile(cube));
        EXPECT_EQ(well.mediaURL(), QUrl::fromLocalFile(cube));
        EXPECT_TRUE(well.mediaBookmarkData().isNull());
        // The size is asserted first because the pixel reads below need an image of at least 101
        // points each way.
        ASSERT_EQ(well.image().size(), QSize(200, 200));
        EXPECT_GT(qAlpha(well.image().pixel(100, 100)), 0); // the cube at the centre
        EXPECT_EQ(qAlpha(well.image().pixel(0, 0)), 0);     // nothing at the corner
    }
    EXPECT_TRUE(refusals.isEmpty());

    // A table, a renamed text and a broken package leave the last object in place; the
    // unreadable 3D files say why.
    const QUrl kept = well.object3DURL();
    const int before = changes;
    const QString text = scenetest::writeFile(path("notes.gltf"), "Shopping list\n");
    // A package whose only entry starts with the marker of the binary form, followed by zeros. It
    // opens as a zip and is refused for what it holds.
    const QString binary = scenetest::writeFile(path("bin.usdz"), scenetest::zip({{"scene.usdc", QByteArray("PXR-USDC") + QByteArray(64, 0)}}));
    for (const QString &file : {writeCube(path("look.cube")), text, binary})
        EXPECT_FALSE(well.importImageURL(QUrl::fromLocalFile(file))) << file.toStdString();
    EXPECT_EQ(well.object3DURL(), kept);
    EXPECT_EQ(well.mediaURL(), kept);
    EXPECT_EQ(changes, before);
    // Three files are refused but only two give a message: the table is turned down silently. The
    // messages come in the order of the loop, notes.gltf and then bin.usdz.
    ASSERT_EQ(refusals.size(), 2);
    EXPECT_TRUE(refusals[0].startsWith("notes.gltf: ")) << refusals[0].toStdString();
    EXPECT_TRUE(refusals[1].contains("binary USD")) << refusals[1].toStdString();

    // A picture is taken as a picture and clears the object.
    ASSERT_TRUE(well.importImageURL(QUrl::fromLocalFile(writePicture(path("p.png"), 5, 5))));
    // The old object has to go, or the well would hold a picture and an object from different
    // files.
    EXPECT_TRUE(well.object3DURL().isEmpty());
    EXPECT_EQ(well.mediaURL(), QUrl::fromLocalFile(path("p.png")));
    EXPECT_EQ(well.image().size(), QSize(5, 5));

    // A restore keeps its bookmark and makes any well an object well.
    BorderedImageView restored;
    const QString gltf = scenetest::gltfCube(d);
    const QByteArray bookmark = BookmarkData::bookmarkDataWithPath(gltf);
    const DispatchSemaphoreRef semaphore = DispatchSemaphore::create(0);
    restored.setupImageAssetWithURL(QUrl::fromLocalFile(gltf), bookmark, semaphore);
    EXPECT_TRUE(semaphore->wait(0));
    EXPECT_TRUE(restored.viewCanAccept3DObject());
    EXPECT_EQ(restored.object3DURL(), QUrl::fromLocalFile(gltf));
    EXPECT_EQ(restored.mediaBookmarkData(), bookmark);
    BorderedImageView::setRefusalMessageHandler(nullptr);
}

TEST_F(BorderedImageViewTest, RightClickMenuAndOpenPanelFollowTheWellsKind)
{
    struct Case {
        bool cube, object;
        const char *item, *message, *filterContains;
    };
    // When a well takes both tables and objects, the wording for tables wins, as the last row
    // shows.
    const Case cases[] = {
        {false, false, "Import image...", "Select the image you want to import.", "*.png"},
        {true, false, "Import 3D cube LUT/image...", "Select the 3D cube LUT/image you want to import.", "*.cube"},
        {false, true, "Import 3D object...", "Select the 3D object you want to import.", "*.gltf"},
        {true, true, "Import 3D cube LUT/image...", "Select the 3D cube LUT/image you want to import.", "*.jpg"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.item);
        BorderedImageView target;
        target.setViewCanAcceptCubeLUT(k.cube);
        target.setViewCanAccept3DObject(k.object);
        // Both the menu and the import panel are handed over to the caller, who has to delete
        // them.
        std::unique_ptr<QMenu> menu(target.makeItemMenu());
        EXPECT_EQ(menu->title(), "Item Menu");
        ASSERT_EQ(menu->actions().size(), 1);
        EXPECT_EQ(menu->actions().first()->text(), k.item);
        std::unique_ptr<QFileDialog> panel(target.makeImportPanel());
        EXPECT_EQ(panel->windowTitle(), "Select Image");
        EXPECT_EQ(panel->labelText(QFileDialog::Accept), "Import");
        EXPECT_EQ(panel->findChild<QLabel *>("panelMessage")->text(), k.message);
        EXPECT_EQ(panel->fileMode(), QFileDialog::ExistingFile);
        EXPECT_TRUE(panel->nameFilters().join(' ').contains(k.filterContains));
    }
    // The table above checks only that a pattern is offered. This checks the opposite for a plain
    // well: tables, which it would refuse, are not listed.
    BorderedImageView imageWell;
    std::unique_ptr<QFileDialog> imagePanel(imageWell.makeImportPanel());
    EXPECT_FALSE(imagePanel->nameFilters().join(' ').contains("*.cube"));

    // A right click opens the menu only while the well takes media; it never takes focus.
    for (const bool accepts : {false, true}) {
        BorderedImageView target;
        target.resize(40, 40);
        target.show();
        target.setAcceptsDraggedMedia(accepts);
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), target.mapToGlobal(QPointF(5, 5)),
                          Qt::RightButton, Qt::RightButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&target, &press);
        // The press has been handled and the menu is still open as a child of the well. A menu run
        // with a blocking exec() would have kept sendEvent from returning.
        const QList<QMenu *> menus = target.findChildren<QMenu *>();
        EXPECT_EQ(menus.size(), accepts ? 1 : 0);
        // An open popup would hold on to the mouse, so it is closed before its well goes.
        for (QMenu *menu : menus)
            menu->close();
        EXPECT_EQ(target.focusPolicy(), Qt::NoFocus);
    }
}

// A pipe named like a picture or a table, dropped or restored, is refused at once: the well
// never waits for a writer, and a table well says why.
// The well's picture is drawn as generic RGB (sRGB): a picture whose file names other
// colours is matched to it as it loads, one in sRGB or naming none keeps its codes.
TEST_F(BorderedImageViewTest, APictureThatNamesItsColoursIsMatchedToGenericRGB)
{
    struct Case
    {
        const char *name;
        QColorSpace space;
        // A range and not one value, to leave room for rounding in the conversion. The first two
        // cases have none, since their codes must come through untouched.
        int low, high; // where grey 128 must land
    };
    const Case cases[] = {
        {"no profile", QColorSpace(), 128, 128},
        {"sRGB", QColorSpace(QColorSpace::SRgb), 128, 128},
        // gamma 1.8: 128 is 0.289 of full light, which sRGB writes as about 146
        {"ProPhoto RGB", QColorSpace(QColorSpace::ProPhotoRgb), 144, 149},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QImage picture(4, 4, QImage::Format_ARGB32);
        picture.fill(qRgb(128, 128, 128));
        // An invalid colour space leaves the image without one, so the first file is written with
        // no profile. The others carry theirs in the PNG, which is the only way the well learns of
        // it.
        picture.setColorSpace(c.space);
        const QString file = path(QString::fromLatin1(c.name).remove(' ') + ".png");
        ASSERT_TRUE(picture.save(file, "PNG"));
        DropWell fresh;
        ASSERT_TRUE(fresh.importImageURL(QUrl::fromLocalFile(file)));
        const QRgb shown = fresh.image().pixel(1, 1);
        for (const int channel : {qRed(shown), qGreen(shown), qBlue(shown)}) {
            EXPECT_GE(channel, c.low);
            EXPECT_LE(channel, c.high);
        }
        // The range alone would let the channels lie up to 5 apart. ProPhoto's white is D50 and
        // sRGB's is D65, so a conversion that did not adapt the white would tint the grey.
        EXPECT_LE(std::abs(qRed(shown) - qBlue(shown)), 1) << "grey stays grey";
    }
}

TEST_F(BorderedImageViewTest, APipeNamedLikeAPictureOrATableIsRefusedWithoutWaiting)
{
    QStringList refusals;
    BorderedImageView::setRefusalMessageHandler([&](QWidget *, const QString &message) { refusals << message; });
    // Nothing writes to these pipes, so a plain open for reading would block the calling thread.
    const NamedPipe picture(path("pipe.png")), table(path("pipe.cube"));
    ASSERT_TRUE(picture.isMade() && table.isMade());
    EXPECT_TRUE(picture.returnsWithoutWaiting([&] {
        EXPECT_FALSE(well.importImageURL(QUrl::fromLocalFile(picture.path())));
        // No semaphore is passed here: nobody waits for this restore, and the well has to cope
        // with that.
        well.setupImageAssetWithURL(QUrl::fromLocalFile(picture.path()), QByteArray("bookmark"), nullptr);
    }));
    EXPECT_TRUE(well.image().isNull());
    EXPECT_TRUE(well.mediaURL().isEmpty());

    well.setViewCanAcceptCubeLUT(true);
    EXPECT_TRUE(table.returnsWithoutWaiting([&] {
        EXPECT_FALSE(well.importImageURL(QUrl::fromLocalFile(table.path())));
        well.setupImageAssetWithURL(QUrl::fromLocalFile(table.path()), QByteArray("bookmark"), nullptr);
    }));
    EXPECT_EQ(well.cubeSize(), 0u);
    // Four refusals, two for each pipe, but a single message, and it names the table. The
    // picture's pipe is turned down without a word.
    ASSERT_EQ(refusals.size(), 1);
    EXPECT_EQ(refusals.first().toStdString(), "pipe.cube: It is a pipe (FIFO), not a file.");
    BorderedImageView::setRefusalMessageHandler(nullptr);
}

// Type 6 gets the colour of type 0, while 0 to 5 differ from each other. Type 1 is the red that
// the music panel gives its well.
TEST(BorderedImageViewColors, BorderColourByType)
{
    struct Case {
        quint64 type;
        float red, green, blue;
    };
    const Case cases[] = {{0, 0.02f, 0.55f, 0.81f}, {1, 0.94f, 0.12f, 0.22f}, {2, 0.15f, 0.89f, 0.36f},
                          {3, 1.0f, 0.73f, 0.15f},  {4, 0.55f, 0.58f, 0.58f}, {5, 0.68f, 0.36f, 0.93f},
                          {6, 0.02f, 0.55f, 0.81f}};
    for (const Case &k : cases)
        EXPECT_EQ(BorderedImageView::borderColorForType(k.type), QColor::fromRgbF(k.red, k.green, k.blue)) << k.type;
}

} // namespace
