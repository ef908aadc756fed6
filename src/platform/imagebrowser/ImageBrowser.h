#pragma once

#include <QAbstractScrollArea>
#include <QColor>
#include <QHash>
#include <QPointer>

#include "platform/imagebrowser/ImageBrowserDataSource.h"
#include "platform/imagebrowser/Layer.h"

class QMimeData;

// One cell as the browser lays it out: its frame and the frame of its picture, in content
// coordinates (y up from the content's bottom).
struct ImageBrowserCell
{
    qsizetype index = -1;
    QRectF frame;
    QRectF imageFrame;
};

// A mouse event as the browser's handlers see it: the location in content coordinates
// (y up from the content's bottom), and the Qt event it came from (none when made by code).
struct BrowserMouseEvent
{
    QPointF location;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    QMouseEvent *event = nullptr;
};

// A scrolling browser of thumbnails: cells of a data source's items, either in one row
// (cell i at content x i x pitch, pitch = cell width + horizontal spacing, one column per
// item) or in a grid that wraps to the width. It selects cells (one, several or none),
// reorders them by dragging with a drop gap between cells, drags them out, takes drops
// between cells, reports right clicks, and paints a foreground layer over its visible part
// after the cells. Only visible cells are drawn; their scaled pictures are kept by item UID
// and version.
//
// Geometry (cell frames, visibleRect, bounds, mouse locations) is in content coordinates
// with y growing upwards from the bottom of the content, so that a one-row strip's visible
// rectangle starts at y 0. The mouse handlers are virtual: a subclass replaces or extends
// the browser's own handling. Main thread only.
class ImageBrowser : public QAbstractScrollArea
{
    Q_OBJECT

public:
    enum class Layout { OneRow, Grid };
    enum CellStyle { Titled = 1, Subtitled = 2, Shadowed = 4, Outlined = 8 };
    static constexpr qsizetype NotFound = -1;
    // The type of the marker a drag of this browser's cells carries.
    static const char *const OwnCellsMimeType;

    explicit ImageBrowser(QWidget *parent = nullptr);
    ~ImageBrowser() override;

    void setDataSource(ImageBrowserDataSource *source) { m_dataSource = source; }
    ImageBrowserDataSource *dataSource() const { return m_dataSource; }
    void setDelegate(ImageBrowserDelegate *delegate) { m_delegate = delegate; }
    ImageBrowserDelegate *delegate() const { return m_delegate; }
    void setDraggingDestinationDelegate(ImageBrowserDraggingDestination *destination) { m_destination = destination; }
    ImageBrowserDraggingDestination *draggingDestinationDelegate() const { return m_destination; }
    // Reads the item count again, drops selected indexes past it and redraws.
    void reloadData();
    qsizetype itemCount() const { return m_itemCount; }

    // ---- Layout -----------------------------------------------------------------------
    void setBrowserLayout(Layout layout);
    Layout browserLayout() const { return m_layout; }
    // The cell size in use: in one row no taller than the view.
    QSizeF cellSize() const;
    void setCellSize(const QSizeF &size);
    // 0 to 1: the cell size between the smallest and the largest cell.
    double zoomValue() const { return m_zoomValue; }
    void setZoomValue(double zoom);
    QSizeF intercellSpacing() const { return m_spacing; }
    void setIntercellSpacing(const QSizeF &spacing);
    int cellsStyleMask() const { return m_styleMask; }
    void setCellsStyleMask(int mask);
    // Cell width plus horizontal spacing.
    double pitch() const { return cellSize().width() + m_spacing.width(); }
    qsizetype numberOfColumns() const;
    qsizetype numberOfRows() const;
    QSizeF contentSize() const;
    // The whole content, and the part of it in view.
    QRectF bounds() const;
    QRectF visibleRect() const;
    QRectF itemFrameAtIndex(qsizetype index) const;
    // The cell of an existing item; index NotFound otherwise.
    ImageBrowserCell cellForItemAtIndex(qsizetype index) const;
    qsizetype indexOfItemAtPoint(const QPointF &location) const;
    // The gap between cells at a location: 0 before the first cell, the count after the last.
    qsizetype dropGapAtPoint(const QPointF &location) const;
    // The gap of the last drop.
    qsizetype indexAtLocationOfDroppedItem() const { return m_droppedIndex; }
    // A content rectangle in the viewport's own (downward) coordinates, and back.
    QRectF viewportRectOf(const QRectF &content) const;
    QPointF contentPointOf(const QPointF &viewportPoint) const;
    // Scrolls so that the content x (or, in a grid, y from the top) is at the left (top).
    void scrollToContentOffset(double offset);

