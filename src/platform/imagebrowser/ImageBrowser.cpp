/*
 * Lays out a data source's pictures as one scrolling row or a grid, paints them, and turns mouse
 * and drag events into selection, scrolling and reordering. Content coordinates start at the
 * bottom left with y upwards, while the viewport counts y downwards, so painting goes through
 * viewportRectOf and events through contentPointOf. The scroll bars hold the scroll position, and
 * visibleRect derives the shown part of the content from them. The item count is the one read by
 * the last reloadData, so a changed data source needs that call before layout and hit tests agree
 * with it. Selections go through changeSelection, which repaints and notifies.
 */
#include "platform/imagebrowser/ImageBrowser.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QFile>
#include <QImageReader>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

#include "platform/foundation/RegularFile.h"

ImageBrowserItem::~ImageBrowserItem() = default;
ImageBrowserDataSource::~ImageBrowserDataSource() = default;
ImageBrowserDelegate::~ImageBrowserDelegate() = default;
ImageBrowserDraggingDestination::~ImageBrowserDraggingDestination() = default;

// The data under this type is the address of the browser that began the drag, written as a decimal
// number, which is how isOwnDrag tells its own cells from those of another browser.
const char *const ImageBrowser::OwnCellsMimeType = "application/x-ombrel-browser-cells";

namespace imagebrowser {

// Title and subtitle lines under a picture.
constexpr double titleHeight = 14;
constexpr double subtitleHeight = 12;
// Kept pictures beyond this are all let go of at once: a strip far longer than the screen
// keeps only what was drawn lately.
constexpr qsizetype thumbnailLimit = 1024;
// How close to the visible edge a drag scrolls, and by how much per step.
constexpr double autoscrollMargin = 24;
constexpr double autoscrollStep = 24;
// The cell sizes at zoom 0 and zoom 1. Both are 4:3, so every zoom value between them gives a 4:3
// cell as well.
const QSizeF smallestCell{32, 24};
const QSizeF largestCell{320, 240};

// Gives the form a selection is kept in: ascending, without duplicates and within the item count.
// With 6 items, {5, 2, 2, 9} becomes {2, 5}. Shift-clicks and drags rely on this order, since they
// take front() and back() as the lowest and highest selected index.
ImageBrowserIndexes normalised(ImageBrowserIndexes indexes, qsizetype count)
{
    std::sort(indexes.begin(), indexes.end());
    // std::unique drops only neighbouring equals, so the sort has to come first.
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    indexes.erase(std::remove_if(indexes.begin(), indexes.end(), [count](qsizetype i) { return i < 0 || i >= count; }),
                  indexes.end());
    return indexes;
}

// Element by element: Qt's own comparison hands memcmp the null storage of an empty list
// that never held an index beside the storage of one that was emptied, which the sanitizers
// stop at.
bool sameIndexes(const ImageBrowserIndexes &a, const ImageBrowserIndexes &b)
{
    return std::equal(a.cbegin(), a.cend(), b.cbegin(), b.cend());
}

} // namespace imagebrowser

ImageBrowser::ImageBrowser(QWidget *parent) : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    // The viewport covers the scroll area and is what the pointer is over, so it has to accept
    // drops for the drag handlers below to be called.
    viewport()->setAcceptDrops(true);
    // A clear background shows the parent's, which Qt repaints beneath each update. The
    // translucent attribute would also turn off that erase (it implies no system background),
    // and every repaint then drew its titles over the last ones.
    viewport()->setAutoFillBackground(false);
    horizontalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setSingleStep(20);
    updateScrollBars();
}

ImageBrowser::~ImageBrowser() = default;

void ImageBrowser::reloadData()
{
    // A missing data source or a negative count is taken as no items.
    m_itemCount = m_dataSource ? std::max<qsizetype>(0, m_dataSource->numberOfItemsInImageBrowser(this)) : 0;
    // Indexes beyond the new count leave the selection, and the delegate hears of it only if
    // something was really dropped. The count is already updated by then, so a delegate that asks
    // for cells sees the new layout. Kept thumbnails stay, as their version decides whether they
    // are still good.
    const ImageBrowserIndexes kept = imagebrowser::normalised(m_selection, m_itemCount);
    if (!imagebrowser::sameIndexes(kept, m_selection))
        changeSelection(kept);
    updateScrollBars();
    viewport()->update();
}

