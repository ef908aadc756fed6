#pragma once

#include "platform/media/VideoComposition.h"

class Asset;

class MutableVideoComposition : public VideoComposition
{
public:
    // An empty composition: no instructions, render size 0 x 0, invalid frame duration.
    static MutableVideoCompositionRef videoComposition();
    // A composition that shows `asset` as it is: render size = the first video track's
    // natural size turned by its preferred transform; frame duration from that track (its
    // shortest frame, else one over its nominal rate, else 1/30 s) with output timing
    // following its samples; one instruction over the asset's duration holding a layer
    // instruction per video track with that track's preferred transform at time 0, over
    // black. Without a video track: render size 0 x 0 and no instruction. Colour
    // properties are left unset (the caller decides them).
    static MutableVideoCompositionRef videoCompositionWithPropertiesOfAsset(const std::shared_ptr<const Asset> &asset);

    void setRenderSize(const Size &size) { m_renderSize = size; }
    void setFrameDuration(const MediaTime &duration) { m_frameDuration = duration; }
    void setSourceTrackIDForFrameTiming(int32_t trackID) { m_sourceTrackIDForFrameTiming = trackID; }
    void setColorPrimaries(const QString &value) { m_colorPrimaries = value; }
    void setColorTransferFunction(const QString &value) { m_colorTransferFunction = value; }
    void setColorYCbCrMatrix(const QString &value) { m_colorYCbCrMatrix = value; }
    void setCustomVideoCompositorClass(const QString &className) { m_customVideoCompositorClass = className; }
    // Taken as given (shared with the caller), nulls dropped.
    void setInstructions(std::vector<VideoCompositionInstructionRef> instructions);

private:
    friend class VideoComposition;
    MutableVideoComposition() = default;
    explicit MutableVideoComposition(const VideoComposition &other) : VideoComposition(other) {}
};
