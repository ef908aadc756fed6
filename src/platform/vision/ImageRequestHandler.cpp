/*
 * Starts a tracker on one frame for each usable request and stores its first observation as that
 * request's result.
 */
#include "platform/vision/ImageRequestHandler.h"

#include "platform/image/PixelBuffer.h"
#include "platform/vision/ObjectTracker.h"

ImageRequestHandler::ImageRequestHandler(PixelBufferRef pixelBuffer, const QVariantMap &options)
    : m_pixelBuffer(std::move(pixelBuffer))
{
    Q_UNUSED(options);
}

bool ImageRequestHandler::performRequests(const QList<TrackObjectRequestRef> &requests)
{
    bool ok = true;
    for (const TrackObjectRequestRef &request : requests) {
        // A null request is skipped without making the call fail.
        if (!request)
            continue;
        // Cleared before any check, so a request that finds nothing doesn't keep results from an
        // earlier run.
        request->setResults({});
        const DetectedObjectObservationRef input = request->inputObservation();
        if (!m_pixelBuffer || !input || !PixelBuffer::formatDescription(m_pixelBuffer->pixelFormatType())) {
            ok = false;
            continue;
        }
        const std::shared_ptr<ObjectTracker> tracker =
            ObjectTracker::start(*m_pixelBuffer, input->boundingBox(), request->trackingLevel());
        // No tracker means an empty result, not a failure: `ok` stays as it was.
        if (!tracker)
            continue;
        const ObjectTracker::Observation first = tracker->startObservation();
        // The input's uuid is kept, and the observation shares ownership of the tracker, which
        // outlives this loop through it.
        request->setResults({std::make_shared<const DetectedObjectObservation>(input->uuid(), first.boundingBox,
                                                                               first.confidence, tracker)});
    }
    return ok;
}