void ImageBrowser::setBrowserLayout(Layout layout)
{
    m_layout = layout;
    // The content scrolls along one axis per layout; the other bar is switched off, and
    // updateScrollBars gives it an empty range.
    setHorizontalScrollBarPolicy(layout == Layout::OneRow ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(layout == Layout::Grid ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    updateScrollBars();
    viewport()->update();
}

QSizeF ImageBrowser::cellSize() const
{
    // A row of cells taller than the view is scaled down to fit it.
    const double room = double(viewport()->height()) - m_spacing.height();
    // With a view 100 high, spacing 10 and cells of 200 x 150, the room is 90 and the cell becomes
    // 120 x 90. Width and height shrink by the same factor, so the cell keeps its shape. A view
    // with no room left leaves the size as it was set, which avoids a zero or negative cell.
    if (m_layout == Layout::OneRow && room > 0 && m_cellSize.height() > room)
        return m_cellSize * (room / m_cellSize.height());
    return m_cellSize;
}

void ImageBrowser::setCellSize(const QSizeF &size)
{
    // At least one unit each way, so that cellSize never divides by a zero height.
    m_cellSize = size.expandedTo(QSizeF(1, 1));
    updateScrollBars();
    viewport()->update();
}

void ImageBrowser::setZoomValue(double zoom)
{
    m_zoomValue = std::clamp(zoom, 0.0, 1.0);
    const QSizeF &a = imagebrowser::smallestCell, &b = imagebrowser::largestCell;
    // Linear between the two ends: zoom 0.5 gives 32 + 288 x 0.5 = 176 by 24 + 216 x 0.5 = 132.
    setCellSize(a + (b - a) * m_zoomValue);
}

void ImageBrowser::setIntercellSpacing(const QSizeF &spacing)
{
    m_spacing = spacing.expandedTo(QSizeF(0, 0));
    updateScrollBars();
    viewport()->update();
}

void ImageBrowser::setCellsStyleMask(int mask)
{
    // Titles take their room from inside the cell, so a new mask changes no cell frame and the
    // scroll ranges can stay.
    m_styleMask = mask;
    viewport()->update();
}

qsizetype ImageBrowser::numberOfColumns() const
{
    if (m_layout == Layout::OneRow)
        return m_itemCount;
    // Whole cells only, but at least one column even in a view narrower than a cell, because
    // numberOfRows and itemFrameAtIndex divide by this number.
    return std::max<qsizetype>(1, qsizetype(double(viewport()->width()) / pitch()));
}

qsizetype ImageBrowser::numberOfRows() const
{
    if (m_layout == Layout::OneRow)
        return m_itemCount > 0 ? 1 : 0;
    const qsizetype columns = numberOfColumns();
    // Rounds up so that a partly filled last row counts: 10 items in 4 columns give (10 + 3) / 4 =
    // 3 rows.
    return (m_itemCount + columns - 1) / columns;
}

QSizeF ImageBrowser::contentSize() const
{
    const double viewH = viewport()->height();
    if (m_layout == Layout::OneRow)
        return {double(m_itemCount) * pitch(), viewH};
    // Each row has its spacing above it, so one more spacing is added below the last row. The
    // height is never less than the view's: rows are placed down from the top of the content, and
    // a short grid would otherwise not start at the top of the view.
    const double rowPitch = cellSize().height() + m_spacing.height();
    return {double(viewport()->width()), std::max(viewH, double(numberOfRows()) * rowPitch + m_spacing.height())};
}

QRectF ImageBrowser::bounds() const
{
    return {QPointF(0, 0), contentSize()};
}

QRectF ImageBrowser::visibleRect() const
{
    const double viewW = viewport()->width(), viewH = viewport()->height();
    if (m_layout == Layout::OneRow)
        return {double(horizontalScrollBar()->value()), 0, viewW, viewH};
    // The vertical bar counts down from the top of the content while y runs up from its bottom,
    // hence the subtraction. With content 1000 high, a view of 300 and the bar at 200, the visible
    // part starts at y = 500 and ends at 800.
    const double top = verticalScrollBar()->value();
    return {0, contentSize().height() - top - viewH, viewW, viewH};
}

// The frame of a cell in content coordinates. There is no check against the item count: an index
// past the end gets the place where such a cell would stand, so callers check the range
// themselves.
QRectF ImageBrowser::itemFrameAtIndex(qsizetype index) const
{
    if (index < 0)
        return {};
    const double w = cellSize().width(), h = cellSize().height();
    if (m_layout == Layout::OneRow) {
        // The spacing stands before each cell, so the gap after cell i is centred on
        // pitch x (i + 1) + spacing / 2.
        return {double(index) * pitch() + m_spacing.width(), (contentSize().height() - h) * 0.5, w, h};
    }
    const qsizetype columns = numberOfColumns();
    const double rowPitch = h + m_spacing.height();
    const double top = double(index / columns) * rowPitch + m_spacing.height();
    // Rows are counted from the top, then turned into an upward y. With 4 columns, pitch 110,
    // cells of 100 x 80, spacing 10 and content 300 high, index 5 is row 1, column 1: its top lies
    // 100 below the content's top, so the frame starts at (120, 120).
    return {double(index % columns) * pitch() + m_spacing.width(), contentSize().height() - top - h, w, h};
}

// Splits a cell's frame into the picture above and the title lines below. An index out of range
// gives back a default cell.
ImageBrowserCell ImageBrowser::cellForItemAtIndex(qsizetype index) const
{
    ImageBrowserCell cell;
    if (index < 0 || index >= m_itemCount)
        return cell;
    cell.index = index;
    cell.frame = itemFrameAtIndex(index);
    double below = 0;
    if (m_styleMask & Titled)
        below += imagebrowser::titleHeight;
    if (m_styleMask & Subtitled)
        below += imagebrowser::subtitleHeight;
    // The text takes at most half of the cell, so some picture remains at small sizes: a cell 24
    // high with both lines asks for 26 and gets 12.
    below = std::min(below, cell.frame.height() * 0.5);
    // With y upwards, raising the lower edge frees the strip beneath the picture for the titles.
    cell.imageFrame = QRectF(cell.frame.x(), cell.frame.y() + below, cell.frame.width(), cell.frame.height() - below);
    return cell;
}

// Works out the one cell that could hold the point by division, then confirms it against that
// cell's frame, so a point in the spacing between cells gives NotFound.
qsizetype ImageBrowser::indexOfItemAtPoint(const QPointF &location) const
{
    if (m_itemCount == 0 || pitch() <= 0)
        return NotFound;
    qsizetype guess = NotFound;
    if (m_layout == Layout::OneRow) {
        // floor rather than a plain cast: -0.3 must become -1 and be rejected, where a cast would
        // round it to cell 0.
        guess = qsizetype(std::floor(location.x() / pitch()));
    } else {
        const double rowPitch = cellSize().height() + m_spacing.height();
        const double fromTop = contentSize().height() - location.y();
        const qsizetype row = qsizetype(std::floor(fromTop / rowPitch));
        const qsizetype column = qsizetype(std::floor(location.x() / pitch()));
        // A column past the last one would otherwise name a cell of the next row: column 4 of row
        // 0 in a grid of 4 is index 4.
        if (row >= 0 && column >= 0 && column < numberOfColumns())
            guess = row * numberOfColumns() + column;
    }
    if (guess < 0 || guess >= m_itemCount)
        return NotFound;
    return itemFrameAtIndex(guess).contains(location) ? guess : NotFound;
}

// The insertion place for a drop, from 0 (before the first cell) to the item count (after the
// last). Unlike indexOfItemAtPoint it always gives an answer, taking the nearest end for points
// outside the cells.
qsizetype ImageBrowser::dropGapAtPoint(const QPointF &location) const
{
    if (pitch() <= 0)
        return 0;
    // Cells are centred on pitch x (i + 0.5) + spacing / 2: left of a centre is the gap before.
    const double column = std::floor((location.x() - m_spacing.width() * 0.5) / pitch() + 0.5);
    // With pitch 110 and spacing 10 the first cell is centred on x = 60: x = 59 gives floor(0.99)
    // = 0, the gap before it, and x = 60 gives floor(1.0) = 1, the gap after it.
    qsizetype gap = 0;
    if (m_layout == Layout::OneRow) {
        gap = qsizetype(std::max(0.0, column));
    } else {
        const double rowPitch = cellSize().height() + m_spacing.height();
        const qsizetype row = std::max<qsizetype>(0, qsizetype((contentSize().height() - location.y()) / rowPitch));
        // The column may equal the number of columns, which is the gap after the row's last cell
        // and has the same number as the gap before the next row's first.
        gap = row * numberOfColumns() + std::clamp<qsizetype>(qsizetype(column), 0, numberOfColumns());
    }
    return std::clamp<qsizetype>(gap, 0, m_itemCount);
}

// Turns a content rectangle into viewport coordinates. The upper edge of the content rectangle, y
// + height, becomes the top of the result, since the two systems count y in opposite directions.
// contentPointOf is the reverse for points.
QRectF ImageBrowser::viewportRectOf(const QRectF &content) const
{
    const QRectF v = visibleRect();
    return {content.x() - v.x(), v.y() + v.height() - content.y() - content.height(), content.width(), content.height()};
}

QPointF ImageBrowser::contentPointOf(const QPointF &viewportPoint) const
{
    const QRectF v = visibleRect();
    return {viewportPoint.x() + v.x(), v.y() + v.height() - viewportPoint.y()};
}

void ImageBrowser::scrollToContentOffset(double offset)
{
    QScrollBar *bar = m_layout == Layout::OneRow ? horizontalScrollBar() : verticalScrollBar();
    bar->setValue(int(std::lround(offset)));
}

void ImageBrowser::setSelectionIndexes(const ImageBrowserIndexes &indexes, bool byExtendingSelection)
{
    // The two lists are simply joined when extending; normalised removes the duplicates and puts
    // them in order.
    ImageBrowserIndexes next = byExtendingSelection ? m_selection + indexes : indexes;
    changeSelection(imagebrowser::normalised(next, m_itemCount));
}

// Expects a list already in normalised form. An unchanged selection returns early, so neither the
// delegate nor the signal reports a change that did not happen. The new selection is stored before
// both are called, so they read the new state.
void ImageBrowser::changeSelection(ImageBrowserIndexes indexes)
{
    if (imagebrowser::sameIndexes(indexes, m_selection))
        return;
    m_selection = std::move(indexes);
    viewport()->update();
    if (m_delegate)
        m_delegate->imageBrowserSelectionDidChange(this);
    emit selectionDidChange();
}

void ImageBrowser::setForegroundLayer(std::unique_ptr<Layer> layer)
{
    // The browser owns the layer, and a null one takes the former layer away. The bounds set here
    // are set again at every drawRect, which keeps the layer as large as the viewport after a
    // resize.
    m_foregroundLayer = std::move(layer);
    if (m_foregroundLayer) {
        m_foregroundLayer->setHostView(viewport());
        m_foregroundLayer->setBounds(QRectF(QPointF(0, 0), QSizeF(viewport()->size())));
        m_foregroundLayer->setNeedsDisplay();
    }
}

// ---- Painting -------------------------------------------------------------------------

void ImageBrowser::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    drawRect(painter);
}

// Paints from back to front: background, cells, the drop gap's bar, then the foreground layer over
// everything.
void ImageBrowser::drawRect(QPainter &painter)
{
    if (m_backgroundColor.alpha() > 0)
        painter.fillRect(viewport()->rect(), m_backgroundColor);
    const QRectF visible = visibleRect();
    // The range is narrowed to the cells near the view so that a long list does not ask the data
    // source for every item. With no items last is -1 and the loop does not run.
    qsizetype first = 0, last = m_itemCount - 1;
    if (m_layout == Layout::OneRow && pitch() > 0) {
        first = std::max<qsizetype>(0, qsizetype(std::floor(visible.left() / pitch())));
        // Rounded outwards: with pitch 110 and 250 to 650 visible, cells 2 to 6 are tried. One too
        // many costs little, as drawCell drops those outside the view.
        last = std::min<qsizetype>(m_itemCount - 1, qsizetype(std::ceil(visible.right() / pitch())));
    } else if (m_layout == Layout::Grid) {
        const double rowPitch = cellSize().height() + m_spacing.height();
        const double topOfView = contentSize().height() - visible.bottom();
        const qsizetype columns = numberOfColumns();
        first = std::max<qsizetype>(0, qsizetype(topOfView / rowPitch) * columns);
        // This reaches the first cell of the row after the last visible one. With rows 90 apart, 4
        // columns and a view of 300 scrolled down by 200, first is 2 x 4 = 8 and last is 6 x 4 =
        // 24, while the last visible row ends at 23.
        last = std::min<qsizetype>(m_itemCount - 1, qsizetype((topOfView + visible.height()) / rowPitch + 1) * columns);
    }
    if (m_dataSource) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        for (qsizetype i = first; i <= last; ++i)
            drawCell(painter, i, visible);
    }
    if (m_shownGap != NotFound) {
        const double x = double(m_shownGap) * pitch() + m_spacing.width() * 0.5 - visible.x();
        painter.fillRect(QRectF(x - 1.5, 0, 3, viewport()->height()), m_selectionColor.lighter());
    }
    if (m_foregroundLayer) {
        m_foregroundLayer->setBounds(QRectF(QPointF(0, 0), QSizeF(viewport()->size())));
        m_foregroundLayer->renderInto(painter);
    }
}

