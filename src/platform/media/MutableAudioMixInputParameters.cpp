/*
 * Edits volume automation as a list of settings sorted by start time, with no two at the same
 * start. Both setters check their input, then hand over to insertSetting, which rebuilds the list
 * around the new setting. A step is stored as a zero-length range with equal start and end
 * volumes, so steps and ramps share one path.
 */
#include "platform/media/MutableAudioMixInputParameters.h"

#include "platform/media/AssetTrack.h"

#include <algorithm>
#include <cmath>

MutableAudioMixInputParametersRef MutableAudioMixInputParameters::audioMixInputParameters()
{
    return MutableAudioMixInputParametersRef(new MutableAudioMixInputParameters());
}

MutableAudioMixInputParametersRef
MutableAudioMixInputParameters::audioMixInputParametersWithTrack(const std::shared_ptr<const AssetTrack> &track)
{
    MutableAudioMixInputParametersRef parameters(new MutableAudioMixInputParameters());
    if (track)
        parameters->setTrackID(track->trackID());
    return parameters;
}

void MutableAudioMixInputParameters::setVolume(float volume, const MediaTime &time)
{
    if (!time.isNumeric() || std::isnan(volume))
        return;
    insertSetting(VolumeSetting{TimeRange::make(time, MediaTime::zero()), volume, volume});
}

void MutableAudioMixInputParameters::setVolumeRamp(float startVolume, float endVolume, const TimeRange &timeRange)
{
    if (!timeRange.isValid() || !timeRange.start.isNumeric() || !timeRange.duration.isNumeric()
        || !(timeRange.duration > MediaTime::zero()) || std::isnan(startVolume) || std::isnan(endVolume))
        return;
    insertSetting(VolumeSetting{timeRange, startVolume, endVolume});
}

void MutableAudioMixInputParameters::insertSetting(const VolumeSetting &setting)
{
    const MediaTime start = setting.timeRange.start;
    const MediaTime end = setting.timeRange.end();
    // A step replaces only a setting with exactly its own start, since a zero-length range cannot
    // contain another start.
    const bool isStep = !(setting.timeRange.duration > MediaTime::zero());
    std::vector<VolumeSetting> kept;
    kept.reserve(m_volumeSettings.size() + 1);
    for (VolumeSetting existing : m_volumeSettings) {
        const MediaTime existingStart = existing.timeRange.start;
        // Replaced: same start, or (for a ramp) a start inside the new range.
        if (existingStart == start || (!isStep && existingStart > start && existingStart < end))
            continue;
        // A ramp running into the new setting stops where it begins; its volume at that
        // point becomes its end volume, so the level does not jump.
        if (existingStart < start && existing.timeRange.end() > start) {
            // A ramp from 0 to 1 over 0 to 4 s that is cut at 1 s has f = 1/4, so it ends at
            // volume 0.25 with a duration of 1 s. Existing steps do not get here, because their
            // end equals their start.
            const double whole = existing.timeRange.duration.seconds();
            const double part = MediaTime::subtract(start, existingStart).seconds();
            const double f = whole > 0 ? part / whole : 1.0;
            existing.endVolume = float(existing.startVolume + (existing.endVolume - existing.startVolume) * f);
            existing.timeRange.duration = MediaTime::subtract(start, existingStart);
        }
        kept.push_back(existing);
    }
    // Skipping entries keeps their order, so the binary search can rely on kept being sorted by
    // start.
    const auto at = std::lower_bound(kept.begin(), kept.end(), start, [](const VolumeSetting &s, const MediaTime &t) {
        return s.timeRange.start < t;
    });
    kept.insert(at, setting);
    m_volumeSettings = std::move(kept);
}
