// The thumbnail browser: one-row and grid layout, selection, reordering by dropping its own
// cells, dragging out, drops from outside between cells, right clicks, the pictures kept by
// UID and version, and the foreground layer over the visible part.

#include <gtest/gtest.h>

#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "platform/imagebrowser/ImageBrowser.h"
#include "support/NamedPipe.h"

namespace {

// A browser item drawn from memory that counts how often its picture is requested, so the tests
// can tell a cached picture from a new read.
struct Item : ImageBrowserItem
{
    QString uid;
    quint64 version = 0;
    QColor colour = Qt::red;
    // Mutable because the browser asks for the picture through a const method.
    mutable int pictureReads = 0;
    QImage imageRepresentation() const override
    {
        ++pictureReads;
        QImage image(40, 30, QImage::Format_ARGB32_Premultiplied);
        image.fill(colour);
        return image;
    }
    QString imageUID() const override { return uid; }
    quint64 imageVersion() const override { return version; }
};

// Plays data source, delegate and drag destination at once. It records the calls it gets and
// answers from fields that a test sets beforehand; moves are only recorded, and the items keep
// their order.
struct Source : ImageBrowserDataSource, ImageBrowserDelegate, ImageBrowserDraggingDestination
{
    QList<std::shared_ptr<Item>> items;
    QList<qsizetype> itemsAsked;
    QList<QPair<ImageBrowserIndexes, qsizetype>> moves;
    bool moveAnswer = true;
    // Tested only against zero: zero refuses the drag, and any other value writes all the indexes
    // asked for.
    qsizetype written = 0;
    QList<qsizetype> rightClicks;
    int backgroundClicks = 0;
    // The answer to both entering and updating a drag; with IgnoreAction the drop itself is
    // refused too.
    Qt::DropAction entered = Qt::IgnoreAction;
    int performed = 0;