void ImageBrowser::drawCell(QPainter &painter, qsizetype index, const QRectF &visible)
{
    const ImageBrowserItemRef item = m_dataSource->imageBrowserItemAtIndex(this, index);
    if (!item)
        return;
    const ImageBrowserCell cell = cellForItemAtIndex(index);
    const QRectF frame = viewportRectOf(cell.frame);
    // Tested before thumbnailOf, so that no picture is read and scaled for a cell that would not
    // show.
    if (!frame.intersects(QRectF(0, 0, visible.width(), visible.height())))
        return;
    const QRectF imageArea = viewportRectOf(cell.imageFrame);
    // The selection rings the picture only: the titles below keep the browser's background,
    // on which their colour is chosen to be read.
    if (m_selection.contains(index)) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_selectionColor);
        // Drawn before the picture, which then covers its middle. Three pixels stand out all
        // round, and where the picture is narrower or lower than its area the selection colour
        // also fills the bands beside it.
        painter.drawRoundedRect(imageArea.adjusted(-3, -3, 3, 3), 5, 5);
    }
    const QImage &picture = thumbnailOf(*item, imageArea.size().toSize());
    QRectF shown = imageArea;
    if (!picture.isNull()) {
        // Fitted again here because a thumbnail's size need not match the area exactly: it is
        // rounded to whole pixels, and a file whose size the reader cannot tell beforehand is read
        // unscaled.
        const QSizeF fitted = QSizeF(picture.size()).scaled(imageArea.size(), Qt::KeepAspectRatio);
        shown = QRectF(imageArea.center() - QPointF(fitted.width(), fitted.height()) * 0.5, fitted);
        if (m_styleMask & Shadowed)
            painter.fillRect(shown.translated(2, 3), QColor(0, 0, 0, 110));
        painter.drawImage(shown, picture);
    }
    if (m_styleMask & Outlined) {
        painter.setPen(QPen(m_outlineColor, 1));
        painter.setBrush(Qt::NoBrush);
        // Half a pixel inwards, so that the one-pixel line, centred on its path, stays within the
        // picture's edge. Without a picture the outline goes round the whole picture area.
        painter.drawRect(shown.adjusted(0.5, 0.5, -0.5, -0.5));
    }
    // The lines are stacked from here, each moving textTop down by its height, so a subtitle
    // without a title stands directly under the picture.
    double textTop = imageArea.bottom();
    const auto drawLine = [&](const QString &text, double height, int pointSize) {
        QFont font = painter.font();
        font.setPointSize(pointSize);
        painter.setFont(font);
        painter.setPen(m_titleColor);
        const QRectF line(frame.left(), textTop, frame.width(), height);
        painter.drawText(line, Qt::AlignCenter, painter.fontMetrics().elidedText(text, Qt::ElideRight, int(line.width())));
        textTop += height;
    };
    if (m_styleMask & Titled)
        drawLine(item->imageTitle(), imagebrowser::titleHeight, 9);
    if (m_styleMask & Subtitled)
        drawLine(item->imageSubtitle(), imagebrowser::subtitleHeight, 8);
}

