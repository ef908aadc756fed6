#pragma once

// Performs tracking requests on the frames of one sequence (a movie as it plays), keeping one
// tracker per object from frame to frame. Used by one thread at a time.

#include "platform/vision/TrackObjectRequest.h"

#include <QHash>
#include <QList>
#include <QUuid>

#include <memory>

class ObjectTracker;
class PixelBuffer;
using PixelBufferRef = std::shared_ptr<PixelBuffer>;

class SequenceRequestHandler
{
public:
    SequenceRequestHandler();
    ~SequenceRequestHandler();

    // Performs every request on `pixelBuffer`, the sequence's next frame, and sets each
    // request's results to what it found there (see TrackObjectRequest.h). The object is
    // known by the input observation's uuid. An object met for the first time is followed
    // with the tracker its input observation brings from a still frame (ImageRequestHandler),
    // tracked on to this frame; without one, its input box is taken on this frame and
    // returned as it was taken, certain. A request marked as the last frame is performed, then
    // its object's tracker is released.
    // False when the frame is null or cannot be read, or a request has no input observation:
    // such requests find nothing, the others are performed.
    bool performRequests(const QList<TrackObjectRequestRef> &requests, const PixelBufferRef &pixelBuffer);

    SequenceRequestHandler(const SequenceRequestHandler &) = delete;
    SequenceRequestHandler &operator=(const SequenceRequestHandler &) = delete;

private:
    QHash<QUuid, std::shared_ptr<ObjectTracker>> m_trackers;
};
