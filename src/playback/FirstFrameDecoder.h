#pragma once

#include "platform/image/Geometry.h"
#include "platform/image/PixelBuffer.h"

#include <QList>

#include <functional>
#include <memory>

class Asset;
class AssetTrack;

// The first frame of a video track, decoded once: both the drawing buffer's colour
// description and the player set-up's colour decision read the tags that only the decoded
// frame carries.
class FirstFrameDecoder {
public:
    using FrameHandler = std::function<void(const PixelBufferRef &frame)>;

    // Decodes the first sample in decode order of `track` into a buffer of `size` in the first
    // of `pixelFormats` (32-bit BGRA when empty) and calls `handler` with the frame. False,
    // without calling it, when the track has no sample or nothing decodes.
    static bool decode(const std::shared_ptr<Asset> &asset, const std::shared_ptr<const AssetTrack> &track,
                       const Size &size, const QList<OSType> &pixelFormats, const FrameHandler &handler);
};