// Returns the item's picture scaled to fit `size`, from the store if version and size still match,
// otherwise made now. There is one entry per UID, so a new size or version replaces the old one.
// The next call may clear the store, so the reference must be used before then.
const QImage &ImageBrowser::thumbnailOf(const ImageBrowserItem &item, const QSize &size)
{
    const QString uid = item.imageUID();
    const quint64 version = item.imageVersion();
    auto found = m_thumbnails.find(uid);
    // Compared with the size that was asked for, not the picture's own: a 400 x 300 picture fitted
    // into 176 x 106 is 141 x 106 and would never match.
    if (found != m_thumbnails.end() && found->version == version && found->size == size)
        return found->image;
    if (m_thumbnails.size() >= imagebrowser::thumbnailLimit)
        m_thumbnails.clear();
    Thumbnail made;
    made.version = version;
    made.size = size;
    if (!size.isEmpty()) {
        if (item.imageRepresentationType() == ImageBrowserItem::RepresentationType::FileURL) {
            // Opened only when it is a regular file: a pipe in an item's place would stop the
            // painting, and with it the window, until something wrote to it.
            RegularFile regular(item.imageRepresentationURL().toLocalFile());
            QFile file;
            if (regular.handTo(file)) {
                QImageReader reader(&file);
                const QSize full = reader.size();
                // The scaled size is set before reading, so the reader delivers the small picture
                // and the full one need not be kept.
                if (full.isValid())
                    reader.setScaledSize(full.scaled(size, Qt::KeepAspectRatio));
                made.image = reader.read();
            }
        } else {
            const QImage full = item.imageRepresentation();
            if (!full.isNull())
                made.image = full.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        }
    }
    // A picture still being made is asked for again at the next drawing, not kept as none.
    if (made.image.isNull()) {
        // Also removes an entry of an older version or size, which would otherwise take up room
        // without ever matching.
        m_thumbnails.remove(uid);
        static const QImage none;
        return none;
    }
    return m_thumbnails.insert(uid, std::move(made)).value().image;
}

