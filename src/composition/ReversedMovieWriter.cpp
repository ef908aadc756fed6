/*
 * Turns a movie back to front through a chain of queue blocks: setUp builds the writer, its inputs
 * and the reading composition, videoStep then pulls decoded batches from the end of the track to
 * its start, and beginAudio and audioStep do the same for sound before finishWriting closes the
 * file. Each phase starts the next one as its last act, which is why the state passed along needs
 * no lock. Batch reading and writing share one frame count for progress. Failures end in fail, a
 * seen stop ends in endStopped, and both, like completion, reach the owner through report.
 */
#include "composition/ReversedMovieWriter.h"

#include "platform/media/Asset.h"
#include "platform/media/AssetReader.h"
#include "platform/media/AssetReaderOutputSettings.h"
#include "platform/media/AssetReaderTrackOutput.h"
#include "platform/media/AssetTrack.h"
#include "platform/media/AssetWriter.h"
#include "platform/media/AssetWriterInput.h"
#include "platform/media/FormatDescription.h"
#include "platform/media/MediaFormat.h"
#include "platform/media/MutableComposition.h"
#include "platform/media/PixelBufferAttributes.h"
#include "platform/media/SampleCursor.h"
#include "platform/media/SampleTable.h"
#include "platform/media/TimeRange.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <limits>

namespace reversedmoviewriter {

// Pieces in which a reversed block of sound goes to the writer.
constexpr int64_t kAudioChunkFrames = 4096;

// A total of zero, below zero or NaN gives 0 rather than a division, since the test is written as
// a negated comparison. 150.5 of 301 gives 50, and a count beyond the total stays at 100.
int percentOf(double count, double total)
{
    if (!(total > 0))
        return 0;
    return int(std::min(100.0, std::round(count / total * 100.0)));
}

} // namespace reversedmoviewriter

// The constructor is protected, so a task made here is owned by a shared_ptr from the outset. The
// steps depend on that, as they call shared_from_this.
std::shared_ptr<ReversedMovieWriter> ReversedMovieWriter::make(Source source, const QUrl &destination,
                                                               const FileType &fileType, Observer observer)
{
    return std::shared_ptr<ReversedMovieWriter>(
        new ReversedMovieWriter(std::move(source), destination, fileType, std::move(observer)));
}

ReversedMovieWriter::ReversedMovieWriter(Source source, const QUrl &destination, const FileType &fileType,
                                         Observer observer)
    : m_source(std::move(source)), m_destination(destination), m_fileType(fileType), m_observer(std::move(observer))
{
}

ReversedMovieWriter::~ReversedMovieWriter() = default;

// Non-interleaved float keeps each channel in an array of its own, so readAudioBlock can reverse a
// channel with a plain std::reverse and not swap left and right.
QVariantMap ReversedMovieWriter::linearPCMSettings(double rate)
{
    return {{FormatIDKey, kAudioFormatLinearPCM},
            {LinearPCMBitDepthKey, 32},
            {LinearPCMIsFloatKey, true},
            {LinearPCMIsNonInterleaved, true},
            {LinearPCMIsBigEndianKey, false},
            {NumberOfChannelsKey, 2},
            {ChannelLayoutKey, audioChannelLayoutData(kAudioChannelLayoutTag_Stereo)},
            {SampleRateKey, rate}};
}

// Takes the same rate as linearPCMSettings, so the frames read and the frames written count in one
// unit.
QVariantMap ReversedMovieWriter::aacSettings(double rate)
{
    return {{FormatIDKey, kAudioFormatMPEG4AAC},
            {NumberOfChannelsKey, 2},
            {SampleRateKey, rate},
            {ChannelLayoutKey, audioChannelLayoutData(kAudioChannelLayoutTag_Stereo)},
            {EncoderBitRateKey, 192000}};
}

// Returns at once. The block holds a shared_ptr to the task, so the owner may drop its own while
// the work goes on.
void ReversedMovieWriter::start()
{
    const QString name = m_source.description;
    m_sampleQueue = DispatchQueue::create(QStringLiteral("%1 sample video queue").arg(name));
    m_videoQueue = DispatchQueue::create(QStringLiteral("%1 reverse video queue").arg(name));
    m_audioQueue = DispatchQueue::create(QStringLiteral("%1 reverse audio queue").arg(name));
    std::shared_ptr<ReversedMovieWriter> self = shared_from_this();
    m_sampleQueue->async([self] { self->setUp(); });
}

