#pragma once

#include "platform/media/VideoComposition.h"

class Asset;

class MutableVideoComposition : public VideoComposition
{
public:
    // An empty composition: no instructions, render size 0 x 0, invalid frame duration.
    static MutableVideoCompositionRef videoComposition();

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
