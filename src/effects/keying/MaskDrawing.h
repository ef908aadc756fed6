#pragma once

#include <QImage>
#include <QPointF>

#include <memory>

#include "model/MaskRecord.h"
#include "platform/image/Image.h"

class BitmapContext;

// The mask effect's drawn mask: a mask record and its submasks rendered white (black for an
// eraser) on black into an 8-bit grey bitmap the size of the frame, and the mean of the
// points drawn. The bitmap (origin bottom-left, y up; a record's point (x, y) lands at
// (x·W, y·H)) is kept between renderings of one size and made anew when the size changes.
// Main thread only.
class MaskDrawing
{
public:
    MaskDrawing();
    ~MaskDrawing();

    // Renders `currentMask`, then its submasks in order, over black into a W × H bitmap
    // (the extent's size, truncated); sets customMaskImage (cropped to `extent`) and
    // pathCentroid, and returns the picture for the panel's well.
    QImage drawNewMask(const MaskRecord &currentMask, const Rect &extent);
    // Draws one record into the bitmap; the number of points it adds to the centroid (a clip
    // shape its last point once, an eraser nothing, a polygon or brush every point).
    quint64 drawNewMaskWithDictionary(const MaskRecord &mask);

    const Image &customMaskImage() const { return m_customMaskImage; }
    QPointF pathCentroid() const { return m_pathCentroid; }
    const std::shared_ptr<BitmapContext> &drawingContext() const { return m_drawingContext; }

private:
    std::shared_ptr<BitmapContext> m_drawingContext;
    Image m_customMaskImage;
    QPointF m_pathCentroid;
};