// Only raises a flag. The video and audio loops poll it and do the clean-up on their own queue, so
// the caller never touches the writer.
void ReversedMovieWriter::stop()
{
    m_stop = true;
}

// Returns a copy taken under the lock, because the video queue may be adding a batch at that
// moment.
std::vector<int64_t> ReversedMovieWriter::batchSizes() const
{
    std::lock_guard lock(m_statsLock);
    return m_batchSizes;
}

int64_t ReversedMovieWriter::videoFramesWritten() const
{
    std::lock_guard lock(m_statsLock);
    return m_videoFramesWritten;
}

int64_t ReversedMovieWriter::audioFramesWritten() const
{
    std::lock_guard lock(m_statsLock);
    return m_audioFramesWritten;
}

bool ReversedMovieWriter::appendVideoSample(AssetWriterInput &input, const SampleBufferRef &sample)
{
    return input.appendSampleBuffer(sample);
}

// The exchange lets the first outcome through and drops later ones, so finished cannot be called
// twice even if two paths end the task.
void ReversedMovieWriter::report(Outcome outcome)
{
    if (m_reported.exchange(true))
        return;
    // The queues hold the task through their blocks; the main thread's call holds it too.
    std::shared_ptr<ReversedMovieWriter> self = shared_from_this();
    dispatchAsyncMain([self, outcome] {
        if (self->m_observer.finished)
            self->m_observer.finished(int(outcome));
    });
}

// Drops the buffered media, then gets rid of the output according to the writer's state, and
// reports last, so the clean-up has been asked for before the owner hears of the failure. The
// writer is null when set-up failed before creating it.
void ReversedMovieWriter::fail()
{
    m_samplesArray.clear();
    m_timesArray.clear();
    m_audioBlock.clear();
    if (m_assetWriter) {
        switch (m_assetWriter->status()) {
        case AssetWriter::Status::Completed:
            QFile::remove(m_destination.toLocalFile()); // complete but not whole: not a copy
            break;
        case AssetWriter::Status::Unknown:
        case AssetWriter::Status::Writing:
            m_assetWriter->cancelWriting(); // removes its partial file
            break;
        case AssetWriter::Status::Failed:
        case AssetWriter::Status::Cancelled:
            break; // the writer has removed its partial file itself
        }
    }
    report(Outcome::Failed);
}

// Reached from the video and audio steps before finishWriting has been called there, so the writer
// can simply be cancelled, without the case by case handling in fail.
void ReversedMovieWriter::endStopped()
{
    m_samplesArray.clear();
    m_timesArray.clear();
    m_audioBlock.clear();
    if (m_assetWriter)
        m_assetWriter->cancelWriting();
    report(Outcome::Stopped);
}

// Posts to the main thread only when the whole percentage changes, not for every frame. The caller
// passes its own last value: reading and writing each keep one, though both count in m_frameCount.
// Both start at 0, so 0 itself is not posted, and after 100 nothing more is.
void ReversedMovieWriter::updateProgress(int &lastShown)
{
    const int percent = reversedmoviewriter::percentOf(m_frameCount, m_totalFrames);
    if (lastShown > 99 || percent == lastShown)
        return;
    lastShown = percent;
    std::shared_ptr<ReversedMovieWriter> self = shared_from_this();
    dispatchAsyncMain([self, percent] {
        if (self->m_observer.percent)
            self->m_observer.percent(percent);
    });
}

// ---- Set-up (sample queue) -------------------------------------------------------------

