// The clip strip's data source and drops: the reorder with its undo, dragging cells out,
// the drop target and addVideo; the clip strip's and the frame browser's mouse handling;
// the strip's overlay.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QBuffer>
#include <QMimeData>
#include <QScrollBar>
#include <QTemporaryDir>

#include "CompositionFixtures.h"
#include "StripFixture.h"
#include "composition/ImageBrowserForegroundLayer.h"
#include "composition/ImageBrowserView.h"
#include "composition/VideoCompositionBrowserView.h"
#include "composition/VideoCompositionForegroundLayer.h"
#include "platform/foundation/AppFolders.h"
#include "platform/foundation/BookmarkData.h"
#include "platform/foundation/NotificationCenter.h"
#include "support/MediaFixtures.h"
#include "support/TestEnvironment.h"

namespace {

// Counts a notification posted by one object.
struct Posts : QObject
{
    // A `from` object limits the count to that sender's posts, so two strips alive at once would
    // not add to each other's totals.
    Posts(const QString &name, const QObject *from)
    {
        NotificationCenter::defaultCenter().addObserver(this, name, from, [this](const Notification &) { ++count; });
    }
    // The registered lambda captures `this`, so the registration has to go before the counter
    // does; otherwise a later post would write into a dead object.
    ~Posts() override { NotificationCenter::defaultCenter().removeObserver(this); }
    int count = 0;
};

// The clip list with addVideo recorded instead of run.
struct AddRecorder : VideoCompositionController
{
    using VideoCompositionController::VideoCompositionController;
    // One entry per call, holding the argument list exactly as the caller built it, so a test can
    // check both how often and with what a video was asked for.
    QList<QVariantList> requests;
    // Nothing is loaded here. The answer is true for every request, so a refused drop in a test
    // was refused by the controller's drop code before it got this far.
    bool addVideo(const QVariantList &request) override
    {
        requests.append(request);
        return true;
    }
};

// A strip of `n` clips whose cells are 100 wide with spacing 10 (pitch 110), 100 high.
void shapeStrip(ImageBrowser &strip, int width = 330)
{
    // A horizontal scroll bar would take height from the viewport, and the tests compare handle
    // and frame rectangles with the full height of 100.
    strip.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip.resize(width, 100);
    strip.show();
    // The default width of 330 shows exactly three cells at pitch 110. A test that needs other
    // measures sets them after this call, as the cut/split test does.
    strip.setCellSize({100, 80});
    strip.setIntercellSpacing({10, 0});
    strip.reloadData();
}

QString stripMovie()
{
    return CompositionFixtures::movie(QStringLiteral("strip.mov"), 1, CompositionFixtures::Sound::None);
}

} // namespace

