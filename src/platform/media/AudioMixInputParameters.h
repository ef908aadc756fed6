#pragma once

#include "platform/media/AudioProcessingTap.h"
#include "platform/media/MediaFormat.h"
#include "platform/media/TimeRange.h"

#include <QString>

#include <memory>
#include <vector>

class AudioMixInputParameters;
class MutableAudioMixInputParameters;
using AudioMixInputParametersRef = std::shared_ptr<AudioMixInputParameters>;
using MutableAudioMixInputParametersRef = std::shared_ptr<MutableAudioMixInputParameters>;

// Time-pitch algorithms of a track whose time is scaled.
inline const QString AudioTimePitchAlgorithmSpectral = QStringLiteral("Spectral");
inline const QString AudioTimePitchAlgorithmTimeDomain = QStringLiteral("TimeDomain");
inline const QString AudioTimePitchAlgorithmVarispeed = QStringLiteral("Varispeed");

// How one track enters an audio mix: its volume over time, the time-pitch algorithm of its
// scaled ranges and an optional processing tap. Copies share the tap object (the tap is
// one processor, whichever mix carries it).
//
// Volume: settings are kept in time order. A step set at t holds until the next setting; a
// ramp runs from its start volume to its end volume across its range, and its end volume
// then holds until the next setting. Before the first setting the volume is 1.0.
class AudioMixInputParameters
{
public:
    struct VolumeSetting
    {
        TimeRange timeRange; // duration 0 for a step
        float startVolume = 1.0f;
        float endVolume = 1.0f;
    };

    virtual ~AudioMixInputParameters() = default;

    // An immutable copy; the tap is shared.
    AudioMixInputParametersRef copy() const;
    MutableAudioMixInputParametersRef mutableCopy() const;

    PersistentTrackID trackID() const { return m_trackID; }
    QString audioTimePitchAlgorithm() const { return m_audioTimePitchAlgorithm; }
    const AudioProcessingTapRef &audioTapProcessor() const { return m_audioTapProcessor; }

    // The ramp in force at `time`: inside a ramp, its volumes and range; inside a step or
    // after a ramp's end, the held volume twice and the range up to the next setting (to
    // +infinity after the last). False before the first setting and for a non-numeric time.
    // Each output is optional.
    bool getVolumeRampForTime(const MediaTime &time, float *startVolume, float *endVolume,
                              TimeRange *timeRange) const;

protected:
    AudioMixInputParameters() = default;
    AudioMixInputParameters(const AudioMixInputParameters &) = default;
    AudioMixInputParameters &operator=(const AudioMixInputParameters &) = default;

    PersistentTrackID m_trackID = kPersistentTrackID_Invalid;
    QString m_audioTimePitchAlgorithm = AudioTimePitchAlgorithmSpectral;
    AudioProcessingTapRef m_audioTapProcessor;
    std::vector<VolumeSetting> m_volumeSettings; // sorted by start, not overlapping
};
