#pragma once

#include "platform/media/AudioProcessingTapSource.h"
#include "platform/media/CompositionRenderer.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class TrackDecoder;

// One track's audio as a continuous stream at the render's rate and channel count, from a
// composition time on: each segment's source decoded, resampled, time-stretched with pitch
// kept where the segment is scaled (librubberband), and cut to the exact number of samples
// its composition range covers, so sample counts equal duration × rate; gaps are digital
// silence. Serves the audio mix directly and, through sourceAudio(), the track's tap.
class TrackAudioSource : public AudioProcessingTapSource
{
public:
    TrackAudioSource(std::shared_ptr<const AssetTrack> track, double sampleRate, int channels,
                     std::function<bool()> interrupt = {});
    ~TrackAudioSource() override;

    double sampleRate() const { return m_rate; }
    int channelCount() const { return m_channels; }
    // Sample position (composition time × rate) of the next frame delivered.
    int64_t position() const { return m_position; }
    void setPosition(int64_t position);
    // Sample position where the track's last segment ends.
    int64_t endPosition() const { return m_end; }
    // Whether every frame of [position, position + frames) falls in a gap of the track (or
    // outside it). Reads only what construction fixed, so any thread may ask while another
    // one reads.
    bool isGapThrough(int64_t position, int64_t frames) const;

    // The next `frames` frames into `channels` (channelCount() pointers). Returns the frames
    // that belong to the track (fewer past its end, the rest silence).
    int64_t read(int64_t frames, float *const *channels);

    // A source segment could not be read (damaged file): what was read before is kept.
    bool failed() const { return !m_error.isEmpty(); }
    QString error() const { return m_error; }

    OSStatus sourceAudio(int64_t numberFrames, AudioBufferList *bufferListInOut, AudioProcessingTapFlags *flagsOut,
                         TimeRange *timeRangeOut, int64_t *numberFramesOut) override;

private:
    struct SegmentStream;
    int segmentAt(int64_t position) const;
    bool openStream(int index, int64_t position);

    std::vector<CompositionRenderer::Segment> m_segments;
    std::vector<int64_t> m_starts; // sample position of each segment's start; one more for the end
    double m_rate;
    int m_channels;
    std::function<bool()> m_interrupt;
    int64_t m_position = 0;
    int64_t m_end = 0;
    bool m_started = false;
    std::unique_ptr<SegmentStream> m_stream;
    // The decoder of the stream a new position left, for the next stream of the same source
    // (a seek flushes it instead of opening the file again).
    std::unique_ptr<TrackDecoder> m_spareDecoder;
    QString m_error;
};