    explicit Source(int n)
    {
        for (int i = 0; i < n; ++i) {
            auto item = std::make_shared<Item>();
            item->uid = QString::number(i);
            items.append(item);
        }
    }
    qsizetype numberOfItemsInImageBrowser(ImageBrowser *) override { return items.size(); }
    ImageBrowserItemRef imageBrowserItemAtIndex(ImageBrowser *, qsizetype index) override
    {
        itemsAsked.append(index);
        // QList::value gives a null item for an index out of range instead of asserting.
        return items.value(index);
    }
    bool imageBrowserMoveItemsAtIndexes(ImageBrowser *, const ImageBrowserIndexes &indexes, qsizetype to) override
    {
        moves.append({indexes, to});
        return moveAnswer;
    }
    qsizetype imageBrowserWriteItemsAtIndexes(ImageBrowser *, const ImageBrowserIndexes &indexes, QMimeData *data) override
    {
        if (written == 0)
            return 0;
        // The number of dragged cells is written as text so that a test can read it back from the
        // drag data.
        data->setText(QString::number(indexes.size()));
        return indexes.size();
    }
    void imageBrowserCellWasRightClickedAtIndex(ImageBrowser *, qsizetype index, QMouseEvent *) override
    {
        rightClicks.append(index);
    }
    void imageBrowserBackgroundWasRightClicked(ImageBrowser *, QMouseEvent *) override { ++backgroundClicks; }
    Qt::DropAction draggingEntered(const QMimeData *) override { return entered; }
    Qt::DropAction draggingUpdated(const QMimeData *) override { return entered; }
    bool performDragOperation(const QMimeData *) override
    {
        ++performed;
        return entered != Qt::IgnoreAction;
    }
};

// A strip of `n` cells 100 wide with spacing 10 (pitch 110) in a 330 x 100 view.
struct Strip
{
    // The source is attached in all three roles before reloadData(), which is what makes the
    // browser pick up the items.
    explicit Strip(int n) : source(n)
    {
        // Without a visible scroll bar the viewport keeps the full height of 100 that the expected
        // frames rely on; the tests can still scroll through the bar's value.
        browser.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        browser.resize(330, 100);
        browser.show();
        browser.setCellSize({100, 80});
        browser.setIntercellSpacing({10, 10});
        browser.setDataSource(&source);
        browser.setDelegate(&source);
        browser.setDraggingDestinationDelegate(&source);
        browser.reloadData();
    }
    // Declared before the browser, so it is built first and destroyed last: the browser is given
    // plain pointers to it.
    Source source;
    ImageBrowser browser;
};

// The default y of 50 runs through the middle of the strip's cells, which span 10 to 90, so most
// tests need only an x.
BrowserMouseEvent at(double x, double y = 50, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    return BrowserMouseEvent{QPointF(x, y), modifiers, nullptr};
}

struct CountingLayer : Layer
{
    QList<QRectF> bounds;
    void drawInContext(QPainter &context) override
    {
        // One entry per actual drawing, so the length of the list shows whether the layer was
        // drawn again.
        bounds.append(Layer::bounds());
        // A mark at the bottom-left in the layer's upward coordinates.
        context.fillRect(QRectF(0, 0, 10, 10), Qt::green);
    }
};

// A cell whose picture file is a pipe (one put in a library file's place) is drawn without its
// picture, at once: painting never waits for a writer.
TEST(ImageBrowserPictures, AFileThatIsAPipeIsDrawnWithoutWaiting)
{
    QTemporaryDir dir;
    // These items give a file URL instead of an image, so the browser has to open the file itself.
    struct FileItem : ImageBrowserItem
    {
        QUrl url;
        RepresentationType imageRepresentationType() const override { return RepresentationType::FileURL; }
        QUrl imageRepresentationURL() const override { return url; }
        QString imageUID() const override { return url.toLocalFile(); }
    };
    struct Files : ImageBrowserDataSource
    {
        QList<std::shared_ptr<FileItem>> items;
        qsizetype numberOfItemsInImageBrowser(ImageBrowser *) override { return items.size(); }
        ImageBrowserItemRef imageBrowserItemAtIndex(ImageBrowser *, qsizetype index) override { return items.value(index); }
    } files;
    const NamedPipe pipe(dir.filePath("pipe.tiff"));
    ASSERT_TRUE(pipe.isMade());
    QImage green(40, 30, QImage::Format_RGB32);
    green.fill(Qt::green);
    ASSERT_TRUE(green.save(dir.filePath("green.png")));
    // The pipe comes first, so a browser that got stuck on it would not reach the green picture
    // after it.
    for (const QString &name : {QStringLiteral("pipe.tiff"), QStringLiteral("green.png")}) {
        files.items.append(std::make_shared<FileItem>());
        files.items.last()->url = QUrl::fromLocalFile(dir.filePath(name));
    }
    // Declared after the items and the pipe, so it is gone before either of them is destroyed.
    ImageBrowser browser;
    browser.setDataSource(&files);
    browser.resize(400, 200);
    browser.reloadData();
    QImage shot;
    EXPECT_TRUE(pipe.returnsWithoutWaiting([&] { shot = browser.grab().toImage(); }));
    // The picture of the other cell is drawn all the same.
    qsizetype greenPixels = 0;
    // The picture is scaled into its cell, so the test counts exact green pixels and asks for a
    // fair number instead of fixed positions.
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            greenPixels += shot.pixel(x, y) == QColor(Qt::green).rgb() ? 1 : 0;
    EXPECT_GT(greenPixels, 100);
}

} // namespace