void ImageBrowser::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

void ImageBrowser::scrollContentsBy(int, int)
{
    // Painting reads the scroll bars through visibleRect, so a scroll needs nothing but a repaint.
    // All of the viewport is redrawn because the foreground layer stays in place while the cells
    // move.
    viewport()->update();
}

// Must follow each change of item count, layout, cell size, spacing or viewport size, since the
// ranges are derived from all of these. The content is rounded up to whole pixels so that its last
// fraction can be scrolled to: 1000.4 in a view of 300 gives a range of 0 to 701.
void ImageBrowser::updateScrollBars()
{
    const QSizeF content = contentSize();
    const int viewW = viewport()->width(), viewH = viewport()->height();
    horizontalScrollBar()->setPageStep(viewW);
    verticalScrollBar()->setPageStep(viewH);
    horizontalScrollBar()->setRange(0, m_layout == Layout::OneRow ? std::max(0, int(std::ceil(content.width())) - viewW) : 0);
    verticalScrollBar()->setRange(0, m_layout == Layout::Grid ? std::max(0, int(std::ceil(content.height())) - viewH) : 0);
}

// ---- Mouse ------------------------------------------------------------------------------

BrowserMouseEvent ImageBrowser::browserEvent(QMouseEvent *event) const
{
    return BrowserMouseEvent{contentPointOf(event->position()), event->modifiers(), event};
}

