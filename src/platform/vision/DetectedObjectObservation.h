#pragma once

// An object seen in a frame: its bounding box and how much it still looks like itself.
//
// The bounding box is in normalised image coordinates: fractions of the frame's width and
// height, origin at the bottom-left, y up, so (0, 0, 1, 1) is the whole frame. It is not
// clamped: a box drawn or followed across an edge reaches outside 0 … 1.
//
// Confidence, from 0 to 1. An observation made from a box is certain (1). One that a
// tracker gives is the similarity of what it now holds to the object as first boxed, at the
// tracker's resolution: the tracked box's pixels are brought to the first box's size, both
// are softened by a Gaussian of one pixel, and the confidence is the highest normalised
// cross-correlation (OpenCV's TM_CCOEFF_NORMED, zero-mean) of their grey levels, the first
// box against the tracked one moved by up to two pixels either way; negative counts as 0.
// Parts of a box beyond the frame repeat its edge. So a box a pixel or two off, or a texture
// moved by a fraction of a pixel, still scores as the object: near 1 for the object as it
// was, falling as it turns, changes light, blurs or is covered, near 0 once the box holds
// only background. An object boxed on a flat colour (no channel varying by 2 or more 8-bit
// levels) has no pattern to correlate: it scores 1 − (mean absolute difference of the two
// in B, G and R, in 8-bit levels, at the best of the same shifts) / 64, at least 0. A threshold on the
// confidence is therefore a minimum similarity.

#include "platform/image/Geometry.h"

#include <QUuid>

#include <memory>

class DetectedObjectObservation;
using DetectedObjectObservationRef = std::shared_ptr<const DetectedObjectObservation>;
class ObjectTracker;

class DetectedObjectObservation
{
public:
    // A new object (a uuid of its own) with confidence 1.
    static DetectedObjectObservationRef observationWithBoundingBox(const Rect &boundingBox);

    // The object this observation is of: a tracker's results keep its input's uuid.
    QUuid uuid() const { return m_uuid; }
    Rect boundingBox() const { return m_boundingBox; }
    double confidence() const { return m_confidence; }

    // An observation of the object `uuid` (the request handlers' results). `tracker`, when
    // given, is the tracker a still frame started for it, which a sequence handler meeting
    // the object for the first time continues.
    DetectedObjectObservation(QUuid uuid, const Rect &boundingBox, double confidence,
                              std::shared_ptr<ObjectTracker> tracker = {});
    const std::shared_ptr<ObjectTracker> &startedTracker() const { return m_tracker; }

private:
    QUuid m_uuid;
    Rect m_boundingBox;
    double m_confidence = 1;
    std::shared_ptr<ObjectTracker> m_tracker;
};
