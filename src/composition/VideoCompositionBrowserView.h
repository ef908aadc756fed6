#pragma once

#include "platform/imagebrowser/ImageBrowser.h"

class SelectionHandleOverlay;

// The clip strip: one cell per clip in playing order. In arrange mode (browserViewHandleMouse)
// the browser's own mouse handling selects cells and drags them to a new place; in cut/split
// mode a click on a cell posts "leftMouseAccurateCutSplit" (the controller opens the cut
// editor on currentSelectedVideo), and a press that moves within a cell places the overlay's
// handles in that cell. Right clicks reach the clip menu in both modes. While
// videoViewAcceptsMouseEvents is off the left mouse does nothing.
class VideoCompositionBrowserView : public ImageBrowser
{
    Q_OBJECT
    // Bound to the playback controller's viewControlsEnabled.
    Q_PROPERTY(bool videoViewAcceptsMouseEvents MEMBER videoViewAcceptsMouseEvents WRITE setVideoViewAcceptsMouseEvents
                   NOTIFY videoViewAcceptsMouseEventsChanged)
    // The position of the moved handle, 0 to 1 of the content width.
    Q_PROPERTY(double currentPercentTime MEMBER currentPercentTime)

public:
    explicit VideoCompositionBrowserView(QWidget *parent = nullptr);

    qsizetype currentSelectedVideo = NotFound;
    bool videoViewAcceptsMouseEvents = false;
    void setVideoViewAcceptsMouseEvents(bool accepts)
    {
        if (videoViewAcceptsMouseEvents == accepts)
            return;
        videoViewAcceptsMouseEvents = accepts;
        emit videoViewAcceptsMouseEventsChanged();
    }
    qsizetype currentCell = 0;
    double currentPercentTime = 0.0;
    double currentRelativePercentTime = 0.0;
    // True: arrange mode; false: cut/split mode.
    bool browserViewHandleMouse = true;

    SelectionHandleOverlay *overlay() const;

    // The cell of a cut/split press at content x: columns x clamp(x / W, 0, 1), not-found
    // at or past W.
    qsizetype cutSplitIndexAt(double x) const;
    // The moving handle follows x limited to the cell currentCell, the handles change places
    // when they cross, and the position is told in cells too.
    virtual void updateBrowserWithPoint(const QPointF &point);

    void mouseDown(const BrowserMouseEvent &event) override;
    void mouseDragged(const BrowserMouseEvent &event) override;
    void mouseUp(const BrowserMouseEvent &event) override;

signals:
    void videoViewAcceptsMouseEventsChanged();
    // A cut/split press moved within cell `index`: the handles are in it and it is selected.
    void handlesPlacedInCell(qsizetype index);

protected:
    void drawRect(QPainter &painter) override;
    // Not accepting mouse input, the strip leaves left presses to the views behind it;
    // right clicks still reach the clip menu.
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QRectF m_lastVisibleRect;
    QPointF m_pressPoint;
    bool m_cutSplitPressPending = false;
    bool m_cutSplitDragging = false;
};