void ImageBrowser::mousePressEvent(QMouseEvent *event)
{
    const BrowserMouseEvent e = browserEvent(event);
    if (event->button() == Qt::RightButton) {
        m_rightPressed = true;
        rightMouseDown(e);
    } else if (event->button() == Qt::LeftButton) {
        m_leftPressed = true;
        mouseDown(e);
    }
}

void ImageBrowser::mouseMoveEvent(QMouseEvent *event)
{
    const BrowserMouseEvent e = browserEvent(event);
    // The left button goes first when both are held. Moves and releases count only after a press
    // that was seen here, and startDrag ends the left press early.
    if (m_leftPressed)
        mouseDragged(e);
    else if (m_rightPressed)
        rightMouseDragged(e);
}

void ImageBrowser::mouseReleaseEvent(QMouseEvent *event)
{
    const BrowserMouseEvent e = browserEvent(event);
    if (event->button() == Qt::RightButton && m_rightPressed) {
        m_rightPressed = false;
        rightMouseUp(e);
    } else if (event->button() == Qt::LeftButton && m_leftPressed) {
        m_leftPressed = false;
        mouseUp(e);
    }
}

void ImageBrowser::mouseDown(const BrowserMouseEvent &event)
{
    const qsizetype index = indexOfItemAtPoint(event.location);
    // Kept until the release: mouseDragged needs it to tell a drag of cells from one on the
    // background, and mouseUp to see whether the press and the release were on the same cell.
    m_pressIndex = index;
    m_pressLocation = event.location;
    if (index == NotFound) {
        // A press on the background clears the selection, except with Shift or Control held, where
        // a near miss should not lose a selection being built up.
        if (m_allowsEmptySelection && !(event.modifiers & (Qt::ShiftModifier | Qt::ControlModifier)))
            changeSelection({});
        return;
    }
    if (m_allowsMultipleSelection && (event.modifiers & Qt::ControlModifier)) {
        ImageBrowserIndexes next = m_selection;
        if (next.contains(index)) {
            // Control-clicking the only selected cell leaves it selected when an empty selection
            // is not allowed.
            if (next.size() > 1 || m_allowsEmptySelection)
                next.removeAll(index);
        } else {
            next.append(index);
        }
        changeSelection(imagebrowser::normalised(next, m_itemCount));
    } else if (m_allowsMultipleSelection && (event.modifiers & Qt::ShiftModifier) && !m_selection.isEmpty()) {
        ImageBrowserIndexes next = m_selection;
        // Extends the whole selected span to the clicked cell and fills it: {3, 5} and a click on
        // 8 select 3 to 8, and a click on 4 selects 3 to 5.
        const qsizetype from = std::min(index, m_selection.front()), to = std::max(index, m_selection.back());
        for (qsizetype i = from; i <= to; ++i)
            next.append(i);
        changeSelection(imagebrowser::normalised(next, m_itemCount));
    } else if (!m_selection.contains(index)) {
        changeSelection({index});
    }
}

