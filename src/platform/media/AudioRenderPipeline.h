#pragma once

#include "platform/media/AudioMix.h"
#include "platform/media/AudioProcessingTapRender.h"
#include "platform/media/AudioRateConverter.h"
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
// A tap another render keeps open at another sample rate (a player whose output runs at its
// own rate) is fed at that rate, as it was prepared: its track is read at that rate and what
// the tap gives back is brought to the render's rate, so that its units filter the sound as
// in that other render.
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
        // For a tap prepared at another rate: the tap's output brought to the render's rate,
        // what of it is not taken yet, and the frames run through the tap so far.
        std::unique_ptr<AudioRateConverter> converter;
        std::vector<std::vector<float>> converted;
        int64_t tapFrames = 0;
    };
    // Opens the input's tap on a source read at the rate the tap runs at.
    bool openTap(Input &input, const AssetTrackRef &track, const AudioStreamBasicDescription &format);
    // The next `frames` frames of an input whose tap runs at another rate, at the render's rate.
    void processConverted(Input &input, int64_t frames, float *const *channels);
    std::unique_ptr<TrackAudioSource> makeSource(const AssetTrackRef &track, double rate) const;
    void closeTaps();
    void applyVolume(const Input &input, int64_t firstSample, int64_t frames, float *const *channels) const;

    std::vector<AssetTrackRef> m_tracks;
    AudioMixRef m_mix;
    double m_rate;
    int m_channels;
    int64_t m_position = 0;
    int64_t m_end = 0;
    double m_startSeconds = 0.0;
    std::vector<Input> m_inputs;
    bool m_started = false;
    bool m_firstSlice = true;
    std::atomic<bool> m_cancelled{false};
    std::mutex m_lock; // one slice at a time; cancel waits for it
    QString m_error;
};