void ReversedMovieWriter::setUp()
{
    // A null asset is handled like one without video. Sample cursors are required because the
    // batches are found by stepping from sample to sample, not by dividing time.
    const std::shared_ptr<Asset> &asset = m_source.asset;
    const auto videoTracks = asset ? asset->tracksWithMediaType(MediaTypeVideo) : std::vector<AssetTrackRef>{};
    if (videoTracks.empty() || !videoTracks.front()->canProvideSampleCursors())
        return fail();
    m_videoTrack = videoTracks.front();
    const auto audioTracks = asset->tracksWithMediaType(MediaTypeAudio);
    if (!audioTracks.empty())
        m_audioTrack = audioTracks.front();

    // The cursor starts on the last sample in presentation order; a copy stepped all the
    // way back finds the first, where the file's time begins.
    m_sampleCursor = m_videoTrack->makeSampleCursorWithPresentationTimeStamp(MediaTime::positiveInfinity());
    if (!m_sampleCursor)
        return fail();
    m_lastSamplePresentationTime = m_sampleCursor->presentationTimeStamp();
    // The copy leaves m_sampleCursor on the last sample, where the first batch must begin. The
    // huge negative count stops at the first sample.
    const std::shared_ptr<SampleCursor> first = m_sampleCursor->copy();
    first->stepInPresentationOrderByCount(std::numeric_limits<int32_t>::min());
    m_firstSamplePresentationTime = first->presentationTimeStamp();
    // Serves twice: as the total for progress, and as the number of frames that must have been
    // written before the video counts as whole.
    m_expectedFrames = int64_t(m_sampleCursor->sampleTable()->count());
    // All later times are sums and differences of these two, so an invalid or infinite one would
    // spoil every range and time stamp.
    if (!m_lastSamplePresentationTime.isNumeric() || !m_firstSamplePresentationTime.isNumeric())
        return fail();

    // A rotated source is written at its natural size with its own transform, so the copy
    // shows upright as the source does without scaling any picture.
    const Size natural = m_videoTrack->naturalSize();
    const int width = int(std::fabs(natural.width));
    const int height = int(std::fabs(natural.height));
    QVariantMap video{{VideoCodecKey, VideoCodecH264}, {VideoWidthKey, width}, {VideoHeightKey, height}};
    // An estimate of zero leaves the key out, and the encoder then uses its own rate instead of
    // being asked for 0 bits per second.
    const qint64 bitRate = qint64(m_videoTrack->estimatedDataRate());
    if (bitRate > 0)
        video.insert(VideoCompressionPropertiesKey, QVariantMap{{VideoAverageBitRateKey, bitRate}});

    QString error;
    m_assetWriter = AssetWriter::assetWriterWithURL(m_destination, m_fileType, &error);
    if (!m_assetWriter)
        return fail();
    m_assetWriterInputVideo = AssetWriterInput::assetWriterInputWithMediaType(MediaTypeVideo, video);
    if (!m_assetWriterInputVideo || !m_assetWriter->canAddInput(m_assetWriterInputVideo))
        return fail();
    m_assetWriterInputVideo->setExpectsMediaDataInRealTime(true);
    m_assetWriterInputVideo->setTransform(m_videoTrack->preferredTransform());
    m_assetWriter->addInput(m_assetWriterInputVideo);
    if (m_audioTrack) {
        // The rate comes from the caller, else from the track's first format description, else it
        // is 44100. It must be above zero, since block lengths, time scales and the AAC settings
        // are all built on it.
        m_audioRate = m_source.audioSampleRate > 0 ? m_source.audioSampleRate : 0;
        if (!(m_audioRate > 0)) {
            const auto descriptions = m_audioTrack->formatDescriptions();
            m_audioRate = descriptions.empty() ? 0 : descriptions.front()->streamBasicDescription().mSampleRate;
        }
        if (!(m_audioRate > 0))
            m_audioRate = 44100;
        m_assetWriterInputAudio = AssetWriterInput::assetWriterInputWithMediaType(MediaTypeAudio, aacSettings(m_audioRate));
        if (!m_assetWriterInputAudio || !m_assetWriter->canAddInput(m_assetWriterInputAudio))
            return fail();
        m_assetWriterInputAudio->setExpectsMediaDataInRealTime(true);
        m_assetWriter->addInput(m_assetWriterInputAudio);
    }
    // Both inputs are added by now, as a writer takes no new inputs once writing has started.
    if (!m_assetWriter->startWriting())
        return fail();
    // The new times start at the first sample's time, not at zero, so the session opens there too.
    // With a first sample at 1 s, the first reversed frame is stamped 1 s and shown at the start
    // of the file.
    m_assetWriter->startSessionAtSourceTime(m_firstSamplePresentationTime);

    m_frameCount = 0;
    // The count of samples, not duration × nominal rate: that estimate can end the sheet
    // short of 100 % or pass it early.
    m_totalFrames = double(m_expectedFrames);
    m_samplesFinished = false;
    m_samplesArray.clear();
    m_timesArray.clear();
    m_nextSample = 0;
    m_percentProcess = 0;
    m_writtenPercent = 0;

    // The reading composition starts at the first sample, so a composition time c is the
    // track's time first + c: the batches' ranges and the new times convert by that alone.
    std::shared_ptr<MutableComposition> composition = MutableComposition::composition();
    std::shared_ptr<MutableCompositionTrack> track = composition->addMutableTrackWithMediaType(MediaTypeVideo);
    const TimeRange whole = TimeRange::fromTimeToTime(m_firstSamplePresentationTime, m_videoTrack->timeRange().end());
    if (!track || !track->insertTimeRange(whole, m_videoTrack, MediaTime::zero()))
        return fail();
    m_readingComposition = composition;

    std::shared_ptr<ReversedMovieWriter> self = shared_from_this();
    // Comes last because videoStep may run on its own queue at once and uses everything set above.
    m_assetWriterInputVideo->requestMediaDataWhenReadyOnQueue(m_videoQueue, [self] { self->videoStep(); });
}

