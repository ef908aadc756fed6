#pragma once

#include "platform/media/AudioMix.h"
#include "platform/media/AudioProcessingTapRender.h"
#include "platform/media/SampleBuffer.h"
#include "platform/media/TrackAudioSource.h"

#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

// The audio half of the composition renderer: every given track through its
// TrackAudioSource, its mix parameters' tap and volume, summed, sliced into sample buffers
// of at most kSliceFrames frames in composition time. Pulled on the caller's thread, which
// is the render thread the taps' process callbacks run on.
//
// Taps are opened (prepared) by start() and closed (unprepared) when the last slice has been
// rendered, when the render is cancelled or destroyed; a failed start closes what it opened.
class AudioRenderPipeline
{
public:
    static constexpr int64_t kSliceFrames = 4096;
    // Channels of the taps' processing format: mono sources are doubled, wider ones downmixed.
    static constexpr int kTapChannels = 2;

    // `mix` may be null (unity volume, no taps). `channels` of the output: 1 averages the
    // stereo mix, more than 2 put it in the first two.
    AudioRenderPipeline(std::vector<AssetTrackRef> tracks, AudioMixRef mix, double sampleRate, int channels,
                        const TimeRange &range);
    ~AudioRenderPipeline();

    bool start(QString *error);
    // The next slice; null at the end, on failure or after cancel().
    SampleBufferRef next();
    bool failed() const { return !m_error.isEmpty(); }
    QString error() const { return m_error; }
    // From any thread: stops the render and closes its taps (waiting for a slice in progress).
    void cancel();

    AudioRenderPipeline(const AudioRenderPipeline &) = delete;
    AudioRenderPipeline &operator=(const AudioRenderPipeline &) = delete;

private:
    struct Input
    {
        std::unique_ptr<TrackAudioSource> source;
        AudioMixInputParametersRef parameters;
        std::unique_ptr<AudioProcessingTapRender> tap;
    };
    void closeTaps();
    void applyVolume(const Input &input, int64_t firstSample, int64_t frames, float *const *channels) const;

    std::vector<AssetTrackRef> m_tracks;
    AudioMixRef m_mix;
    double m_rate;
    int m_channels;
    int64_t m_position = 0;
    int64_t m_end = 0;
    std::vector<Input> m_inputs;
    bool m_started = false;
    bool m_firstSlice = true;
    std::atomic<bool> m_cancelled{false};
    std::mutex m_lock; // one slice at a time; cancel waits for it
    QString m_error;
};