void ImageBrowser::mouseDragged(const BrowserMouseEvent &event)
{
    // A drag that began on the background, or on a cell the press has just deselected, carries
    // nothing and scrolls the view instead.
    if (m_pressIndex == NotFound || !m_selection.contains(m_pressIndex)) {
        autoscroll(event);
        return;
    }
    if ((event.location - m_pressLocation).manhattanLength() < QApplication::startDragDistance())
        return;
    // Both are cleared before the drag starts, because the drag takes over the mouse and its
    // release does not come back as an ordinary one. Later moves would otherwise be taken for a
    // pressed button.
    m_pressIndex = NotFound;
    m_leftPressed = false;
    startDrag();
}

void ImageBrowser::mouseUp(const BrowserMouseEvent &event)
{
    // A plain click on one of several selected cells keeps that cell alone.
    const qsizetype index = indexOfItemAtPoint(event.location);
    if (index != NotFound && index == m_pressIndex && !(event.modifiers & (Qt::ShiftModifier | Qt::ControlModifier)))
        changeSelection({index});
    m_pressIndex = NotFound;
}

void ImageBrowser::rightMouseDown(const BrowserMouseEvent &event)
{
    if (!m_delegate)
        return;
    const qsizetype index = indexOfItemAtPoint(event.location);
    if (index != NotFound)
        m_delegate->imageBrowserCellWasRightClickedAtIndex(this, index, event.event);
    else
        m_delegate->imageBrowserBackgroundWasRightClicked(this, event.event);
}

void ImageBrowser::rightMouseDragged(const BrowserMouseEvent &) {}
void ImageBrowser::rightMouseUp(const BrowserMouseEvent &) {}

// Scrolls by one step when the point is near or beyond an edge along the layout's axis. The result
// tells whether the view really moved: the bar holds its value within its range, so at either end
// it is false.
bool ImageBrowser::autoscroll(const BrowserMouseEvent &event)
{
    const QRectF v = visibleRect();
    QScrollBar *bar = m_layout == Layout::OneRow ? horizontalScrollBar() : verticalScrollBar();
    // The distance from the edge where the bar starts: the left one in a row, the top one in a
    // grid. v.bottom() is the larger y and so the upper edge here. In a view 400 long, below 24
    // scrolls back and above 376 scrolls on.
    const double position = m_layout == Layout::OneRow ? event.location.x() - v.left() : v.bottom() - event.location.y();
    const double extent = m_layout == Layout::OneRow ? v.width() : v.height();
    int step = 0;
    if (position < imagebrowser::autoscrollMargin)
        step = -int(imagebrowser::autoscrollStep);
    else if (position > extent - imagebrowser::autoscrollMargin)
        step = int(imagebrowser::autoscrollStep);
    const int before = bar->value();
    bar->setValue(before + step);
    return bar->value() != before;
}

// ---- Drags ----------------------------------------------------------------------------

QMimeData *ImageBrowser::dragDataForSelection()
{
    if (!m_dataSource || m_selection.isEmpty())
        return nullptr;
    auto data = std::make_unique<QMimeData>();
    if (m_dataSource->imageBrowserWriteItemsAtIndexes(this, m_selection, data.get()) <= 0)
        return nullptr;
    data->setData(QString::fromLatin1(OwnCellsMimeType), QByteArray::number(quintptr(this)));
    return data.release();
}

bool ImageBrowser::isOwnDrag(const QMimeData *data) const
{
    return data && data->data(QString::fromLatin1(OwnCellsMimeType)) == QByteArray::number(quintptr(this));
}

