#pragma once

#include <QPointer>

#include <functional>
#include <QRectF>

#include "composition/SelectionHandleLayer.h"
#include "platform/imagebrowser/ImageBrowser.h"
#include "platform/imagebrowser/Layer.h"

// The overlay of a strip of thumbnails with its two selection handles: a start and an end
// handle at x in the strip's content coordinates (start at or below end), which one is
// being moved, and a 20-point rectangle centred on each. It draws the selection between
// the handles, the two handle lines and a shadowed frame around the visible part; the
// strips' own overlays add what they show over the cells. Nothing is drawn without an owner.
class SelectionHandleOverlay : public Layer, public SelectionHandleLayer
{
public:
    SelectionHandleOverlay();
    ~SelectionHandleOverlay() override;

    // The strip the overlay lies over; the window empties it when it closes.
    QPointer<ImageBrowser> owner;

    Point mouseStartPoint;
    Point mouseEndPoint;
    QRectF startRect;
    QRectF endRect;
    bool moveStartPath = false;
    bool moveEndPath = false;

    void setMouseStartPoint(const Point &point) override
    {
        mouseStartPoint = point;
        handlesDidMove();
    }
    void setMouseEndPoint(const Point &point) override
    {
        mouseEndPoint = point;
        handlesDidMove();
    }
    // Told after a handle was placed, reset or dragged (the strip that keeps the selection's
    // times listens).
    std::function<void()> handlesMoved;
    void handlesDidMove()
    {
        if (handlesMoved)
            handlesMoved();
    }
    // (max(x, 0) - 10, bounds y, 20, bounds height), and (min(x, W) - 10, …) with W for a
    // non-number x: W is the content width, columns times pitch.
    void updateStartRectPosition(const Point &point) override;
    void updateEndRectPosition(const Point &point) override;
    void setNeedsDisplay() override { Layer::setNeedsDisplay(); }

    // After a handle moved: when start x is not below end x the x values change places and
    // the moving flag passes to the other handle.
    void verifySwapPoints();

    // A drag step of the moving handle: it goes to `point`, the handles change places when
    // they cross, and the rectangle of the handle that was moved follows it. False (nothing
    // changed) when no handle is moving.
    bool moveHandleTo(const Point &point);
    // The moving handle's x as a fraction 0 to 1 of the content width (the start handle's
    // when it is the moving one, the end handle's otherwise).
    double movingHandleFraction() const;

    // The owner's content width (columns times pitch), 0 without an owner.
    double contentWidth() const;

    // What one drawing puts on the layer, in the layer's upward coordinates.
    struct Drawing
    {
        // The selection between the handles (empty: none), stroked 2 wide with radius 8.
        QRectF selection;
        // The handle lines' x; both are drawn, also when they coincide.
        double startLineX = 0, endLineX = 0;
        double lineBottom = 0, lineTop = 0;
        QRectF frame;
        bool drawn = false;
    };
    Drawing selectionDrawing() const;

    static QColor amber();

protected:
    // Draws the selection, the handle lines and the frame of `drawing`.
    static void paintSelection(QPainter &context, const Drawing &drawing);
    // A transition badge: amber, corner radius 6, outlined in dark grey.
    static void paintBadge(QPainter &context, const QRectF &badge);
};