// ---- Video (reverse video queue) --------------------------------------------------------

void ReversedMovieWriter::videoStep()
{
    // Called whenever the input wants data, and keeps its place between calls in m_nextSample.
    // Each pass writes at most one frame and refills the batch once it is used up. The first call
    // finds an empty batch and so goes straight to reading.
    bool done = false;
    while (m_assetWriterInputVideo->isReadyForMoreMediaData()) {
        if (m_stop)
            break;
        if (m_nextSample < m_samplesArray.size()) {
            // The batch's own buffers leave with their new times, each released once written.
            SampleBufferRef sample = std::move(m_samplesArray[m_nextSample]);
            const MediaTime time = m_timesArray[m_nextSample];
            ++m_nextSample;
            // Only the presentation time is given. Duration and decode time stay invalid, as the
            // frame's old neighbours no longer apply.
            const SampleBufferRef retimed = sample->createCopyWithNewTiming(
                SampleTimingInfo{MediaTime::invalid(), time, MediaTime::invalid()});
            sample.reset();
            if (!retimed || !appendVideoSample(*m_assetWriterInputVideo, retimed))
                return fail();
            {
                std::lock_guard lock(m_statsLock);
                ++m_videoFramesWritten;
            }
            // A frame counts half when read and half when written, so progress moves during both.
            // For a 301 frame movie the count is 150.5 after reading, which is 50 %, and 301 after
            // writing.
            m_frameCount += 0.5;
            updateProgress(m_writtenPercent);
        }
        // Refilling in the same pass that wrote the last frame keeps one batch in memory, since
        // the old one is cleared before the next is decoded. A read cut short by a stop leaves the
        // batch empty and still returns true; the check below the loop then ends the task.
        if (m_nextSample >= m_samplesArray.size() && !m_samplesFinished) {
            m_samplesArray.clear();
            m_timesArray.clear();
            m_nextSample = 0;
            if (!updateVideoSamplesForAsset())
                return fail();
        }
        // m_samplesFinished is set as soon as the last batch is read, while its frames still wait
        // to be written, so both conditions are needed.
        if (m_samplesFinished && m_nextSample >= m_samplesArray.size()) {
            done = true;
            break;
        }
    }
    // Tested outside the loop as well, so that a stop is also seen when the input was not ready
    // and the loop never ran.
    if (m_stop)
        return endStopped();
    if (!done)
        return; // called again once the input is ready
    // Ends the callbacks for this input and tells the writer not to wait for more video while the
    // sound is written.
    m_assetWriterInputVideo->markAsFinished();
    if (videoFramesWritten() != m_expectedFrames)
        return fail();
    if (m_assetWriterInputAudio)
        beginAudio();
    else
        finishWriting();
}