// `to` counts positions in the list as it was before the move. Moving {1, 3} to 5 in six clips
// means "before c5": c0, c2, c4 and c5 remain, and c1 and c3 go in ahead of c5 in their old order.
// Likewise {0} to 2 puts c0 before c2, which is one place to the right and not two.
TEST(ClipStrip, AReorderMovesTheCellsTogetherWithOneUndoStepThatAlternates)
{
    const struct
    {
        int clips;
        ImageBrowserIndexes moved;
        qsizetype to;
        QStringList order;
    } cases[] = {
        {3, {2}, 0, {"c2", "c0", "c1"}},
        {6, {1, 3}, 5, {"c0", "c2", "c4", "c1", "c3", "c5"}},
        // The timeline's call: the dragged clip, and the target plus one towards the end.
        {3, {0}, 2, {"c1", "c0", "c2"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.order.join(QLatin1Char(' ')).toStdString());
        StripFixture f(c.clips);
        const QStringList before = f.order();
        EXPECT_TRUE(f.clips.imageBrowserMoveItemsAtIndexes(nullptr, c.moved, c.to));
        EXPECT_EQ(f.order(), c.order);
        EXPECT_EQ(f.host->rebuilds, 1);
        EXPECT_EQ(f.host->stripReloads, 1);
        // The turn is ended before the first undo, so the whole move is tested as one closed step.
        f.endTurn();
        for (int round = 0; round < 2; ++round) {
            f.undo.undo();
            EXPECT_EQ(f.order(), before);
            f.undo.redo();
            EXPECT_EQ(f.order(), c.order);
        }
        // One rebuild for the move itself, then one for each undo and each redo: 1 + 2 rounds * 2
        // = 5.
        EXPECT_EQ(f.host->rebuilds, 5);
    }
}

// Cell 1 has a gap on either side, 1 before it and 2 after it, and a move to either leaves the
// order alone. Such a move still answers true, as it was handled, while a busy list answers false.
// Neither may leave an undo step or cause a rebuild.
TEST(ClipStrip, AReorderInPlaceLeavesNoStepAndABusyListRefuses)
{
    StripFixture f(3);
    for (qsizetype to : {1, 2}) {
        EXPECT_TRUE(f.clips.imageBrowserMoveItemsAtIndexes(nullptr, {1}, to));
        EXPECT_EQ(f.order(), QStringList({"c0", "c1", "c2"}));
    }
    EXPECT_TRUE(StripFixture().clips.imageBrowserMoveItemsAtIndexes(nullptr, {0}, 0));
    f.clips.setVideoCompositionIsWorking(true);
    EXPECT_FALSE(f.clips.imageBrowserMoveItemsAtIndexes(nullptr, {2}, 0));
    EXPECT_EQ(f.order(), QStringList({"c0", "c1", "c2"}));
    f.endTurn();
    EXPECT_FALSE(f.undo.canUndo());
    EXPECT_EQ(f.host->rebuilds, 0);
}

// The second argument of setSelectionIndexes extends the selection when true and replaces it when
// false, so {1} followed by {2} with true gives {1, 2}.
TEST(ClipStrip, TheControllerKeepsTheStripsSelectionForTheWindowsCommands)
{
    StripFixture f(3);
    VideoCompositionBrowserView strip;
    f.clips.setUpClipStrip(&strip);
    shapeStrip(strip);
    strip.setSelectionIndexes({1}, false);
    EXPECT_EQ(f.clips.selectionIndexes(), QList<qsizetype>({1}));
    strip.setSelectionIndexes({2}, true);
    EXPECT_EQ(f.clips.selectionIndexes(), QList<qsizetype>({1, 2}));
    // A shorter list drops the selection past its end.
    f.clips.setVideoImages(f.clips.videoImages().mid(0, 2));
    // With two clips left, index 2 points past the end. The reload cuts it from the selection and
    // keeps 1, and the controller has to follow, since commands acting on a stale index would miss
    // the list.
    strip.reloadData();
    EXPECT_EQ(f.clips.selectionIndexes(), QList<qsizetype>({1}));
    strip.setSelectionIndexes({}, false);
    EXPECT_TRUE(f.clips.selectionIndexes().isEmpty());
}

// The return value counts the cells dragged, 2 here, although the data carries a single picture,
// that of cell 0.
TEST(ClipStrip, CellsDraggedOutLeaveTheLowestOnesPictureAsTiff)
{
    StripFixture f(3);
    QMimeData data;
    EXPECT_EQ(f.clips.imageBrowserWriteItemsAtIndexes(nullptr, {0, 2}, &data), 2);
    QByteArray tiff = data.data(QStringLiteral("image/tiff"));
    ASSERT_FALSE(tiff.isEmpty());
    // The buffer works on `tiff` itself and not on a copy, so the array has to stay alive until
    // the picture is read. QImageReader opens the buffer on its own.
    QBuffer buffer(&tiff);
    QImageReader reader(&buffer, "tiff");
    const QImage image = reader.read();
    ASSERT_FALSE(image.isNull()) << reader.errorString().toStdString();
    EXPECT_EQ(image.pixelColor(5, 5), f.clip(0)->image->pixelColor(5, 5));
}

TEST(ClipStrip, DragsShowCopyOnlyForUrlsOrPicturesWhileEditsAreAllowed)
{
    // Declared ahead of the controller that is built with it, so that it is destroyed after it.
    NamedImageTable names;
    AddRecorder clips(names);
    clips.awakeFromNib();
    QMimeData files, pictures, text;
    files.setUrls({QUrl::fromLocalFile("/m/one.mov"), QUrl::fromLocalFile("/m/two.mov"),
                   QUrl::fromLocalFile("/m/three.mov")});
    // Three bytes are no decodable picture; this case depends on the data's type alone.
    pictures.setData(QStringLiteral("image/tiff"), "II*");
    text.setText(QStringLiteral("words"));
    const struct
    {
        // `shown` is the action offered while the drag hovers, `dropped` the answer to the drop,
        // and `added` the number of addVideo calls. They differ on purpose: a drag of pictures is
        // accepted but adds nothing, and a busy list still shows the copy action but refuses the
        // drop.
        const char *what;
        QMimeData *data;
        bool accepts, busy;
        Qt::DropAction shown;
        bool dropped;
        int added;
    } cases[] = {
        {"files", &files, true, false, Qt::CopyAction, true, 1},
        {"own cells", &pictures, true, false, Qt::CopyAction, true, 0},
        {"text", &text, true, false, Qt::IgnoreAction, false, 0},
        {"edits off", &files, false, false, Qt::IgnoreAction, false, 0},
        {"busy", &files, true, true, Qt::CopyAction, false, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        clips.requests.clear();
        clips.setVideoControllerAcceptsMouseEvents(c.accepts);
        // Both flags are set anew for each case, because one controller serves the whole table and
        // would otherwise carry over the state of the case before.
        clips.setVideoCompositionIsWorking(c.busy);
        EXPECT_EQ(clips.draggingEntered(c.data), c.shown);
        EXPECT_EQ(clips.draggingUpdated(c.data), c.shown);
        EXPECT_EQ(clips.performDragOperation(c.data), c.dropped);
        ASSERT_EQ(clips.requests.size(), c.added);
        if (c.added) {
            // Three files were dropped but only the first is requested. The second element is true
            // for a drop, where the direct calls in the next test pass false; the third marks
            // black frames.
            EXPECT_EQ(clips.requests.first(), QVariantList({QUrl::fromLocalFile("/m/one.mov"), true, false}));
        }
    }
}

TEST(ClipStrip, AddVideoPutsTheNewClipWhereItsSenderMeant)
{
    const QString movie = stripMovie();
    ASSERT_FALSE(movie.isEmpty());
    // The folder may not exist yet, and opening a file for writing does not create its parent
    // folder.
    QDir().mkpath(AppFolders::mediaLibraryPath());
    // A library item is the library's own picture file, never a movie itself.
    const QString libraryItem = QDir(AppFolders::mediaLibraryPath()).filePath(QStringLiteral("mLibrary_7.tiff"));
    QTemporaryDir elsewhere;
    // Same file name as the library item but in another folder, to show that the name alone does
    // not make a file a library item.
    const QString sameNameOutside = elsewhere.filePath(QStringLiteral("mLibrary_7.tiff"));
    // The suffix says movie and the content does not, so this file can only be refused by looking
    // inside it.
    const QString text = elsewhere.filePath(QStringLiteral("notes.mov"));
    for (const QString &path : {libraryItem, sameNameOutside, text}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The library item gets this text too. Its case can therefore succeed only if the clip
        // comes from the bookmark the library holds for the name, not from the file at the path.
        file.write("not a movie");
    }
    enum Sender { Drop, AddCommand, BlackAtStart, Library, LibraryNameOutside, Text, Busy, TwoElements };
    const struct
    {
        const char *what;
        Sender sender;
        QString path;
        bool answer;
        qsizetype newIndex; // -1: nothing added
    } cases[] = {
        {"dropped between cells 1 and 2", Drop, movie, true, 2},
        {"the add-video command", AddCommand, movie, true, 3},
        {"black frames at the start", BlackAtStart, movie, true, 0},
        {"a library item", Library, libraryItem, true, 3},
        {"a library name outside the library", LibraryNameOutside, sameNameOutside, false, -1},
        {"a text file", Text, text, false, -1},
        {"a dropped picture", Drop, sameNameOutside, false, -1},
        {"busy", Busy, movie, false, -1},
        {"two elements", TwoElements, movie, false, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        StripFixture f(3);
        VideoCompositionBrowserView strip;
        f.clips.setUpClipStrip(&strip);
        shapeStrip(strip);
        // The library's entry for the picture file leads to the real movie, which is why the new
        // clip's URL is compared with `movie` and not with the path that was passed in.
        f.library.items.insert(QStringLiteral("mLibrary_7.tiff"), BookmarkData::bookmarkDataWithPath(movie));
        QVariantList request{QUrl::fromLocalFile(c.path), false, false};
        bool answer = false;
        switch (c.sender) {
        case Drop: {
            QMimeData data;
            data.setUrls({QUrl::fromLocalFile(c.path)});
            // x = 225 lies just past 2 * 110 = 220, where cell 2 begins, so the new clip goes in
            // at index 2 and the old cell 2 moves to 3.
            answer = strip.performDropAt(&data, {225, 50});
            break;
        }
        case BlackAtStart:
            // The insertion index has to be in place before addVideo runs. The other direct calls
            // leave it unset and their clip goes to the end, at index 3.
            f.clips.setIndexOfDroppedItem(0);
            request[2] = true;
            answer = f.clips.addVideo(request);
            EXPECT_EQ(f.clips.indexOfDroppedItem(), 0);
            EXPECT_TRUE(f.clips.loading().videoIsBlackFrames());
            break;
        case Busy:
            f.clips.setVideoCompositionIsWorking(true);
            answer = f.clips.addVideo(request);
            break;
        case TwoElements:
            // A request must have all three elements; one without the black-frames flag is refused
            // and adds nothing.
            request.removeLast();
            answer = f.clips.addVideo(request);
            break;
        default:
            answer = f.clips.addVideo(request);
        }
        EXPECT_EQ(answer, c.answer);
        // A file chosen for adding that no movie can come from says why; a drop is refused.
        const bool chosenUnopenable = c.sender == Text || c.sender == LibraryNameOutside;
        // Of the refused cases only the two with a chosen, unreadable file report a failure. The
        // dropped picture, the busy list and the short request are turned down silently.
        EXPECT_EQ(f.host->failures, chosenUnopenable ? QStringList{"It is not a movie or audio file."} : QStringList{});
        if (c.newIndex < 0) {
            // Lets pending work run before the count is checked, so that a clip added late by
            // mistake would still be noticed.
            f.endTurn();
            EXPECT_EQ(f.clips.videoImages().size(), 3);
            // A refused request must not leave the flag set, or it could mark the next clip that
            // is added.
            EXPECT_FALSE(f.clips.loading().videoIsBlackFrames());
            continue;
        }
        // addVideo answers true before the clip exists. The clip joins the list later, so the test
        // waits for the fourth one instead of checking at once.
        ASSERT_TRUE(testenv::waitUntil([&] { return f.clips.videoImages().size() == 4; }, 20000));
        EXPECT_EQ(f.clip(c.newIndex)->assetURL.toLocalFile(), movie);
        EXPECT_EQ(f.clip(c.newIndex)->isBlackFrames, c.sender == BlackAtStart);
    }
}

// A file chosen for adding that gives no clip says why as opening it would: a damaged
// movie (a truncated copy, an empty file) is not called something other than a movie.
TEST(ClipStrip, AChosenFileThatAddsNoClipGetsTheReasonOpeningItWouldGive)
{
    QTemporaryDir folder;
    const QString text = folder.filePath(QStringLiteral("notes.mov"));
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a movie");
    // Closing writes the buffered text to disk; without it addVideo could find an empty file,
    // which gives the "damaged" reason and not this one.
    file.close();
    const struct
    {
        QString path;
        QString reason;
    } cases[] = {
        {MediaFixtures::truncated(), QString::fromUtf8("“truncated.mp4” is damaged or cannot be read.")},
        {MediaFixtures::zeroLength(), QString::fromUtf8("“%1” is damaged or cannot be read.")
                                          .arg(QFileInfo(MediaFixtures::zeroLength()).fileName())},
        {text, QStringLiteral("It is not a movie or audio file.")},
        {folder.filePath(QStringLiteral("gone.mp4")), QStringLiteral("The file was not found.")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        StripFixture f(1);
        // The answer is false for all four files, so the reason handed to the host is the only
        // thing that tells the cases apart.
        EXPECT_FALSE(f.clips.addVideo({QUrl::fromLocalFile(c.path), false, false}));
        EXPECT_EQ(f.host->failures, QStringList{c.reason});
        EXPECT_EQ(f.clips.videoImages().size(), 1);
    }
}

// The press goes to the handle at the smaller distance: between 100 and 200, x = 130 is 30 from
// the start and 70 from the end, so the start takes it, while 160 goes to the end. On equal
// distances the end wins, as at 250 between 100 and 400, or wherever both handles sit at 0. The
// table lists start, end and press, but the function takes the press first.
TEST(ClipStrip, AFrameBrowserPressTakesTheNearerHandleWithinReach)
{
    const struct
    {
        double s, e, x;
        bool start;
    } cases[] = {{100, 200, 250, false}, {100, 200, 50, true},  {100, 200, 160, false},
                 {100, 200, 130, true},  {100, 400, 250, false}, {0, 0, 0, false},
                 {0, 0, 80, false},      {100, 400, 190, true},  {100, 400, 260, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(ImageBrowserView::pressTakesStartHandle(c.x, c.s, c.e), c.start);
    }
}

TEST(ClipStrip, AFrameBrowserDragMovesItsHandleSwapsAtCrossingAndTellsThePlayer)
{
    StripFixture f(4);
    ImageBrowserView view;
    view.setDataSource(&f.clips);
    auto layer = std::make_unique<ImageBrowserForegroundLayer>();
    // Taken before ownership moves to the view below; the pointer stays good for as long as the
    // view keeps the layer.
    ImageBrowserForegroundLayer *overlay = layer.get();
    overlay->owner = &view;
    view.setForegroundLayer(std::move(layer));
    shapeStrip(view);
    // Four cells at pitch 110. Times are fractions of this width, and it is also the right limit
    // for the handles.
    ASSERT_EQ(overlay->contentWidth(), 440);
    Posts told(QStringLiteral("setCurrentTimeFromBrowserView"), &view);
    overlay->mouseStartPoint = {100, 0};
    overlay->mouseEndPoint = {200, 0};

    // 190 is 10 from the end handle and 90 from the start, so the end is taken. It jumps to the
    // press at once, without waiting for a drag.
    view.mouseDown({QPointF(190, 40)});
    EXPECT_TRUE(overlay->moveEndPath);
    EXPECT_EQ(overlay->mouseEndPoint.x, 190);
    EXPECT_DOUBLE_EQ(view.currentPercentTime, 190.0 / 440);
    EXPECT_TRUE(view.selectionIndexes().isEmpty());
    // The dragged end passes the start at 100, so the two change roles: the start becomes 80 and
    // the end stops at the old start, 100. The start stays at or before the end, and the drag goes
    // on with the start handle.
    view.mouseDragged({QPointF(80, 40)});
    EXPECT_EQ(overlay->mouseStartPoint.x, 80);
    EXPECT_EQ(overlay->mouseEndPoint.x, 100);
    EXPECT_TRUE(overlay->moveStartPath);
    EXPECT_FALSE(overlay->moveEndPath);
    // The rectangle of the handle that was moved follows that handle, now at 100.
    EXPECT_EQ(overlay->endRect, QRectF(90, 0, 20, 100));
    // Positions are held within 0 and 440, so -30 counts as 0. The handle's rectangle is 20 wide
    // and centred on it, which is why it begins at -10.
    view.mouseDragged({QPointF(-30, 40)});
    EXPECT_EQ(view.currentPercentTime, 0);
    EXPECT_EQ(overlay->startRect, QRectF(-10, 0, 20, 100));
    // Both 500 and 900 lie past the content and are held at 440, giving time 1 and a rectangle
    // from 430.
    view.mouseDown({QPointF(500, 40)});
    view.mouseUp({QPointF(900, 40)});
    EXPECT_EQ(view.currentPercentTime, 1);
    EXPECT_EQ(overlay->endRect, QRectF(430, 0, 20, 100));
    // One post per mouse event: press, two drags, press and release.
    EXPECT_EQ(told.count, 5);

    // Right-mouse events stay with the browser only while they are not ignored.
    struct Clicks : ImageBrowserDelegate
    {
        int cells = 0;
        void imageBrowserCellWasRightClickedAtIndex(ImageBrowser *, qsizetype, QMouseEvent *) override { ++cells; }
    } clicks;
    view.setDelegate(&clicks);
    // A new view ignores the right mouse, so this first click does not reach the delegate and only
    // the second is counted.
    view.rightMouseDown({QPointF(50, 40)});
    view.ignoreRightMouse = false;
    view.rightMouseDown({QPointF(50, 40)});
    EXPECT_EQ(clicks.cells, 1);
}

TEST(ClipStrip, TheClipStripMapsCutSplitClicksToColumnsAndSwitchesModes)
{
    StripFixture f(4);
    VideoCompositionBrowserView strip;
    f.clips.setUpClipStrip(&strip);
    shapeStrip(strip, 500);
    // Spacing 0 makes the pitch 100, so the four cells end at 400 and the 500 wide strip keeps 100
    // of empty space on the right for the presses past the last cell.
    strip.setIntercellSpacing({0, 0});
    strip.setCellSize({100, 80});
    ASSERT_EQ(strip.pitch(), 100);
    const struct
    {
        // Past the last cell there is no index, from exactly 400 on, while a press left of the
        // strip counts as cell 0.
        double x;
        qsizetype index;
    } presses[] = {{250, 2}, {400, ImageBrowser::NotFound}, {470, ImageBrowser::NotFound}, {-5, 0}, {399, 3}};
    for (const auto &p : presses)
        EXPECT_EQ(strip.cutSplitIndexAt(p.x), p.index) << p.x;

    // Cut/split mode, as the bottom area's mode button sets it.
    strip.browserViewHandleMouse = false;

    // A click posts the cut/split notice; the controller opens nothing for no cell.
    strip.videoViewAcceptsMouseEvents = true;
    Posts clicked(QStringLiteral("leftMouseAccurateCutSplit"), &strip);
    strip.mouseDown({QPointF(250, 40)});
    strip.mouseUp({QPointF(250, 40)});
    EXPECT_EQ(clicked.count, 1);
    EXPECT_EQ(f.clips.indexOfMenuItem(), 2);
    EXPECT_EQ(strip.selectionIndexes(), ImageBrowserIndexes({2}));
    // The notice is posted even where there is no cell. The controller then has nothing to open,
    // and its menu index falls back to 0 instead of keeping the 2 of the click before.
    strip.mouseDown({QPointF(450, 40)});
    strip.mouseUp({QPointF(450, 40)});
    EXPECT_EQ(clicked.count, 2);
    EXPECT_EQ(f.clips.indexOfMenuItem(), 0);

    // A press that moves within a cell places the handles there instead.
    VideoCompositionForegroundLayer *overlay = f.clips.foregroundLayer();
    ASSERT_TRUE(overlay);
    // The press in cell 1 decides the clip. The drag on to 260 is already over cell 2, but the end
    // handle stops at 200, the right edge of cell 1, and 200 / 100 gives the relative time 2.0.
    // Having moved, the press posts no cut/split notice on release.
    strip.mouseDown({QPointF(120, 40)});
    strip.mouseDragged({QPointF(160, 40)});
    strip.mouseDragged({QPointF(260, 40)});
    strip.mouseUp({QPointF(260, 40)});
    EXPECT_EQ(clicked.count, 2);
    EXPECT_EQ(f.clips.indexOfMenuItem(), 1);
    EXPECT_EQ(overlay->mouseStartPoint.x, 0);
    EXPECT_EQ(overlay->mouseEndPoint.x, 200);
    EXPECT_DOUBLE_EQ(strip.currentRelativePercentTime, 2.0);

    strip.browserViewHandleMouse = true;

    // With edits off the left mouse does nothing; right clicks still reach the menu.
    struct Menu : ImageBrowserDelegate
    {
        QList<qsizetype> cells;
        void imageBrowserCellWasRightClickedAtIndex(ImageBrowser *, qsizetype i, QMouseEvent *) override { cells << i; }
    } menu;
    strip.setDelegate(&menu);
    strip.videoViewAcceptsMouseEvents = false;
    strip.mouseDown({QPointF(350, 40)});
    strip.mouseUp({QPointF(350, 40)});
    // Still the cell of the earlier drag; with the left mouse working, the press at 350 would have
    // selected cell 3.
    EXPECT_EQ(strip.selectionIndexes(), ImageBrowserIndexes({1}));
    strip.rightMouseDown({QPointF(350, 40)});
    EXPECT_EQ(menu.cells, QList<qsizetype>({3}));
}

TEST(ClipStrip, TheOverlayDrawsBadgesSelectionLinesAndFrame)
{
    StripFixture f(3);
    // 1.26 is shown rounded to one decimal, "1.3 s". Clip 2 has a transition as well but gets no
    // badge here, so the list holds one entry.
    f.clip(0)->transitionEndDuration = 1.26;
    f.clip(2)->transitionEndDuration = 2;
    VideoCompositionBrowserView strip;
    f.clips.setUpClipStrip(&strip);
    shapeStrip(strip, 250);
    VideoCompositionForegroundLayer *overlay = f.clips.foregroundLayer();
    ASSERT_TRUE(overlay);
    const QRectF picture = strip.cellForItemAtIndex(0).imageFrame;
    QList<VideoCompositionForegroundLayer::Badge> badges = overlay->badges();
    ASSERT_EQ(badges.size(), 1);
    EXPECT_EQ(badges[0].label, "1.3 s");
    // Pitch 110 with spacing 10: the badge after cell 1 has its left edge at 200.
    f.clip(0)->transitionEndDuration = 0;
    f.clip(1)->transitionEndDuration = 0.5;
    strip.setIntercellSpacing({10, 0});
    badges = overlay->badges();
    ASSERT_EQ(badges.size(), 1);
    EXPECT_EQ(badges[0].rect.left(), 200);
    EXPECT_EQ(badges[0].rect.width(), 50);

    const struct
    {
        // The box keeps 3 from each handle and is dropped when less than 16 would be left: 100 to
        // 122 gives 22 - 6 = 16 starting at 103, while 100 to 121 leaves 15 and gives none. The
        // two handle lines are there in either case.
        double s, e;
        QRectF box;
    } boxes[] = {{100, 121, {}}, {100, 122, {103, picture.y(), 16, picture.height()}}, {150, 150, {}}};
    for (const auto &b : boxes) {
        overlay->mouseStartPoint = {b.s, 0};
        overlay->mouseEndPoint = {b.e, 0};
        const SelectionHandleOverlay::Drawing d = overlay->selectionDrawing();
        EXPECT_EQ(d.selection, b.box) << b.e;
        EXPECT_EQ(d.startLineX, b.s);
        EXPECT_EQ(d.endLineX, b.e);
        EXPECT_EQ(d.frame, QRectF(0, 0, 250, 100));
    }

    // Scrolled by 50 everything moves left by 50; each change of the visible part redraws
    // the overlay once, painting without scrolling does not.
    QImage target(250, 100, QImage::Format_ARGB32_Premultiplied);
    // The first painting settles the visible part, so the count taken after it is a steady base
    // for the comparisons below.
    strip.viewport()->render(&target);
    const int drawn = overlay->displayCount();
    strip.viewport()->render(&target);
    EXPECT_EQ(overlay->displayCount(), drawn);
    // The content is 330 wide in a view of 250, so the bar can move by up to 80 and 50 is within
    // its range.
    strip.horizontalScrollBar()->setValue(50);
    strip.viewport()->render(&target);
    strip.viewport()->render(&target);
    EXPECT_EQ(overlay->displayCount(), drawn + 1);
    EXPECT_EQ(overlay->badges()[0].rect.left(), 150);
    // The last pair of handles was left at 150, and 150 - 50 = 100. The handles keep content
    // positions; only the drawing is shifted.
    EXPECT_EQ(overlay->selectionDrawing().startLineX, 100);

    // No clips: lines and frame only; no owner: nothing.
    f.clips.setVideoImages({});
    strip.reloadData();
    EXPECT_TRUE(overlay->badges().isEmpty());
    EXPECT_TRUE(overlay->selectionDrawing().selection.isEmpty());
    EXPECT_TRUE(overlay->selectionDrawing().drawn);
    // The controller still holds the layer, so `overlay` can be asked afterwards. Without an owner
    // it has no strip to measure and must report nothing to draw.
    f.clips.clearForegroundLayerOwner();
    EXPECT_FALSE(overlay->selectionDrawing().drawn);
    EXPECT_TRUE(overlay->badges().isEmpty());
}
