/*
 * Builds observations, either from given parts or as a new object from a box alone.
 */
#include "platform/vision/DetectedObjectObservation.h"

#include "platform/vision/ObjectTracker.h"

DetectedObjectObservation::DetectedObjectObservation(QUuid uuid, const Rect &boundingBox, double confidence,
                                                     std::shared_ptr<ObjectTracker> tracker)
    : m_uuid(uuid), m_boundingBox(boundingBox), m_confidence(confidence), m_tracker(std::move(tracker))
{
}

DetectedObjectObservationRef DetectedObjectObservation::observationWithBoundingBox(const Rect &boundingBox)
{
    // Each call draws a fresh uuid, so the same box passed twice makes two distinct objects,
    // neither with a tracker.
    return std::make_shared<const DetectedObjectObservation>(QUuid::createUuid(), boundingBox, 1.0);
}