// Cell i begins at 10 + i * 110, the leading spacing plus i pitches, which puts cell 2 at x = 230.
TEST(ImageBrowser, OneRowPlacesCellIAtIPitchesAndMapsPointsToCellsAndGaps)
{
    Strip s(5);
    EXPECT_EQ(s.browser.numberOfColumns(), 5);
    EXPECT_DOUBLE_EQ(s.browser.pitch(), 110);
    EXPECT_EQ(s.browser.bounds(), QRectF(0, 0, 550, 100));
    EXPECT_EQ(s.browser.itemFrameAtIndex(2), QRectF(230, 10, 100, 80));
    EXPECT_EQ(s.browser.cellForItemAtIndex(2).imageFrame, QRectF(230, 10, 100, 80));
    // Five cells end at index 4, so index 5 yields a cell marked NotFound instead of a failure.
    EXPECT_EQ(s.browser.cellForItemAtIndex(5).index, ImageBrowser::NotFound);
    s.browser.setCellsStyleMask(ImageBrowser::Titled);
    // A title takes 14 units from the bottom of the cell. With y pointing up, the picture starts
    // at 24 instead of 10 and its height drops from 80 to 66.
    EXPECT_EQ(s.browser.cellForItemAtIndex(0).imageFrame, QRectF(10, 24, 100, 66));

    const struct
    {
        double x, y;
        qsizetype cell, gap;
    } points[] = {{5, 50, ImageBrowser::NotFound, 0}, {20, 50, 0, 0},   {70, 50, 0, 1},
                  {120, 50, 1, 1},                    {235, 95, ImageBrowser::NotFound, 2},
                  {545, 50, 4, 5},                    {900, 50, ImageBrowser::NotFound, 5}};
    // A gap is numbered by the cell that follows it, and the middle of a cell decides between its
    // two sides. Cell 0 spans 10 to 110, so x = 20 gives gap 0 and x = 70 gives gap 1. Points
    // above a cell still get a gap from their x, and points past the end get the last gap, 5.
    for (const auto &p : points) {
        SCOPED_TRACE(p.x);
        EXPECT_EQ(s.browser.indexOfItemAtPoint({p.x, p.y}), p.cell);
        EXPECT_EQ(s.browser.dropGapAtPoint({p.x, p.y}), p.gap);
    }

    // Scrolled by 200 the visible part starts at content x 200; points map back.
    s.browser.horizontalScrollBar()->setValue(200);
    EXPECT_EQ(s.browser.visibleRect(), QRectF(200, 0, 330, 100));
    // Content y points up and viewport y down: in a view 100 high, (10, 90) becomes x = 10 + 200
    // and y = 100 - 90.
    EXPECT_EQ(s.browser.contentPointOf({10, 90}), QPointF(210, 10));
    EXPECT_EQ(s.browser.viewportRectOf(QRectF(230, 10, 100, 80)), QRectF(30, 10, 100, 80));
}

TEST(ImageBrowser, AGridWrapsToTheWidth)
{
    Strip s(7);
    s.browser.setBrowserLayout(ImageBrowser::Layout::Grid);
    s.browser.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Three pitches of 110 fill the width of 330, so seven cells need three rows, the last holding
    // a single cell.
    EXPECT_EQ(s.browser.numberOfColumns(), 3);
    EXPECT_EQ(s.browser.numberOfRows(), 3);
    // Row 1, column 1: from the top 10 + 90, so y = content height - 100 - 80.
    const double h = s.browser.contentSize().height();
    // Three rows of 80 + 10 plus one more spacing of 10 give 280.
    EXPECT_EQ(h, 280);
    EXPECT_EQ(s.browser.itemFrameAtIndex(4), QRectF(120, h - 180, 100, 80));
    EXPECT_EQ(s.browser.indexOfItemAtPoint({150, h - 150}), 4);
    // Cell 4 spans x 120 to 220 with its middle at 170, so 180 falls in the right half and means
    // the gap before cell 5.
    EXPECT_EQ(s.browser.dropGapAtPoint({180, h - 150}), 5);
}

