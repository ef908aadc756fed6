#pragma once

// Performs requests on one still frame. A tracking request starts following its object
// there; a SequenceRequestHandler given the result (as the input observation of the next
// frame's request) continues that tracker on the frames that follow.

#include "platform/vision/TrackObjectRequest.h"

#include <QList>
#include <QVariantMap>

#include <memory>

class PixelBuffer;
using PixelBufferRef = std::shared_ptr<PixelBuffer>;

// Accepted and not needed: frames are read through the image engine's own row access, which
// takes no rendering context.
inline constexpr char kVNImageOptionCIContext[] = "VNImageOptionCIContext";

class ImageRequestHandler
{
public:
    explicit ImageRequestHandler(PixelBufferRef pixelBuffer, const QVariantMap &options = {});

    // Sets each request's results: the input box as the tracker took it (cut to the frame),
    // with confidence 1, or nothing when the box lies wholly outside the frame or the tracker
    // refuses it. False when the frame is null or cannot be read, or a request has no input
    // observation: such requests find nothing, the others are performed.
    bool performRequests(const QList<TrackObjectRequestRef> &requests);

private:
    PixelBufferRef m_pixelBuffer;
};