void ImageBrowser::startDrag()
{
    QMimeData *data = dragDataForSelection();
    if (!data)
        return;
    auto *drag = new QDrag(this);
    // The drag takes ownership of the data here.
    drag->setMimeData(data);
    // The lowest selected cell stands for all of them under the pointer. Asking for the size it is
    // drawn at lets thumbnailOf reuse the picture already made for the screen.
    const ImageBrowserItemRef item = m_dataSource->imageBrowserItemAtIndex(this, m_selection.front());
    if (item) {
        const QImage &picture = thumbnailOf(*item, cellForItemAtIndex(m_selection.front()).imageFrame.size().toSize());
        if (!picture.isNull())
            drag->setPixmap(QPixmap::fromImage(picture));
    }
    drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
}

Qt::DropAction ImageBrowser::draggingEnteredAt(const QMimeData *data, const QPointF &location)
{
    Qt::DropAction action = m_destination ? m_destination->draggingEntered(data) : Qt::IgnoreAction;
    // The destination is asked first, and its answer stands unless it refuses; reordering then
    // remains possible for the browser's own cells. dragMoveEvent decides in the same way.
    if (action == Qt::IgnoreAction && isOwnDrag(data) && m_allowsReordering)
        action = Qt::MoveAction;
    m_shownGap = action == Qt::IgnoreAction ? NotFound : dropGapAtPoint(location);
    viewport()->update();
    return action;
}

bool ImageBrowser::performDropAt(const QMimeData *data, const QPointF &location)
{
    m_shownGap = NotFound;
    viewport()->update();
    const qsizetype gap = dropGapAtPoint(location);
    // Stored before the data source and the destination are called, so the place of the drop is
    // already set while they handle it.
    m_droppedIndex = gap;
    bool accepted = false;
    if (isOwnDrag(data) && m_allowsReordering && m_dataSource) {
        // A copy, because reloadData below may change m_selection while the old indexes are still
        // needed.
        const ImageBrowserIndexes moved = m_selection;
        if (!moved.isEmpty() && m_dataSource->imageBrowserMoveItemsAtIndexes(this, moved, gap)) {
            accepted = true;
            // The moved cells stay selected where they now stand.
            const qsizetype before = std::count_if(moved.begin(), moved.end(), [gap](qsizetype i) { return i < gap; });
            ImageBrowserIndexes now;
            // Taking out the moved cells that stood before the gap shifts it down by their number.
            // Moving {1, 2} to gap 5 gives before = 2, and the cells end up at 3 and 4.
            for (qsizetype i = 0; i < moved.size(); ++i)
                now.append(gap - before + i);
            // Reloaded first, so that the new indexes are checked against the item count after the
            // move.
            reloadData();
            changeSelection(imagebrowser::normalised(now, m_itemCount));
        }
    }
    if (m_destination)
        accepted = m_destination->performDragOperation(data);
    return accepted;
}

void ImageBrowser::dragEnterEvent(QDragEnterEvent *event)
{
    const Qt::DropAction action = draggingEnteredAt(event->mimeData(), contentPointOf(event->position()));
    if (action == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
}

void ImageBrowser::dragMoveEvent(QDragMoveEvent *event)
{
    const QPointF location = contentPointOf(event->position());
    // No mouse event exists during a drag, and autoscroll reads nothing but the location, so null
    // will do.
    autoscroll(BrowserMouseEvent{location, event->modifiers(), nullptr});
    Qt::DropAction action = m_destination ? m_destination->draggingUpdated(event->mimeData()) : Qt::IgnoreAction;
    if (action == Qt::IgnoreAction && isOwnDrag(event->mimeData()) && m_allowsReordering)
        action = Qt::MoveAction;
    if (action == Qt::IgnoreAction) {
        m_shownGap = NotFound;
        event->ignore();
    } else {
        // Converted afresh from the event rather than taken from `location`: autoscroll may have
        // moved the content under the pointer, and the old point would then name a gap that has
        // scrolled away.
        m_shownGap = dropGapAtPoint(contentPointOf(event->position()));
        event->setDropAction(action);
        event->accept();
    }
    viewport()->update();
}

void ImageBrowser::dragLeaveEvent(QDragLeaveEvent *event)
{
    m_shownGap = NotFound;
    viewport()->update();
    event->accept();
}

void ImageBrowser::dropEvent(QDropEvent *event)
{
    if (performDropAt(event->mimeData(), contentPointOf(event->position()))) {
        event->acceptProposedAction();
        return;
    }
    event->ignore();
}
