#pragma once

#include <memory>

class Asset;
class AssetTrack;
class QString;

// Who decodes the first frame when the player set-up's colour decision needs its tags: the
// window's controller, whose decode a test may script.
class PlayerColourHost
{
public:
    // The colour tags (primaries, transfer, matrix) of the track's first decoded frame;
    // false when no frame could be decoded.
    virtual bool decodeFirstFrameColorTags(const std::shared_ptr<Asset> &asset,
                                           const std::shared_ptr<const AssetTrack> &videoTrack, QString *primaries,
                                           QString *transfer, QString *matrix) = 0;

protected:
    ~PlayerColourHost() = default;
};