bool ReversedMovieWriter::updateVideoSamplesForAsset()
{
    // Uses a new reader for each batch, because a reader runs forwards once and its time range is
    // fixed when reading starts. The batch is decoded in normal order and turned round at the end.
    QString error;
    std::shared_ptr<AssetReader> reader = AssetReader::assetReaderWithAsset(m_readingComposition, &error);
    if (!reader)
        return false;
    // Position and duration are taken before the cursor moves, as they belong to the latest frame
    // of this batch.
    const MediaTime oldPosition = m_sampleCursor->presentationTimeStamp();
    const MediaTime oldDuration = m_sampleCursor->currentSampleDuration();
    const int64_t moved = m_sampleCursor->stepInPresentationOrderByCount(-kBatchStep);
    const MediaTime newPosition = m_sampleCursor->presentationTimeStamp();
    // The step count is negative and shorter near the start. For 700 frames the cursor stands at
    // index 699, then 398, then 97; it moves by -300, -300 and -97, and the batches hold 301, 301
    // and 98 frames, 700 together.
    const int64_t expected = 1 - moved;
    // Through the old position's sample: half of it is enough to take it and nothing after.
    MediaTime end = oldPosition;
    // The end of a range is exclusive, so ending at the old position would lose that frame. With
    // 40 ms frames the range reaches 20 ms beyond it, short of the next one. Without a usable
    // duration a microsecond does the same.
    if (oldDuration.isNumeric() && oldDuration > MediaTime::zero())
        end = end + MediaTime::multiplyByFloat64(oldDuration, 0.5);
    else
        end = end + MediaTime::make(1, 1000000);
    // Track times become composition times by taking off the first sample's time.
    reader->setTimeRange(TimeRange::fromTimeToTime(newPosition - m_firstSamplePresentationTime,
                                                   end - m_firstSamplePresentationTime));

    // Bi-planar 4:2:0 as the source is coded, full or video range as its description says.
    bool fullRange = false;
    const auto descriptions = m_videoTrack->formatDescriptions();
    if (!descriptions.empty())
        fullRange = descriptions.front()->extension(QString::fromLatin1(kFormatDescriptionExtension_FullRangeVideo)).toBool();
    const Size natural = m_videoTrack->naturalSize();
    const QVariantMap settings{
        {QString::fromLatin1(kCVPixelBufferPixelFormatTypeKey),
         qulonglong(fullRange ? kCVPixelFormatType_420YpCbCr8BiPlanarFullRange
                              : kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange)},
        {QString::fromLatin1(kCVPixelBufferWidthKey), int(std::fabs(natural.width))},
        {QString::fromLatin1(kCVPixelBufferHeightKey), int(std::fabs(natural.height))}};
    const auto tracks = m_readingComposition->tracksWithMediaType(MediaTypeVideo);
    const AssetReaderTrackOutputRef output =
        tracks.empty() ? nullptr : AssetReaderTrackOutput::assetReaderTrackOutputWithTrack(tracks.front(), settings);
    if (!output || !reader->canAddOutput(output))
        return false;
    // Lets the reader hand out its buffers without copying them. They must then not be modified,
    // and here they are only given new times through a copy of the sample.
    output->setAlwaysCopiesSampleData(false);
    reader->addOutput(output);
    if (!reader->startReading())
        return false;

    std::vector<SampleBufferRef> batch;
    std::vector<MediaTime> times;
    batch.reserve(size_t(expected));
    times.reserve(size_t(expected));
    while (reader->status() == AssetReader::Status::Reading) {
        SampleBufferRef sample = output->copyNextSampleBuffer();
        if (!sample)
            break;
        // The sample's time c is composition time, so this gives first + (last - t) for track time
        // t. With first 1 s and last 11 s, the last frame has c = 10 s and gets 1 s, while the
        // first has c = 0 and gets 11 s.
        times.push_back(m_lastSamplePresentationTime - sample->outputPresentationTimeStamp());
        batch.push_back(std::move(sample));
        m_frameCount += 0.5;
        updateProgress(m_percentProcess);
        if (m_stop)
            break;
    }
    if (reader->status() == AssetReader::Status::Reading)
        reader->cancelReading();
    // Must come before the status check, as a reader cancelled for a stop would otherwise look
    // like a failure.
    if (m_stop)
        return true; // the step ends the task
    // The count has to match the cursor's steps exactly. A frame missing or read twice at a batch
    // edge fails here, not as a jump in the finished copy.
    if (reader->status() != AssetReader::Status::Completed || int64_t(batch.size()) != expected)
        return false;
    // The batch is written from its latest frame to its earliest, times rising.
    std::reverse(batch.begin(), batch.end());
    std::reverse(times.begin(), times.end());
    m_samplesArray = std::move(batch);
    m_timesArray = std::move(times);
    m_nextSample = 0;
    {
        std::lock_guard lock(m_statsLock);
        m_batchSizes.push_back(expected);
    }
    // The cursor stands on the earliest frame of this batch. One step back makes the frame before
    // it the end of the next batch, so no frame is read twice, and a step of 0 means the start of
    // the track was reached.
    if (m_sampleCursor->stepInPresentationOrderByCount(-1) == 0)
        m_samplesFinished = true;
    return true;
}