    // ---- Look -------------------------------------------------------------------------
    void setBackgroundColor(const QColor &color) { m_backgroundColor = color; viewport()->update(); }
    void setSelectionColor(const QColor &color) { m_selectionColor = color; viewport()->update(); }
    void setOutlineColor(const QColor &color) { m_outlineColor = color; viewport()->update(); }
    void setTitleColor(const QColor &color) { m_titleColor = color; viewport()->update(); }

    // ---- Selection ----------------------------------------------------------------------
    ImageBrowserIndexes selectionIndexes() const { return m_selection; }
    void setSelectionIndexes(const ImageBrowserIndexes &indexes, bool byExtendingSelection);
    void setAllowsMultipleSelection(bool allows) { m_allowsMultipleSelection = allows; }
    void setAllowsEmptySelection(bool allows) { m_allowsEmptySelection = allows; }
    void setAllowsReordering(bool allows) { m_allowsReordering = allows; }
    bool allowsReordering() const { return m_allowsReordering; }

    // ---- Foreground layer ---------------------------------------------------------------
    // Painted over the visible rectangle after the cells; the browser owns it.
    void setForegroundLayer(std::unique_ptr<Layer> layer);
    Layer *foregroundLayer() const { return m_foregroundLayer.get(); }

    // ---- Drags --------------------------------------------------------------------------
    // The data of a drag of the selected cells (the data source's, with the own-cells
    // marker); null when the data source writes nothing.
    QMimeData *dragDataForSelection();
    // A drag entering at a content location, and a drop there: what the drop events run.
    Qt::DropAction draggingEnteredAt(const QMimeData *data, const QPointF &location);
    bool performDropAt(const QMimeData *data, const QPointF &location);
    // The drop gap shown while a drag is over the browser (NotFound: none).
    qsizetype shownDropGap() const { return m_shownGap; }
    // Scrolls towards a location beyond the visible edge; true when it scrolled.
    bool autoscroll(const BrowserMouseEvent &event);

    // The browser's own mouse handling, for subclasses to call or to replace.
    virtual void mouseDown(const BrowserMouseEvent &event);
    virtual void mouseDragged(const BrowserMouseEvent &event);
    virtual void mouseUp(const BrowserMouseEvent &event);
    virtual void rightMouseDown(const BrowserMouseEvent &event);
    virtual void rightMouseDragged(const BrowserMouseEvent &event);
    virtual void rightMouseUp(const BrowserMouseEvent &event);

signals:
    void selectionDidChange();

protected:
    // Draws the background, the visible cells, the drop gap and the foreground layer.
    virtual void drawRect(QPainter &painter);

    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    struct Thumbnail
    {
        quint64 version = 0;
        QSize size;
        QImage image;
    };
    BrowserMouseEvent browserEvent(QMouseEvent *event) const;
    const QImage &thumbnailOf(const ImageBrowserItem &item, const QSize &size);
    void drawCell(QPainter &painter, qsizetype index, const QRectF &visible);
    void updateScrollBars();
    void changeSelection(ImageBrowserIndexes indexes);
    bool isOwnDrag(const QMimeData *data) const;
    void startDrag();

    ImageBrowserDataSource *m_dataSource = nullptr;
    ImageBrowserDelegate *m_delegate = nullptr;
    ImageBrowserDraggingDestination *m_destination = nullptr;
    std::unique_ptr<Layer> m_foregroundLayer;
    Layout m_layout = Layout::OneRow;
    qsizetype m_itemCount = 0;
    QSizeF m_cellSize{100, 75};
    QSizeF m_spacing{10, 10};
    double m_zoomValue = 0.25;
    int m_styleMask = 0;
    QColor m_backgroundColor = Qt::transparent;
    QColor m_selectionColor{255, 187, 38, 150};
    QColor m_outlineColor{255, 255, 255, 90};
    QColor m_titleColor = Qt::white;
    ImageBrowserIndexes m_selection;
    bool m_allowsMultipleSelection = true;
    bool m_allowsEmptySelection = true;
    bool m_allowsReordering = true;
    qsizetype m_droppedIndex = NotFound;
    qsizetype m_shownGap = NotFound;
    qsizetype m_pressIndex = NotFound;
    QPointF m_pressLocation;
    bool m_leftPressed = false;
    bool m_rightPressed = false;
    QHash<QString, Thumbnail> m_thumbnails;
};
