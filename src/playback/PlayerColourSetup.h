#pragma once

#include <QVariant>

#include "platform/image/Geometry.h"
#include "playback/PlayerColourSetupResult.h"

#include <memory>
#include <optional>

class Asset;
class AssetTrack;
class MutableVideoComposition;
class PlaybackEngine;
class FirstFrameTagReader;
class QString;
struct ProjectSettings;

// The colour decision of the player set-up: the working pixel format, the compositor
// variant, the video composition's colour tags and the colour properties the video output
// converts to, from the main video track's tags and depth and the project's colour space.
// It starts from the playback's decisions in force and returns its own, which the playback
// adopts whole. Made for the call; main thread only.
class PlayerColourSetup
{
public:
    // `tagReader`: a stand-in for the first frame's decode; null, the real one.
    PlayerColourSetup(const PlaybackEngine &playback, const ProjectSettings &settings,
                      FirstFrameTagReader *tagReader = nullptr);

    // Reads the track's tags and depth, decodes its first frame when they are incomplete, and
    // sets the composition's compositor variant and tags; the decisions come back, with the
    // colour properties for the output (none when the tags stay incomplete).
    PlayerColourSetupResult setupColorPropertiesForTrack(const std::shared_ptr<Asset> &asset,
                                                            const std::shared_ptr<const AssetTrack> &videoTrack,
                                                            MutableVideoComposition &videoComposition);
    // The real first-frame decode: the tags of the track's first frame (decoded once for the
    // track, ahead by the medium's opening); false when no frame could be decoded. Keeps the
    // frame's colour space and base tags for the decisions.
    bool decodeFirstFrameColorTags(const std::shared_ptr<Asset> &asset,
                                   const std::shared_ptr<const AssetTrack> &videoTrack, QString *primaries,
                                   QString *transfer, QString *matrix);

    // Whether a tag names a colour description the preview handles.
    static bool verifyColorPrimaries(const QString &name);
    static bool verifyTransferFunction(const QString &name);
    static bool verifyYCbCrMatrix(const QString &name);
    // Whether the first format description of `videoTrack` declares all three tags and the
    // preview handles each: otherwise the decision needs the tags of the first decoded frame.
    static bool declaresRecognisedColourTags(const AssetTrack &videoTrack);

private:
    const ProjectSettings &m_settings;
    FirstFrameTagReader *m_tagReader;
    PlayerColourSetupResult m_result;
};