// ---- Audio (reverse video queue, then reverse audio queue) -------------------------------

void ReversedMovieWriter::beginAudio()
{
    // Still on the video queue, after the last frame. It only prepares the sound and hands over to
    // the audio queue.
    if (m_observer.phase) {
        std::shared_ptr<ReversedMovieWriter> self = shared_from_this();
        dispatchAsyncMain([self] { self->m_observer.phase(QStringLiteral("Processing Audio")); });
    }
    std::shared_ptr<MutableComposition> composition = MutableComposition::composition();
    std::shared_ptr<MutableCompositionTrack> track = composition->addMutableTrackWithMediaType(MediaTypeAudio);
    const TimeRange whole = m_audioTrack->timeRange();
    if (!track || !track->insertTimeRange(whole, m_audioTrack, MediaTime::zero())) {
        // The copy keeps its picture without sound, as the sound cannot be read.
        m_assetWriterInputAudio->markAsFinished();
        return finishWriting();
    }
    m_audioComposition = composition;
    // The length in frames at the copy's rate, which readAudioBlock counts down to zero: 20 s at
    // 48000 Hz gives 960000.
    m_audioRemaining = int64_t(std::llround(whole.duration.seconds() * m_audioRate));
    m_audioBlock.clear();
    m_audioBlockOffset = 0;
    std::shared_ptr<ReversedMovieWriter> self = shared_from_this();
    m_assetWriterInputAudio->requestMediaDataWhenReadyOnQueue(m_audioQueue, [self] { self->audioStep(); });
}

// Takes the block that ends at m_audioRemaining and moves that mark to the block's start. With
// 960000 frames at 48000 Hz a block is 384000 frames, so the reads cover 576000 to 960000, 192000
// to 576000 and 0 to 192000. The mark moves only after a good read.
bool ReversedMovieWriter::readAudioBlock()
{
    const int64_t blockFrames = std::max<int64_t>(1, int64_t(kAudioBlockSeconds * m_audioRate));
    const int64_t length = std::min(blockFrames, m_audioRemaining);
    const int64_t start = m_audioRemaining - length;
    const int32_t scale = int32_t(std::llround(m_audioRate));
    QString error;
    std::shared_ptr<AssetReader> reader = AssetReader::assetReaderWithAsset(m_audioComposition, &error);
    if (!reader)
        return false;
    reader->setTimeRange(TimeRange::make(MediaTime::make(start, scale), MediaTime::make(length, scale)));
    const QVariantMap settings = linearPCMSettings(m_audioRate);
    const auto tracks = m_audioComposition->tracksWithMediaType(MediaTypeAudio);
    const AssetReaderTrackOutputRef output =
        tracks.empty() ? nullptr : AssetReaderTrackOutput::assetReaderTrackOutputWithTrack(tracks.front(), settings);
    if (!output || !reader->canAddOutput(output))
        return false;
    reader->addOutput(output);
    if (!reader->startReading())
        return false;
    std::vector<std::vector<float>> block(2);
    for (auto &channel : block)
        channel.reserve(size_t(length));
    while (reader->status() == AssetReader::Status::Reading && !m_stop) {
        const SampleBufferRef buffer = output->copyNextSampleBuffer();
        if (!buffer)
            break;
        for (int c = 0; c < 2; ++c) {
            // A buffer with one channel gives it to both sides, so the two arrays keep equal
            // length.
            const float *data = buffer->audioChannelData(std::min(c, buffer->channelCount() - 1));
            block[size_t(c)].insert(block[size_t(c)].end(), data, data + buffer->numSamples());
        }
    }
    if (reader->status() == AssetReader::Status::Reading)
        reader->cancelReading();
    if (m_stop)
        return true;
    if (reader->status() != AssetReader::Status::Completed)
        return false;
    // The range is exact; a decoder that ends a few frames short is padded with silence
    // so that the copy keeps the source's length and every later block its place.
    for (auto &channel : block) {
        // Padding must come before the reversal. If 1000 frames are missing at the end of the
        // block, the silence then lands at the front of the reversed one, where those frames
        // belong. Surplus frames are cut.
        channel.resize(size_t(length), 0.0f);
        std::reverse(channel.begin(), channel.end());
    }
    m_audioBlock = std::move(block);
    m_audioBlockOffset = 0;
    m_audioRemaining = start;
    return true;
}

