/*
 * Renders a time range of audio by pulling it slice by slice. start() builds one input per audio
 * track and opens its tap; next() then asks the inputs for the same number of frames, passes them
 * through tap and volume, sums them in stereo and stamps the result with m_position, the frame
 * count from composition time zero at the render's rate. start(), next() and cancel() take m_lock,
 * so they never overlap. Once the end, an error or a cancel is reached, next() returns null from
 * then on.
 */
#include "platform/media/AudioRenderPipeline.h"

#include <algorithm>
#include <cmath>

AudioRenderPipeline::AudioRenderPipeline(std::vector<AssetTrackRef> tracks, AudioMixRef mix, double sampleRate,
                                         int channels, const TimeRange &range)
    : m_tracks(std::move(tracks)), m_mix(std::move(mix)),
      m_rate(sampleRate > 0 && std::isfinite(sampleRate) ? sampleRate : 44100.0), m_channels(std::clamp(channels, 1, 8))
{
    // For a range that is not numeric, position and end both stay 0, so the first next() already
    // returns null.
    if (range.isValid() && range.start.isNumeric() && range.duration.isNumeric()) {
        m_startSeconds = range.start.seconds();
        // Start and end are both rounded from absolute time, not start plus a rounded length, so
        // ranges that touch share a boundary: at 44100 Hz, 1.5 s is frame 66150 both as an end and
        // as a start.
        m_position = std::llround(m_startSeconds * m_rate);
        m_end = std::llround(range.end().seconds() * m_rate);
    }
}

AudioRenderPipeline::~AudioRenderPipeline()
{
    cancel();
}

bool AudioRenderPipeline::start(QString *error)
{
    std::lock_guard lock(m_lock);
    if (m_started || m_cancelled)
        return false;
    // Set before anything can fail, so a failed start cannot be repeated on half-built inputs.
    m_started = true;
    const AudioStreamBasicDescription format = AudioStreamBasicDescription::floatNonInterleaved(m_rate, kTapChannels);
    for (const AssetTrackRef &track : m_tracks) {
        if (!track || track->mediaType() != MediaTypeAudio)
            continue;
        Input input;
        input.source = makeSource(track, m_rate);
        if (m_mix)
            for (const AudioMixInputParametersRef &p : m_mix->inputParameters())
                if (p && p->trackID() == track->trackID())
                    input.parameters = p;
        // The failing input is not in m_inputs yet: closeTaps() closes the taps opened for earlier
        // tracks, and this one's goes with the local Input on return.
        if (input.parameters && input.parameters->audioTapProcessor() && !openTap(input, track, format)) {
            closeTaps();
            m_error = QStringLiteral("An audio tap could not be prepared.");
            if (error)
                *error = m_error;
            return false;
        }
        // The move leaves the source at its heap address, so the raw pointer given to the tap in
        // openTap() still holds.
        m_inputs.push_back(std::move(input));
    }
    return true;
}

std::unique_ptr<TrackAudioSource> AudioRenderPipeline::makeSource(const AssetTrackRef &track, double rate) const
{
    auto source = std::make_unique<TrackAudioSource>(track, rate, kTapChannels, [this] { return m_cancelled.load(); });
    // The start is a frame count at the source's own rate: 2 s is frame 96000 at 48000 Hz but
    // 88200 at 44100 Hz.
    source->setPosition(std::llround(m_startSeconds * rate));
    return source;
}

bool AudioRenderPipeline::openTap(Input &input, const AssetTrackRef &track, const AudioStreamBasicDescription &format)
{
    const AudioProcessingTapRef &tap = input.parameters->audioTapProcessor();
    input.tap = AudioProcessingTapRender::begin(tap, kSliceFrames, format, input.source.get());
    // Prepared at another rate by a render that keeps it open: opened again on a source read
    // at that rate (once more should that render have closed it meanwhile).
    for (int attempt = 0; attempt < 2 && input.tap; ++attempt) {
        // With a render at 44100 Hz and a tap held open at 48000 Hz, the first attempt sees the
        // rates differ and opens the tap again on a 48000 Hz source; the second finds them equal
        // and stops.
        const double rate = input.tap->processingFormat().mSampleRate;
        if (!(rate > 0) || !std::isfinite(rate) || rate == input.source->sampleRate())
            break;
        // The tap goes first, because it was opened on the source that the next line destroys.
        input.tap.reset();
        input.source = makeSource(track, rate);
        input.tap = AudioProcessingTapRender::begin(tap, kSliceFrames, format, input.source.get());
    }
    if (!input.tap)
        return false;
    if (input.source->sampleRate() != m_rate) {
        input.converter = std::make_unique<AudioRateConverter>(kTapChannels, input.source->sampleRate(), m_rate);
        input.converted.assign(kTapChannels, {});
        if (!input.converter->isValid())
            return false;
    }
    return true;
}

