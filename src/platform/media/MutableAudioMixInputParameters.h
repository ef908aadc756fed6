#pragma once

#include "platform/media/AudioMixInputParameters.h"

class AssetTrack;

class MutableAudioMixInputParameters : public AudioMixInputParameters
{
public:
    static MutableAudioMixInputParametersRef audioMixInputParameters();
    // Parameters for `track`'s identifier (invalid for a null track).
    static MutableAudioMixInputParametersRef audioMixInputParametersWithTrack(const std::shared_ptr<const AssetTrack> &track);

    void setTrackID(PersistentTrackID trackID) { m_trackID = trackID; }
    void setAudioTimePitchAlgorithm(const QString &algorithm) { m_audioTimePitchAlgorithm = algorithm; }
    // The parameters (and their copies) hold the tap; null detaches it.
    void setAudioTapProcessor(AudioProcessingTapRef tap) { m_audioTapProcessor = std::move(tap); }

    // A step: `volume` from `time` until the next setting. A setting at the same time is
    // replaced; a ramp that `time` falls inside is cut short there. Non-numeric times and
    // NaN volumes are ignored.
    void setVolume(float volume, const MediaTime &time);
    // A linear ramp across `timeRange` (valid, numeric, duration above zero; otherwise
    // ignored). Settings starting inside the range are replaced, a ramp running into it is
    // cut short at its start.
    void setVolumeRamp(float startVolume, float endVolume, const TimeRange &timeRange);

private:
    friend class AudioMixInputParameters;
    MutableAudioMixInputParameters() = default;
    explicit MutableAudioMixInputParameters(const AudioMixInputParameters &other) : AudioMixInputParameters(other) {}

    void insertSetting(const VolumeSetting &setting);
};
