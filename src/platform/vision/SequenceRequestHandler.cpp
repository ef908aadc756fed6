/*
 * Runs a frame's requests in list order, each against the tracker stored under its input
 * observation's uuid. An unknown uuid gets a tracker first, and the outcome becomes the request's
 * results. Frames must come in sequence order, since a tracker searches around its last place.
 */
#include "platform/vision/SequenceRequestHandler.h"

#include "platform/image/PixelBuffer.h"
#include "platform/vision/ObjectTracker.h"

SequenceRequestHandler::SequenceRequestHandler() = default;
SequenceRequestHandler::~SequenceRequestHandler() = default;

bool SequenceRequestHandler::performRequests(const QList<TrackObjectRequestRef> &requests,
                                             const PixelBufferRef &pixelBuffer)
{
    bool ok = true;
    for (const TrackObjectRequestRef &request : requests) {
        if (!request)
            continue;
        request->setResults({});
        const DetectedObjectObservationRef input = request->inputObservation();
        if (!pixelBuffer || !input) {
            ok = false;
            continue;
        }
        const QUuid object = input->uuid();
        // Inserts a null entry for a new uuid; the removal at the loop's end drops it if no
        // tracker could be started.
        std::shared_ptr<ObjectTracker> &tracker = m_trackers[object];
        ObjectTracker::Observation found;
        bool seen = false;
        if (!tracker && !input->startedTracker()) {
            tracker = ObjectTracker::start(*pixelBuffer, input->boundingBox(), request->trackingLevel());
            if (tracker) {
                found = tracker->startObservation();
                seen = true;
            } else if (!PixelBuffer::formatDescription(pixelBuffer->pixelFormatType())) {
                // A box outside the frame, or one the tracker refuses, only leaves the results
                // empty; an unknown pixel format is a failure.
                ok = false;
            }
        } else {
            if (!tracker)
                tracker = input->startedTracker();
            const ObjectTracker::Outcome outcome = tracker->track(*pixelBuffer, found);
            seen = outcome == ObjectTracker::Outcome::Tracked;
            if (outcome == ObjectTracker::Outcome::Unreadable)
                ok = false;
        }
        // Reusing the input's uuid lets a request made from this result find the same tracker.
        if (seen)
            request->setResults({std::make_shared<const DetectedObjectObservation>(object, found.boundingBox,
                                                                                   found.confidence)});
        // A lost object keeps its tracker, so a later frame can find it again.
        if (!tracker || request->isLastFrame())
            m_trackers.remove(object);
    }
    return ok;
}
