/*
 * Copies a track's mix parameters and looks up the volume in force at a given time. The lookup
 * relies on the volume settings being sorted by start time.
 */
#include "platform/media/AudioMixInputParameters.h"

#include "platform/media/MutableAudioMixInputParameters.h"

#include <algorithm>

AudioMixInputParametersRef AudioMixInputParameters::copy() const
{
    // Builds the base type even when called on a mutable object.
    return AudioMixInputParametersRef(new AudioMixInputParameters(*this));
}

MutableAudioMixInputParametersRef AudioMixInputParameters::mutableCopy() const
{
    return MutableAudioMixInputParametersRef(new MutableAudioMixInputParameters(*this));
}

bool AudioMixInputParameters::getVolumeRampForTime(const MediaTime &time, float *startVolume, float *endVolume,
                                                   TimeRange *timeRange) const
{
    if (!time.isNumeric())
        return false;
    // Finds the first setting that starts after the time, so the one before it applies; among
    // equal starts the last wins.
    const auto next = std::upper_bound(m_volumeSettings.begin(), m_volumeSettings.end(), time,
                                       [](const MediaTime &t, const VolumeSetting &s) {
                                           return t < s.timeRange.start;
                                       });
    if (next == m_volumeSettings.begin())
        return false;
    const VolumeSetting &current = *(next - 1);
    const MediaTime nextStart = next == m_volumeSettings.end() ? MediaTime::positiveInfinity() : next->timeRange.start;
    const MediaTime rampEnd = current.timeRange.end();
    // A step has zero duration, so it never passes this test and falls through to the hold.
    if (time < rampEnd) {
        if (startVolume)
            *startVolume = current.startVolume;
        if (endVolume)
            *endVolume = current.endVolume;
        if (timeRange)
            *timeRange = current.timeRange;
        return true;
    }
    // A step, or the hold after a ramp.
    const MediaTime holdStart = current.timeRange.duration > MediaTime::zero() ? rampEnd : current.timeRange.start;
    if (startVolume)
        *startVolume = current.endVolume;
    if (endVolume)
        *endVolume = current.endVolume;
    // With a ramp from 0.2 to 1.0 over 0–2 s and the next setting at 5 s, time 3 s gives 1.0 for
    // both volumes and a range starting at 2 s lasting 3 s.
    if (timeRange) {
        *timeRange = TimeRange::make(holdStart, nextStart.isPositiveInfinity()
                                                     ? MediaTime::positiveInfinity()
                                                     : MediaTime::subtract(nextStart, holdStart));
    }
    return true;
}
