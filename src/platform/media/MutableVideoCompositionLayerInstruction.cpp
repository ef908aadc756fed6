/*
 * Creates and copies editable layer instructions and records their transforms over time. The
 * settings stay sorted by time with one entry per time, which the binary search in setTransform
 * relies on.
 */
#include "platform/media/MutableVideoCompositionLayerInstruction.h"

#include <algorithm>

MutableVideoCompositionLayerInstructionRef MutableVideoCompositionLayerInstruction::videoCompositionLayerInstruction()
{
    return std::make_shared<MutableVideoCompositionLayerInstruction>();
}

MutableVideoCompositionLayerInstructionRef
MutableVideoCompositionLayerInstruction::videoCompositionLayerInstructionWithAssetTrack(int32_t trackID)
{
    auto instruction = std::make_shared<MutableVideoCompositionLayerInstruction>();
    instruction->setTrackID(trackID);
    return instruction;
}

VideoCompositionLayerInstructionRef MutableVideoCompositionLayerInstruction::clone() const
{
    // Plain new, because std::make_shared cannot reach the protected copy constructor.
    return VideoCompositionLayerInstructionRef(new MutableVideoCompositionLayerInstruction(*this));
}

void MutableVideoCompositionLayerInstruction::setTransform(const AffineTransform &transform, const MediaTime &time)
{
    if (!time.isNumeric())
        return;
    // Finds the first setting not earlier than the given time: with settings at 0 s and 2 s, a new
    // one at 1 s goes in front of the 2 s entry.
    const auto at = std::lower_bound(m_settings.begin(), m_settings.end(), time,
                                     [](const TransformSetting &s, const MediaTime &t) { return s.time < t; });
    if (at != m_settings.end() && at->time == time) {
        at->startTransform = transform;
        at->endTransform = transform;
        return;
    }
    m_settings.insert(at, TransformSetting{time, transform, transform});
}
