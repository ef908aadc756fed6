#pragma once

#include <memory>

class Asset;
class AssetTrack;
class QString;

// A stand-in for the decode of the first frame when the player set-up's colour decision
// needs its tags (a test's scripted tags); without one the set-up decodes the frame itself.
class FirstFrameTagReader
{
public:
    // The colour tags (primaries, transfer, matrix) of the track's first decoded frame;
    // false when no frame could be decoded.
    virtual bool decodeFirstFrameColorTags(const std::shared_ptr<Asset> &asset,
                                           const std::shared_ptr<const AssetTrack> &videoTrack, QString *primaries,
                                           QString *transfer, QString *matrix) = 0;

protected:
    ~FirstFrameTagReader() = default;
};