void AudioRenderPipeline::processConverted(Input &input, int64_t frames, float *const *channels)
{
    // At least 1, since the loop limit below divides by it. With 4096 frames asked and a slice of
    // 4096 the limit is 2 * (1 + 2) = 6 rounds, so a converter that yields nothing ends in silence
    // instead of looping forever.
    const int64_t slice = std::max<int64_t>(1, input.tap->maximumFrames());
    std::vector<std::vector<float>> buffers(kTapChannels, std::vector<float>(size_t(slice)));
    float *pointers[kTapChannels] = {buffers[0].data(), buffers[1].data()};
    const int64_t sourceStart = std::llround(m_startSeconds * input.source->sampleRate());
    // The converter holds back the few frames its filter still needs: the tap runs on past
    // the slice (past the track's end, on its silence) until they are out.
    for (int64_t round = 0; int64_t(input.converted[0].size()) < frames && round < 2 * (frames / slice + 2); ++round) {
        for (auto &buffer : buffers)
            std::fill(buffer.begin(), buffer.end(), 0.0f);
        AudioBufferList list;
        list.mNumberBuffers = kTapChannels;
        for (int c = 0; c < kTapChannels; ++c) {
            list.mBuffers[c].mNumberChannels = 1;
            list.mBuffers[c].mDataByteSize = uint32_t(slice * int64_t(sizeof(float)));
            list.mBuffers[c].mData = pointers[c];
        }
        AudioProcessingTapFlags flags = input.tapFrames == 0 ? kAudioProcessingTapFlag_StartOfStream : 0;
        int64_t framesOut = 0;
        AudioProcessingTapFlags flagsOut = 0;
        input.tap->process(slice, flags, &list, &framesOut, &flagsOut);
        input.tapFrames += slice;
        // A tap that pulled nothing still moves its track on.
        const int64_t behind = sourceStart + input.tapFrames - input.source->position();
        // Starting at 96000, after a first round of 4096 frames of which the tap pulled 1000, the
        // source stands at 97000 and is 3096 behind; those frames are read and dropped.
        if (behind > 0) {
            auto scratch = std::vector<std::vector<float>>(kTapChannels, std::vector<float>(size_t(behind)));
            float *scratchPointers[kTapChannels] = {scratch[0].data(), scratch[1].data()};
            input.source->read(behind, scratchPointers);
        }
        input.converter->convert(pointers, slice, input.converted);
    }
    // What is left over stays at the front for the next call. From 48000 to 44100 Hz a slice of
    // 4096 becomes about 3763 frames, so a first request for 4096 takes two rounds and leaves
    // roughly 3400.
    const int64_t taken = std::min<int64_t>(frames, int64_t(input.converted[0].size()));
    for (int c = 0; c < kTapChannels; ++c) {
        std::vector<float> &plane = input.converted[size_t(c)];
        std::copy_n(plane.begin(), taken, channels[c]);
        std::fill(channels[c] + taken, channels[c] + frames, 0.0f);
        plane.erase(plane.begin(), plane.begin() + taken);
    }
}

// Callers hold m_lock. No slice may follow, because next() would read an input without a tap
// straight from its source; the end position, m_error or m_cancelled prevents that.
void AudioRenderPipeline::closeTaps()
{
    for (Input &input : m_inputs)
        input.tap.reset();
}

void AudioRenderPipeline::cancel()
{
    // Set before taking the lock, so that the sources' cancel check sees it while a slice is still
    // in progress. A tap callback must not call this: next() holds m_lock on that same thread.
    m_cancelled = true;
    std::lock_guard lock(m_lock);
    closeTaps();
}

void AudioRenderPipeline::applyVolume(const Input &input, int64_t firstSample, int64_t frames,
                                      float *const *channels) const
{
    if (!input.parameters)
        return;
    const int32_t scale = int32_t(std::lround(m_rate));
    int64_t i = 0;
    while (i < frames) {
        const MediaTime t = MediaTime::make(firstSample + i, scale);
        float startVolume = 1, endVolume = 1;
        TimeRange range;
        int64_t spanEnd = frames;
        if (input.parameters->getVolumeRampForTime(t, &startVolume, &endVolume, &range)) {
            // The ramp's end as an index into this slice: 1.05 s at 44100 Hz is frame 46305, index
            // 2205 in a slice starting at 44100. The lower bound of i + 1 keeps the loop advancing
            // when the end rounds to the current frame or before it.
            if (range.end().isNumeric())
                spanEnd = std::clamp<int64_t>(std::llround(range.end().seconds() * m_rate) - firstSample, i + 1, frames);
        } else {
            // Before the first setting: unity until it starts.
            spanEnd = i + 1;
            for (int64_t j = i + 1; j < frames; ++j) {
                if (input.parameters->getVolumeRampForTime(MediaTime::make(firstSample + j, scale), nullptr, nullptr, nullptr))
                    break;
                spanEnd = j + 1;
            }
            i = spanEnd;
            continue;
        }
        const double rampStart = range.start.isNumeric() ? range.start.seconds() : 0.0;
        const double rampLength = range.duration.isNumeric() ? range.duration.seconds() : 0.0;
        for (int64_t j = i; j < spanEnd; ++j) {
            float v = startVolume;
            if (startVolume != endVolume && rampLength > 0) {
                // Computed from the absolute frame, so a ramp runs on across slices without a
                // step. For 1 to 0 between 1 s and 3 s, frame 88200 at 44100 Hz is at 2 s: f is
                // 0.5 and so is the volume.
                const double f = std::clamp((double(firstSample + j) / m_rate - rampStart) / rampLength, 0.0, 1.0);
                v = float(startVolume + (endVolume - startVolume) * f);
            }
            for (int c = 0; c < kTapChannels; ++c)
                channels[c][j] *= v;
        }
        i = spanEnd;
    }
}

