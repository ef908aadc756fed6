#pragma once

#include "platform/imagebrowser/ImageBrowser.h"

class SelectionHandleOverlay;

// A frame browser (the frames strip, the cut editor's row of frames): a left press takes
// one of the two selection handles of its overlay and the drag moves it, telling the
// player where the moved handle stands ("setCurrentTimeFromBrowserView" with the fraction
// currentPercentTime of the content width). The press never selects a cell.
class ImageBrowserView : public ImageBrowser
{
    Q_OBJECT
    Q_PROPERTY(double currentPercentTime MEMBER currentPercentTime)
    // The start handle is the one being moved.
    Q_PROPERTY(bool moveStartPath READ moveStartPath)

public:
    explicit ImageBrowserView(QWidget *parent = nullptr);

    double currentPercentTime = 0.0;
    QRectF lastVisibleRect;
    // Right-mouse events are dropped while set.
    bool ignoreRightMouse = true;

    // The overlay as a handle layer; null while the foreground layer is none.
    SelectionHandleOverlay *overlay() const;
    bool moveStartPath() const;

    // A drag step or the release: the moving handle follows the point, the handles change
    // places when they cross, its rectangle follows and the position is told.
    virtual void updateBrowserWithPoint(const QPointF &point);

    void mouseDown(const BrowserMouseEvent &event) override;
    void mouseDragged(const BrowserMouseEvent &event) override;
    void mouseUp(const BrowserMouseEvent &event) override;
    void rightMouseDown(const BrowserMouseEvent &event) override;
    void rightMouseDragged(const BrowserMouseEvent &event) override;
    void rightMouseUp(const BrowserMouseEvent &event) override;

    // Which handle a press at x takes, with the handles at s and e: the end handle at or past
    // e, the start handle at or before s; between them the nearer one within
    // min((e - s) / 2, 100), the end handle when neither is.
    static bool pressTakesStartHandle(double x, double s, double e);
    // The press on a handle overlay: the chosen handle moves to the point and is flagged.
    static void takeHandle(SelectionHandleOverlay &overlay, const QPointF &point);

protected:
    void drawRect(QPainter &painter) override;
    // currentPercentTime from the moving handle, then "setCurrentTimeFromBrowserView".
    void reportHandlePosition();
};