TEST(ImageBrowser, ClicksSelectOneSeveralOrNoCells)
{
    Strip s(5);
    QSignalSpy changes(&s.browser, &ImageBrowser::selectionDidChange);
    s.browser.mouseDown(at(130));
    s.browser.mouseUp(at(130));
    EXPECT_EQ(s.browser.selectionIndexes(), ImageBrowserIndexes({1}));
    // x = 350 lies in cell 3, which spans 340 to 440. Control adds a cell that is not selected
    // and, further down, takes out one that is.
    s.browser.mouseDown(at(350, 50, Qt::ControlModifier));
    EXPECT_EQ(s.browser.selectionIndexes(), ImageBrowserIndexes({1, 3}));
    // Shift fills the range between the selection and the clicked cell, so cell 2 joins although
    // it was never clicked.
    s.browser.mouseDown(at(20, 50, Qt::ShiftModifier));
    EXPECT_EQ(s.browser.selectionIndexes(), ImageBrowserIndexes({0, 1, 2, 3}));
    s.browser.mouseDown(at(350, 50, Qt::ControlModifier));
    EXPECT_EQ(s.browser.selectionIndexes(), ImageBrowserIndexes({0, 1, 2}));
    s.browser.mouseDown(at(5));
    EXPECT_TRUE(s.browser.selectionIndexes().isEmpty());
    // One change for each of the five presses; releasing the button adds none.
    EXPECT_EQ(changes.count(), 5);

    // Index 9 does not exist and is dropped, and the order given does not matter. The flag chooses
    // between replacing the selection (false) and adding to it (true).
    s.browser.setSelectionIndexes({4, 2, 9}, false);
    EXPECT_EQ(s.browser.selectionIndexes(), ImageBrowserIndexes({2, 4}));
    s.browser.setSelectionIndexes({0}, true);
    EXPECT_EQ(s.browser.selectionIndexes(), ImageBrowserIndexes({0, 2, 4}));
    // Index 4 loses its item, so the reload must take it out of the selection and keep the others.
    s.source.items.removeLast();
    s.browser.reloadData();
    EXPECT_EQ(s.browser.selectionIndexes(), ImageBrowserIndexes({0, 2}));

    // A selection emptied by a reload, then cleared again and reloaded: two empty lists, one
    // that held indexes and one that never did, are the same selection (no change told).
    const int told = int(changes.count());
    s.source.items.clear();
    s.browser.reloadData();
    EXPECT_TRUE(s.browser.selectionIndexes().isEmpty());
    s.browser.setSelectionIndexes(ImageBrowserIndexes(), false);
    s.browser.reloadData();
    // The one extra change comes from the reload that emptied the selection; clearing it again and
    // reloading must stay silent.
    EXPECT_EQ(changes.count(), told + 1);
}

TEST(ImageBrowser, OwnCellsDroppedInAGapAreMovedThereAndStaySelected)
{
    Strip s(6);
    s.source.written = 1;
    s.source.entered = Qt::CopyAction;
    s.browser.setSelectionIndexes({1, 3}, false);
    std::unique_ptr<QMimeData> data(s.browser.dragDataForSelection());
    ASSERT_TRUE(data);
    EXPECT_EQ(data->text(), "2");
    // x = 560 is the left edge of cell 5, which means gap 5. The data came from this browser's own
    // drag, so the drop is treated as a move.
    EXPECT_TRUE(s.browser.performDropAt(data.get(), {560, 50}));
    ASSERT_EQ(s.source.moves.size(), 1);
    EXPECT_EQ(s.source.moves[0].first, ImageBrowserIndexes({1, 3}));
    EXPECT_EQ(s.source.moves[0].second, 5);
    // The platform also hands its own drop to the dragging destination.
    EXPECT_EQ(s.source.performed, 1);
    // Both moved cells stood before gap 5, so taking them out shifts the target to 5 - 2 = 3, and
    // the block ends up at 3 and 4.
    EXPECT_EQ(s.browser.selectionIndexes(), ImageBrowserIndexes({3, 4}));

    // A refused move leaves the selection; nothing is written while the source writes nothing.
    s.source.moveAnswer = false;
    s.browser.performDropAt(data.get(), {0, 50});
    EXPECT_EQ(s.browser.selectionIndexes(), ImageBrowserIndexes({3, 4}));
    s.source.written = 0;
    EXPECT_EQ(s.browser.dragDataForSelection(), nullptr);
}

TEST(ImageBrowser, DropsFromOutsideGoBetweenCellsAsTheDestinationAnswers)
{
    Strip s(4);
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile("/tmp/a.mov")});
    // While the destination answers IgnoreAction, no gap is marked and the drop fails.
    EXPECT_EQ(s.browser.draggingEnteredAt(&files, {240, 50}), Qt::IgnoreAction);
    EXPECT_EQ(s.browser.shownDropGap(), ImageBrowser::NotFound);
    EXPECT_FALSE(s.browser.performDropAt(&files, {240, 50}));

    s.source.entered = Qt::CopyAction;
    EXPECT_EQ(s.browser.draggingEnteredAt(&files, {240, 50}), Qt::CopyAction);
    // Cell 2 spans 230 to 330, and 240 is in its left half, so the drop goes in front of it.
    EXPECT_EQ(s.browser.shownDropGap(), 2);
    EXPECT_TRUE(s.browser.performDropAt(&files, {240, 50}));
    // The index stays readable after the drop, while the gap marker is already cleared.
    EXPECT_EQ(s.browser.indexAtLocationOfDroppedItem(), 2);
    EXPECT_EQ(s.browser.shownDropGap(), ImageBrowser::NotFound);
    // Data that did not come from the browser's own drag must not be reported as a move.
    EXPECT_TRUE(s.source.moves.isEmpty());
}

