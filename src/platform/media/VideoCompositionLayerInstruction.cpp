/*
 * Answers which transform setting of a layer is in force at a given time, and whether the layer is
 * ever transformed at all. Both work on m_settings, which the lookup needs sorted by time.
 */
#include "platform/media/VideoCompositionLayerInstruction.h"

#include <algorithm>

VideoCompositionLayerInstructionRef VideoCompositionLayerInstruction::clone() const
{
    return VideoCompositionLayerInstructionRef(new VideoCompositionLayerInstruction(*this));
}

// Each output pointer may be null. On false, none of them is written. The ramp's two ends are
// returned as stored, with no interpolation to `time`.
bool VideoCompositionLayerInstruction::getTransformRampForTime(const MediaTime &time,
                                                               AffineTransform *startTransform,
                                                               AffineTransform *endTransform,
                                                               TimeRange *timeRange) const
{
    if (!time.isNumeric() || m_settings.empty())
        return false;
    // First setting strictly after `time`; the one before it is in force.
    const auto next = std::upper_bound(m_settings.begin(), m_settings.end(), time,
                                       [](const MediaTime &t, const TransformSetting &s) {
                                           return t < s.time;
                                       });
    // `time` lies before the first setting, so none applies yet.
    if (next == m_settings.begin())
        return false;
    const TransformSetting &current = *(next - 1);
    if (startTransform)
        *startTransform = current.startTransform;
    if (endTransform)
        *endTransform = current.endTransform;
    if (timeRange) {
        // A setting holds until the next begins, the last one for ever. With settings at 0 s and 2
        // s, 1 s gives the range from 0 lasting 2 s; exactly 2 s gives the second, without end.
        const MediaTime end = next == m_settings.end() ? MediaTime::positiveInfinity() : next->time;
        *timeRange = TimeRange::make(current.time, end.isPositiveInfinity()
                                                       ? MediaTime::positiveInfinity()
                                                       : MediaTime::subtract(end, current.time));
    }
    return true;
}

// True for a layer with no settings as well.
bool VideoCompositionLayerInstruction::isIdentityThroughout() const
{
    for (const TransformSetting &setting : m_settings)
        if (!setting.startTransform.isIdentity() || !setting.endTransform.isIdentity())
            return false;
    return true;
}
