/*
 * Builds editable video compositions, either empty or filled from an asset. The second kind starts
 * as an empty one and is filled step by step from the asset's video tracks: the first track
 * decides size and timing, and each non-null track adds one layer, in the asset's order. A null
 * asset or a null first track returns the composition still empty.
 */
#include "platform/media/MutableVideoComposition.h"

#include "platform/media/Asset.h"
#include "platform/media/MutableVideoCompositionInstruction.h"
#include "platform/media/MutableVideoCompositionLayerInstruction.h"

#include <algorithm>
#include <cmath>

MutableVideoCompositionRef MutableVideoComposition::videoComposition()
{
    return MutableVideoCompositionRef(new MutableVideoComposition());
}

void MutableVideoComposition::setInstructions(std::vector<VideoCompositionInstructionRef> instructions)
{
    instructions.erase(std::remove(instructions.begin(), instructions.end(), nullptr), instructions.end());
    m_instructions = std::move(instructions);
}

MutableVideoCompositionRef MutableVideoComposition::videoCompositionWithPropertiesOfAsset(const std::shared_ptr<const Asset> &asset)
{
    MutableVideoCompositionRef composition = videoComposition();
    if (!asset)
        return composition;
    const std::vector<AssetTrackRef> videoTracks = asset->tracksWithMediaType(MediaTypeVideo);
    if (videoTracks.empty() || !videoTracks.front())
        return composition;
    const AssetTrackRef &first = videoTracks.front();

    const Size turned = first->preferredTransform().applyToSize(first->naturalSize());
    // A quarter turn can swap the sides and make one negative: 1920 x 1080 may come out as -1080 x
    // 1920, which is stored as 1080 x 1920.
    composition->setRenderSize(Size{std::fabs(turned.width), std::fabs(turned.height)});

    MediaTime frameDuration = first->minFrameDuration();
    if (!frameDuration.isNumeric() || !(frameDuration > MediaTime::zero())) {
        const float rate = first->nominalFrameRate();
        const int32_t scale = first->naturalTimeScale() > 0 ? first->naturalTimeScale() : 600;
        // A rate of 25 at timescale 600 gives 0.04 s, that is 24/600.
        frameDuration = rate > 0 && std::isfinite(rate) ? MediaTime::makeWithSeconds(1.0 / rate, scale)
                                                        : MediaTime::make(1, 30);
        // A high rate on a coarse timescale can round to zero: 1/1000 s at timescale 100 is a
        // tenth of a unit.
        if (!frameDuration.isNumeric() || !(frameDuration > MediaTime::zero()))
            frameDuration = MediaTime::make(1, 30);
    }
    composition->setFrameDuration(frameDuration);
    composition->setSourceTrackIDForFrameTiming(first->trackID());

    std::vector<VideoCompositionLayerInstructionRef> layers;
    for (const AssetTrackRef &track : videoTracks) {
        if (!track)
            continue;
        auto layer = MutableVideoCompositionLayerInstruction::videoCompositionLayerInstructionWithAssetTrack(track->trackID());
        layer->setTransform(track->preferredTransform(), MediaTime::zero());
        layers.push_back(layer);
    }
    auto instruction = MutableVideoCompositionInstruction::videoCompositionInstruction();
    const MediaTime duration = asset->duration();
    // An asset whose duration is not numeric gets an empty range at time 0.
    instruction->setTimeRange(TimeRange::make(MediaTime::zero(), duration.isNumeric() ? duration : MediaTime::zero()));
    instruction->setLayerInstructions(std::move(layers));
    composition->setInstructions({instruction});
    return composition;
}