// Called whenever the audio input wants data, with m_audioBlockOffset keeping the place inside the
// reversed block between calls. The end is reached when the block is used up and no frames remain
// to be read, which also covers a track of no length.
void ReversedMovieWriter::audioStep()
{
    while (m_assetWriterInputAudio->isReadyForMoreMediaData()) {
        if (m_stop)
            return endStopped();
        if (m_audioBlock.empty() || m_audioBlockOffset >= int64_t(m_audioBlock.front().size())) {
            m_audioBlock.clear();
            if (m_audioRemaining <= 0) {
                m_assetWriterInputAudio->markAsFinished();
                return finishWriting();
            }
            if (!readAudioBlock())
                return fail();
            // Goes back to the loop's tests, since reading takes time and the input's readiness or
            // the stop flag may have changed. After a stopped read the block is still empty.
            continue;
        }
        const int64_t size = int64_t(m_audioBlock.front().size());
        // The last piece of a block is shorter: 384000 frames make 93 pieces of 4096 and one of
        // 3072.
        const int64_t count = std::min(reversedmoviewriter::kAudioChunkFrames, size - m_audioBlockOffset);
        std::vector<std::vector<float>> chunk(m_audioBlock.size());
        for (size_t c = 0; c < chunk.size(); ++c)
            chunk[c].assign(m_audioBlock[c].begin() + m_audioBlockOffset,
                            m_audioBlock[c].begin() + m_audioBlockOffset + count);
        // Stamped at the file's start plus what is already written: no gap, no overlap.
        const int64_t written = audioFramesWritten();
        // Counted from the total written, not added up piece by piece, so rounding cannot build
        // up. After 96000 frames at 48000 Hz the stamp is the first sample's time plus 2 s.
        const MediaTime time = m_firstSamplePresentationTime
                               + MediaTime::make(written, int32_t(std::llround(m_audioRate)));
        const SampleBufferRef buffer = SampleBuffer::createForAudio(std::move(chunk), m_audioRate, time);
        if (!buffer || !m_assetWriterInputAudio->appendSampleBuffer(buffer))
            return fail();
        m_audioBlockOffset += count;
        // Held only to the end of this pass. audioFramesWritten takes the same lock, which is not
        // recursive, so it must not be called while this one is held.
        std::lock_guard lock(m_statsLock);
        m_audioFramesWritten += count;
    }
}

// ---- Finishing ---------------------------------------------------------------------------

void ReversedMovieWriter::finishWriting()
{
    std::shared_ptr<ReversedMovieWriter> self = shared_from_this();
    // Writing ends asynchronously, and only in the handler is the status final. The captured
    // pointer keeps the task, and with it the writer, alive until then.
    m_assetWriter->finishWritingWithCompletionHandler([self] {
        if (self->m_assetWriter->status() != AssetWriter::Status::Completed)
            return self->fail();
        self->report(Outcome::Completed);
    });
}
