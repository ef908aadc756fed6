#pragma once

#include <QString>

#include <memory>
#include <optional>

class Asset;
class AssetTrack;

// The colour tags of a video track's first frame, decoded once: both the drawing buffer's
// colour description and the player set-up's colour decision read the tags that only the
// decoded frame carries, and the medium's opening decodes it ahead, on its loading thread, so
// that the set-up on the main thread finds it done.
class FirstFrameDecoder {
public:
    struct ColourTags
    {
        QString primaries, transfer, matrix; // each empty when the frame does not say
    };

    // The colour tags of the first sample in decode order of `track`, once decoded; none
    // when the track has no sample or nothing decodes. Any thread: a track's frame is decoded
    // by the first call for it, and later calls take that call's answer while the track lives.
    static std::optional<ColourTags> colourTags(const std::shared_ptr<Asset> &asset,
                                                const std::shared_ptr<const AssetTrack> &track);
    // Whether the first frame of `track` has been decoded (or found not to decode).
    static bool isDecoded(const std::shared_ptr<const AssetTrack> &track);
};
