#pragma once

#include <QList>

#include <memory>

#include "platform/image/PixelBuffer.h"
#include "platform/vision/TrackObjectRequest.h"

// The object tracker as the tracking of a window uses it: a request performed on a still
// frame (the one the box was placed on), and a handler that performs requests on the frames
// of one sequence as the movie plays, continuing the tracker a request's input observation
// names. The window's is the vision layer's (platformRequests); the tests give scripted ones.
class VisionRequests
{
public:
    virtual ~VisionRequests() = default;

    class Sequence
    {
    public:
        virtual ~Sequence() = default;
        // Sets each request's results for `frame`, the sequence's next frame; false when the
        // frame could not be read or a request could not be performed.
        virtual bool performRequests(const QList<TrackObjectRequestRef> &requests, const PixelBufferRef &frame) = 0;
    };

    // Sets the request's results for the still `frame`; false when it could not be performed.
    virtual bool performOnStillFrame(const TrackObjectRequestRef &request, const PixelBufferRef &frame) = 0;
    virtual std::shared_ptr<Sequence> newSequenceRequestHandler() = 0;

    // The vision layer's handlers (ImageRequestHandler, SequenceRequestHandler).
    static VisionRequests &platformRequests();
};