SampleBufferRef AudioRenderPipeline::next()
{
    std::lock_guard lock(m_lock);
    if (!m_started || m_cancelled || failed() || m_position >= m_end) {
        closeTaps();
        return {};
    }
    int64_t frames = std::min(kSliceFrames, m_end - m_position);
    // A directly fed tap takes no more than its maximum, and the shortest limit cuts the slice for
    // the whole mix. Inputs with a converter loop in their own slice size instead.
    for (const Input &input : m_inputs)
        if (input.tap && !input.converter)
            frames = std::min(frames, input.tap->maximumFrames());

    auto mix = std::vector<std::vector<float>>(kTapChannels, std::vector<float>(size_t(frames), 0.0f));
    auto track = std::vector<std::vector<float>>(kTapChannels, std::vector<float>(size_t(frames)));
    float *trackPtrs[kTapChannels] = {track[0].data(), track[1].data()};
    for (Input &input : m_inputs) {
        if (input.converter) {
            processConverted(input, frames, trackPtrs);
        } else if (input.tap) {
            AudioBufferList list;
            list.mNumberBuffers = kTapChannels;
            for (int c = 0; c < kTapChannels; ++c) {
                std::fill(track[size_t(c)].begin(), track[size_t(c)].end(), 0.0f);
                list.mBuffers[c].mNumberChannels = 1;
                list.mBuffers[c].mDataByteSize = uint32_t(frames * int64_t(sizeof(float)));
                list.mBuffers[c].mData = trackPtrs[c];
            }
            AudioProcessingTapFlags flags = m_firstSlice ? kAudioProcessingTapFlag_StartOfStream : 0;
            if (m_position + frames >= m_end)
                flags |= kAudioProcessingTapFlag_EndOfStream;
            int64_t framesOut = 0;
            AudioProcessingTapFlags flagsOut = 0;
            input.tap->process(frames, flags, &list, &framesOut, &flagsOut);
            // A tap that pulled nothing still moves the track on, so every track stays in step.
            const int64_t behind = m_position + frames - input.source->position();
            if (behind > 0) {
                auto scratch = std::vector<std::vector<float>>(kTapChannels, std::vector<float>(size_t(behind)));
                float *scratchPtrs[kTapChannels] = {scratch[0].data(), scratch[1].data()};
                input.source->read(behind, scratchPtrs);
            }
        } else {
            input.source->read(frames, trackPtrs);
        }
        // Volume comes after the tap, which therefore hears the track at its unscaled level.
        applyVolume(input, m_position, frames, trackPtrs);
        for (int c = 0; c < kTapChannels; ++c)
            for (int64_t i = 0; i < frames; ++i)
                mix[size_t(c)][size_t(i)] += track[size_t(c)][size_t(i)];
        // The first error is kept. This slice is still returned; the next call sees failed() and
        // returns null.
        if (input.source->failed() && m_error.isEmpty())
            m_error = input.source->error();
    }

    std::vector<std::vector<float>> out;
    if (m_channels == 1) {
        out.emplace_back(size_t(frames));
        for (int64_t i = 0; i < frames; ++i)
            out[0][size_t(i)] = 0.5f * (mix[0][size_t(i)] + mix[1][size_t(i)]);
    } else {
        out = std::move(mix);
        out.resize(size_t(m_channels), std::vector<float>(size_t(frames), 0.0f));
    }
    SampleBufferRef buffer =
        SampleBuffer::createForAudio(std::move(out), m_rate, MediaTime::make(m_position, int32_t(std::lround(m_rate))));
    m_position += frames;
    m_firstSlice = false;
    // Closed along with the last slice, so the taps do not wait for a caller to pull the final
    // null.
    if (m_position >= m_end)
        closeTaps();
    return buffer;
}
