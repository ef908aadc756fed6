#pragma once

#include "platform/image/AffineTransform.h"
#include "platform/media/TimeRange.h"

#include <cstdint>
#include <memory>
#include <vector>

class VideoCompositionLayerInstruction;
using VideoCompositionLayerInstructionRef = std::shared_ptr<VideoCompositionLayerInstruction>;

// How one source track is laid into the output frame over time: a track identifier and a
// list of transform settings. Transforms act in pixel space of the source frame and the
// output frame, origin top-left, y down.
//
// A setting made at time t holds from t until the next setting, the last one for ever.
// Subclasses (a compositor's own layer instruction carrying extra tables) override clone()
// so that copies of video compositions keep them whole.
class VideoCompositionLayerInstruction
{
public:
    // One transform setting. A plain setting has equal start and end transforms; its time
    // range runs to the next setting (or to +infinity) and is filled in when asked for.
    struct TransformSetting
    {
        MediaTime time;
        AffineTransform startTransform;
        AffineTransform endTransform;
    };

    VideoCompositionLayerInstruction() = default;
    virtual ~VideoCompositionLayerInstruction() = default;

    // An independent copy of the same dynamic type.
    virtual VideoCompositionLayerInstructionRef clone() const;

    int32_t trackID() const { return m_trackID; }

    // The ramp in force at `time`: its start and end transforms and its time range
    // [t_k, t_{k+1}) (the last setting's range ends at +infinity). False before the first
    // setting, for an invalid or non-numeric time and when nothing was set; the outputs are
    // then left alone. Each output is optional.
    bool getTransformRampForTime(const MediaTime &time, AffineTransform *startTransform,
                                 AffineTransform *endTransform, TimeRange *timeRange) const;
    // Whether the layer stays where its frames are, at all times: no setting, or only
    // identities.
    bool isIdentityThroughout() const;

protected:
    VideoCompositionLayerInstruction(const VideoCompositionLayerInstruction &) = default;
    VideoCompositionLayerInstruction &operator=(const VideoCompositionLayerInstruction &) = default;

    int32_t m_trackID = 0;
    std::vector<TransformSetting> m_settings; // sorted by time, one per time
};
