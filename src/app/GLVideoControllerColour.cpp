// The colour decision of the player set-up is playback/PlayerColourSetup's; the front is its
// host for the first-frame decode, which a test may script.

#include "app/GLVideoController.h"

#include "playback/PlayerColourSetup.h"

bool GLVideoController::decodeFirstFrameColorTags(const std::shared_ptr<Asset> &asset,
                                                  const std::shared_ptr<const AssetTrack> &videoTrack,
                                                  QString *primaries, QString *transfer, QString *matrix)
{
    return PlayerColourSetup(playback(), projectSettings(), *this)
        .decodeFirstFrameColorTags(asset, videoTrack, primaries, transfer, matrix);
}

std::optional<QVariantMap> GLVideoController::setupColorPropertiesForTrack(
    const std::shared_ptr<Asset> &asset, const std::shared_ptr<const AssetTrack> &videoTrack,
    MutableVideoComposition &videoComposition)
{
    return PlayerColourSetup(playback(), projectSettings(), *this)
        .setupColorPropertiesForTrack(asset, videoTrack, videoComposition);
}
