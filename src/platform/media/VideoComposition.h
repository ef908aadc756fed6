#pragma once

#include "platform/image/Geometry.h"
#include "platform/media/VideoCompositionInstruction.h"

#include <QString>

#include <memory>
#include <vector>

class VideoComposition;
class MutableVideoComposition;
using VideoCompositionRef = std::shared_ptr<const VideoComposition>;
using MutableVideoCompositionRef = std::shared_ptr<MutableVideoComposition>;

// How the video tracks of a composition become output frames: the render size, the frame
// timing, the colour properties of the output, the instructions over time and, optionally,
// the class name of a custom compositor (registered with VideoCompositing).
//
// An immutable VideoComposition (from copy()) owns clones of its instructions and layer
// instructions, so it may be read from any thread; a MutableVideoComposition belongs to
// one thread at a time.
class VideoComposition
{
public:
    virtual ~VideoComposition() = default;

    // Independent copies; the instructions and layer instructions are cloned, keeping their
    // subclasses.
    VideoCompositionRef copy() const;
    MutableVideoCompositionRef mutableCopy() const;

    Size renderSize() const { return m_renderSize; }
    MediaTime frameDuration() const { return m_frameDuration; }
    // Valid: output frames follow that track's sample times; 0 (invalid): multiples of
    // frameDuration.
    int32_t sourceTrackIDForFrameTiming() const { return m_sourceTrackIDForFrameTiming; }
    // The platform's tag strings ("ITU_R_709_2", "P3_D65" …); empty when not set.
    QString colorPrimaries() const { return m_colorPrimaries; }
    QString colorTransferFunction() const { return m_colorTransferFunction; }
    QString colorYCbCrMatrix() const { return m_colorYCbCrMatrix; }
    // Empty: the built-in compositor.
    QString customVideoCompositorClass() const { return m_customVideoCompositorClass; }
    const std::vector<VideoCompositionInstructionRef> &instructions() const { return m_instructions; }

protected:
    VideoComposition() = default;
    VideoComposition(const VideoComposition &other); // clones the instructions
    VideoComposition &operator=(const VideoComposition &) = delete;

    Size m_renderSize;
    MediaTime m_frameDuration;
    int32_t m_sourceTrackIDForFrameTiming = 0;
    QString m_colorPrimaries;
    QString m_colorTransferFunction;
    QString m_colorYCbCrMatrix;
    QString m_customVideoCompositorClass;
    std::vector<VideoCompositionInstructionRef> m_instructions;
};
