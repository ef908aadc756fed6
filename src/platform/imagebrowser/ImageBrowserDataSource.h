#pragma once

#include "platform/imagebrowser/ImageBrowserItem.h"

class ImageBrowser;
class QMimeData;
class QMouseEvent;

// Where an image browser takes its items, and what it asks when cells are dragged to a new
// place or out of it. Main thread.
class ImageBrowserDataSource
{
public:
    virtual ~ImageBrowserDataSource();

    virtual qsizetype numberOfItemsInImageBrowser(ImageBrowser *browser) = 0;
    virtual ImageBrowserItemRef imageBrowserItemAtIndex(ImageBrowser *browser, qsizetype index) = 0;
    // The cells were dropped in the gap before `destination` (the count: after the last).
    // False leaves them where they were.
    virtual bool imageBrowserMoveItemsAtIndexes(ImageBrowser *, const ImageBrowserIndexes &, qsizetype)
    {
        return false;
    }
    // The cells are dragged out: their data goes on `pasteboard`; the answer is how many
    // were written (0: nothing can be dragged).
    virtual qsizetype imageBrowserWriteItemsAtIndexes(ImageBrowser *, const ImageBrowserIndexes &, QMimeData *)
    {
        return 0;
    }
};

// What an image browser tells its owner: selection changes and right clicks.
class ImageBrowserDelegate
{
public:
    virtual ~ImageBrowserDelegate();

    virtual void imageBrowserSelectionDidChange(ImageBrowser *) {}
    // `event` is the press, for a context menu at its place.
    virtual void imageBrowserCellWasRightClickedAtIndex(ImageBrowser *, qsizetype, QMouseEvent *) {}
    virtual void imageBrowserBackgroundWasRightClicked(ImageBrowser *, QMouseEvent *) {}
};

// What an image browser asks about drags that enter it from anywhere (its own cells
// included). Drops go between cells, never on a cell: the gap is the browser's
// indexAtLocationOfDroppedItem().
class ImageBrowserDraggingDestination
{
public:
    virtual ~ImageBrowserDraggingDestination();

    // The operation the drag would have: Qt::IgnoreAction refuses it.
    virtual Qt::DropAction draggingEntered(const QMimeData *data) = 0;
    virtual Qt::DropAction draggingUpdated(const QMimeData *data) = 0;
    virtual bool performDragOperation(const QMimeData *data) = 0;
};
