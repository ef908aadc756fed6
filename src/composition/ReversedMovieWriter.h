#pragma once

#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/foundation/Dispatch.h"
#include "platform/media/AVSettings.h"
#include "platform/media/MediaTime.h"
#include "platform/media/SampleBuffer.h"

class Asset;
class AssetReader;
class AssetTrack;
class AssetWriter;
class AssetWriterInput;
class Composition;
class SampleCursor;

// What a reversal tells its owner, on the main thread.
struct ReversedMovieWriterObserver
{
    // The percentage shown while the video is written ("0%" … "100%").
    std::function<void(int percent)> percent;
    // "Processing Audio" once the video is done (sources with sound only).
    std::function<void(const QString &text)> phase;
    // Exactly once: 0 completed, 1 stopped, 2 failed (ReversedMovieWriter::Outcome).
    std::function<void(int outcome)> finished;
};

// Writes the reversed copy of a movie: its first video track played backwards and, when it
// has one, its first audio track reversed channel by channel, as H.264 (the source's data
// rate) and AAC stereo at 192 kbit/s.
//
// Video is read backwards in batches of at most 301 frames (a sample cursor steps back 300
// samples at a time from the last one; each batch is one reader over that range), so at
// most one batch of decoded frames is held. Audio is read backwards in blocks of a few
// seconds and each block is reversed before it is written, so a long source never sits in
// memory whole. Source frame t is shown at (last frame's time − t); the file starts with
// the source's last frame at time 0.
//
// Every status is checked: a reader that fails, a writer that refuses a sample or does not
// complete, or a frame count that differs from the source's gives Failed, and the partial
// file is gone. stop() (any thread) ends the task as Stopped, also without a file.
//
// Threads: set-up on "<description> sample video queue", video on "<description> reverse
// video queue", audio on "<description> reverse audio queue". The observer's calls arrive
// on the main thread, `finished` exactly once.
class ReversedMovieWriter : public std::enable_shared_from_this<ReversedMovieWriter>
{
public:
    enum class Outcome { Completed = 0, Stopped = 1, Failed = 2 };

    struct Source
    {
        // Loaded; its first video track is reversed.
        std::shared_ptr<Asset> asset;
        // The audio's sample rate in the copy; 0 takes the source track's own.
        double audioSampleRate = 0;
        // Names the queues (the clip's description).
        QString description;
    };

    using Observer = ReversedMovieWriterObserver;

    static std::shared_ptr<ReversedMovieWriter> make(Source source, const QUrl &destination, const FileType &fileType,
                                                     Observer observer);
    virtual ~ReversedMovieWriter();

    // Begins the work on the task's queues.
    void start();
    // Asks the task to stop between two samples.
    void stop();
    bool stopRequested() const { return m_stop.load(); }

    // What the task did, for the tests and the benchmark (read after `finished`).
    std::vector<int64_t> batchSizes() const;
    int64_t videoFramesWritten() const;
    int64_t audioFramesWritten() const;

    // Decoded sound as the reversal reads it (float, non-interleaved, stereo at `rate`), and
    // the AAC stereo at 192 kbit/s it writes.
    static QVariantMap linearPCMSettings(double rate);
    static QVariantMap aacSettings(double rate);

    // Samples a batch steps back from the previous one (a batch holds this many plus one).
    static constexpr int64_t kBatchStep = 300;
    // Seconds of sound read, reversed and written at a time.
    static constexpr double kAudioBlockSeconds = 8.0;

protected:
    ReversedMovieWriter(Source source, const QUrl &destination, const FileType &fileType, Observer observer);
    // Appends one video sample to the writer; a test replaces it to make the writer fail.
    virtual bool appendVideoSample(AssetWriterInput &input, const SampleBufferRef &sample);

private:
    void setUp();
    void videoStep();
    // Reads the next batch backwards from the cursor; false when reading failed.
    bool updateVideoSamplesForAsset();
    void beginAudio();
    void audioStep();
    bool readAudioBlock();
    void finishWriting();
    void fail();
    void endStopped();
    void report(Outcome outcome);
    void updateProgress(int &lastShown);

    Source m_source;
    QUrl m_destination;
    FileType m_fileType;
    Observer m_observer;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_reported{false};

    DispatchQueueRef m_sampleQueue, m_videoQueue, m_audioQueue;

    // The reversal's state; each phase runs on its own serial queue after the one before,
    // so no lock guards it (the statistics have theirs).
    std::shared_ptr<AssetTrack> m_videoTrack, m_audioTrack;
    std::shared_ptr<SampleCursor> m_sampleCursor;
    MediaTime m_lastSamplePresentationTime;
    MediaTime m_firstSamplePresentationTime;
    std::shared_ptr<Composition> m_readingComposition;
    std::vector<SampleBufferRef> m_samplesArray;
    std::vector<MediaTime> m_timesArray;
    size_t m_nextSample = 0;
    bool m_samplesFinished = false;
    double m_frameCount = 0;
    double m_totalFrames = 0;
    int m_percentProcess = 0;
    int m_writtenPercent = 0;
    int64_t m_expectedFrames = 0;
    std::shared_ptr<AssetWriter> m_assetWriter;
    std::shared_ptr<AssetWriterInput> m_assetWriterInputVideo, m_assetWriterInputAudio;

    // Audio: the composition read, the frames still to read (the blocks go backwards from
    // its end), the reversed block being written.
    std::shared_ptr<Composition> m_audioComposition;
    double m_audioRate = 0;
    int64_t m_audioRemaining = 0;
    std::vector<std::vector<float>> m_audioBlock;
    int64_t m_audioBlockOffset = 0;

    mutable std::mutex m_statsLock;
    std::vector<int64_t> m_batchSizes;
    int64_t m_videoFramesWritten = 0;
    int64_t m_audioFramesWritten = 0;
};
