#pragma once

#include <QList>
#include <QPointF>
#include <QWidget>

#include "model/MaskRecord.h"
#include "model/PathRecord.h"
#include "model/TrackingRecord.h"
#include "model/VideoRectangleEntry.h"
#include "model/capabilities/VideoRectangleView.h"
#include "platform/image/Geometry.h"

class QMouseEvent;

// The video view of a document window: the preview's display surface lies inside it, and
// the user draws over it. It keeps where the frame lies in it (the drawing rectangle, see
// DrawingSpace.h), the strokes being drawn, and the rectangles of the effects' pictures that
// can be dragged on the video. While it does not accept mouse input (playback runs, the
// window is busy) a press, move or release with nothing to do is ignored and passes on.
//
// Its coordinates are points from its bottom-left corner, y up, as drawn points are; Qt's
// positions (y down) are turned round where the events arrive. Main thread only.
class MouseEventsView : public QWidget, public VideoRectangleView
{
    Q_OBJECT
    // Bound to the controller's viewControlsEnabled.
    Q_PROPERTY(bool acceptsMouseInputEvents READ acceptsMouseInputEvents WRITE setAcceptsMouseInputEvents NOTIFY
                   acceptsMouseInputEventsChanged)
    // The preview shows the split picture: the mouse does nothing over it.
    Q_PROPERTY(bool viewIsSplit READ viewIsSplit WRITE setViewIsSplit NOTIFY viewIsSplitChanged)

public:
    explicit MouseEventsView(QWidget *parent = nullptr);
    ~MouseEventsView() override;

    bool acceptsMouseInputEvents() const { return m_acceptsMouseInputEvents; }
    void setAcceptsMouseInputEvents(bool accepts);
    bool viewIsSplit() const { return m_viewIsSplit; }
    void setViewIsSplit(bool split);

    // ---- The drawing space --------------------------------------------------------------

    // The pixel size of the frames the preview shows; zero until a drawing mode is switched
    // on with a medium open.
    Size drawingSize() const { return m_drawingSize; }
    void setDrawingSize(const Size &size) override { m_drawingSize = size; }
    // Where the frame lies in the view, as the last updateDrawingRect found it.
    Rect drawingRect() const { return m_drawingRect; }
    // The width of the view's bounds in backing pixels over its width in points.
    double viewPixelScaling() const;
    // Fits the frame into the view's bounds again (at every press).
    void updateDrawingRect();
    // The point of the view, y up, where the Qt position `position` (y down) lies.
    QPointF viewPointOf(const QPointF &position) const;

    // ---- Strokes in progress -----------------------------------------------------------

    // The record of the stroke being drawn: a new path, mask or box, or, while the stroke
    // is to go into the path or mask selected in the options, the temporary lists. Each
    // holds at most the one stroke, from its press until its release has handed it on.
    QList<PathRecordRef> &pathsArray() { return m_pathsArray; }
    QList<MaskRecordRef> &masksArray() { return m_masksArray; }
    QList<TrackingRecordRef> &trackingArray() { return m_trackingArray; }
    QList<PathRecordRef> &tempPathsArray() { return m_tempPathsArray; }
    QList<MaskRecordRef> &tempMasksArray() { return m_tempMasksArray; }

    // ---- The effects' pictures ---------------------------------------------------------

    // The rectangles of the placed effects' pictures, in the order the panels added them
    // (later ones lie above earlier ones).
    QList<VideoRectangleEntryRef> &rectangleObjects() override { return m_objects; }

signals:
    void acceptsMouseInputEventsChanged();
    void viewIsSplitChanged();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool m_acceptsMouseInputEvents = false;
    bool m_viewIsSplit = false;

    Size m_drawingSize;
    Rect m_drawingRect;

    QList<PathRecordRef> m_pathsArray;
    QList<MaskRecordRef> m_masksArray;
    QList<TrackingRecordRef> m_trackingArray;
    QList<PathRecordRef> m_tempPathsArray;
    QList<MaskRecordRef> m_tempMasksArray;
    QList<VideoRectangleEntryRef> m_objects;
};