TEST(ImageBrowser, RightClicksReachTheDelegateWithTheCellOrTheBackground)
{
    Strip s(3);
    // Cell 2 spans 230 to 330, so 250 hits it, while 335 and 400 lie beyond the last of the three
    // cells and count as background.
    s.browser.rightMouseDown(at(250));
    s.browser.rightMouseDown(at(335));
    s.browser.rightMouseDown(at(400));
    EXPECT_EQ(s.source.rightClicks, QList<qsizetype>({2}));
    EXPECT_EQ(s.source.backgroundClicks, 2);
    EXPECT_TRUE(s.browser.selectionIndexes().isEmpty());
}

TEST(ImageBrowser, PaintsOnlyVisibleCellsKeepsPicturesByVersionAndTheLayerOnTop)
{
    Strip s(1000);
    auto layer = std::make_unique<CountingLayer>();
    // The pointer is taken before ownership moves to the browser, so the test can still inspect
    // the layer while the browser lives.
    CountingLayer *overlay = layer.get();
    s.browser.setForegroundLayer(std::move(layer));
    // Scrolled by exactly 500 pitches, cell 500 starts at view x 10 and cell 501 spans 120 to 220,
    // so x = 170 samples its middle.
    s.browser.horizontalScrollBar()->setValue(110 * 500);
    QImage target(330, 100, QImage::Format_ARGB32_Premultiplied);
    // The target is cleared before each paint, so colours left over from the previous one cannot
    // satisfy a check.
    const auto paint = [&] {
        target.fill(Qt::black);
        s.browser.viewport()->render(&target);
    };
    paint();
    // Cells 500 to 503 are in view (the next one only by its spacing).
    ASSERT_FALSE(s.source.itemsAsked.isEmpty());
    // With 1000 items, these bounds show that painting asks for the cells around the view and not
    // for the whole list; one extra on each side is allowed.
    EXPECT_GE(*std::min_element(s.source.itemsAsked.begin(), s.source.itemsAsked.end()), 499);
    EXPECT_LE(*std::max_element(s.source.itemsAsked.begin(), s.source.itemsAsked.end()), 504);
    EXPECT_EQ(s.source.items[501]->pictureReads, 1);
    EXPECT_EQ(target.pixelColor(170, 50), QColor(Qt::red));
    // The layer is drawn once over the visible part, y up: its mark is at the bottom-left.
    ASSERT_EQ(overlay->bounds.size(), 1);
    EXPECT_EQ(overlay->bounds[0], QRectF(0, 0, 330, 100));
    // The mark covers 0 to 10 in upward coordinates, which are pixel rows 90 to 99 of the image,
    // so row 97 is green and row 2 is not.
    EXPECT_EQ(target.pixelColor(2, 97), QColor(Qt::green));
    EXPECT_NE(target.pixelColor(2, 2), QColor(Qt::green));

    // Painting again reuses the pictures and the layer's drawing; a new version reads anew.
    paint();
    EXPECT_EQ(s.source.items[501]->pictureReads, 1);
    EXPECT_EQ(overlay->displayCount(), 1);
    // The UID stays the same, so the new version number alone must make the browser drop the
    // picture it kept.
    s.source.items[501]->version = 1;
    s.source.items[501]->colour = Qt::blue;
    // The layer keeps its drawing until it is marked here; a new item version does not concern it.
    overlay->setNeedsDisplay();
    paint();
    EXPECT_EQ(s.source.items[501]->pictureReads, 2);
    EXPECT_EQ(target.pixelColor(170, 50), QColor(Qt::blue));
    EXPECT_EQ(overlay->displayCount(), 2);
    // A change of size redraws it.
    s.browser.resize(400, 100);
    paint();
    // No setNeedsDisplay() this time: the resize alone must bring the third drawing.
    EXPECT_EQ(overlay->displayCount(), 3);
}
