/*
 * Copies video compositions deeply: both copy() and mutableCopy() go through the copy constructor,
 * which clones the instructions instead of sharing their pointers.
 */
#include "platform/media/VideoComposition.h"

#include "platform/media/MutableVideoComposition.h"

VideoComposition::VideoComposition(const VideoComposition &other)
    : m_renderSize(other.m_renderSize),
      m_frameDuration(other.m_frameDuration),
      m_sourceTrackIDForFrameTiming(other.m_sourceTrackIDForFrameTiming),
      m_colorPrimaries(other.m_colorPrimaries),
      m_colorTransferFunction(other.m_colorTransferFunction),
      m_colorYCbCrMatrix(other.m_colorYCbCrMatrix),
      m_customVideoCompositorClass(other.m_customVideoCompositorClass)
{
    m_instructions.reserve(other.m_instructions.size());
    for (const auto &instruction : other.m_instructions) {
        // Null instructions are dropped, so a copy may hold fewer than its source.
        if (instruction)
            m_instructions.push_back(instruction->clone());
    }
}

VideoCompositionRef VideoComposition::copy() const
{
    // Plain new, because std::make_shared cannot reach the protected constructor.
    return VideoCompositionRef(new VideoComposition(*this));
}

MutableVideoCompositionRef VideoComposition::mutableCopy() const
{
    return MutableVideoCompositionRef(new MutableVideoComposition(*this));
}
