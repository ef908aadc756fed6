#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>

#include <memory>

#include "model/VideoRectangleEntry.h"
#include "platform/image/AffineTransform.h"
#include "platform/image/Geometry.h"

// Where an effect placed on the video puts its picture: the point its position pad shows,
// the picture's rectangle in pixels of the frame the effect draws for (origin bottom-left),
// and the video view's entry that hit-tests that rectangle. Points are fractions of the
// frame, x of its width and y of its height, origin bottom-left, as the pad keeps them.
//
// The pad is a widget of the effect's panel: it is held weakly and reached through the
// PositionPad interface. The rectangle entry belongs to the video view and is held weakly
// too. Main thread only: placing may move the pad.
class VideoPlacement
{
public:
    QObject *mousePositionView() const { return m_pad.data(); }
    void setMousePositionView(QObject *pad) { m_pad = pad; }
    // The pad's point; (0, 0) without a pad. While a frame that places the effect renders
    // (EffectFrameValues), the frame's point.
    QPointF padPoint() const;
    // Puts the pad's dot on `point` and redraws it, unless it is there already.
    void movePadTo(QPointF point) const;

    Rect imageRect() const { return m_imageRect; }
    void setImageRect(const Rect &rect) { m_imageRect = rect; }
    Size drawingSize() const { return m_drawingSize; }
    void setDrawingSize(const Size &size) { m_drawingSize = size; }
    bool filterHasBlockedParameters() const { return m_blocked; }
    void setFilterHasBlockedParameters(bool blocked) { m_blocked = blocked; }

    VideoRectangleEntryRef positionDictionary() const { return m_entry.lock(); }
    void setPositionDictionary(const VideoRectangleEntryRef &entry) { m_entry = entry; }
    // Writes the picture rectangle into the entry, when there is one.
    void publishImageRect() const;

    // Centres a picture of `rectSize`, magnified by `scale`, on `point` of a frame of
    // `backgroundSize`: the transform that scales the picture's own rectangle (origin 0, 0)
    // and moves it there (a pure translation at scale 1). The mapped rectangle becomes the
    // picture rectangle.
    AffineTransform placeRect(QPointF point, const Size &rectSize, const Size &backgroundSize, double scale = 1);

private:
    QPointer<QObject> m_pad;
    std::weak_ptr<VideoRectangleEntry> m_entry;
    Rect m_imageRect;
    Size m_drawingSize;
    bool m_blocked = false;
};
