/*
 * Drives a tap's callbacks for one render. Opening and closing move the tap's shared count of open
 * renders: the steps between 0 and 1 run prepare and unprepare under the tap's callback lock, the
 * others are plain atomic updates. Both processing entry points go through one routine that checks
 * the buffers, takes the same lock and cuts the slice into pieces the tap was prepared for. Around
 * each callback the render's source and thread are recorded in the tap, which is how
 * getSourceAudio() finds them.
 */
#include "platform/media/AudioProcessingTapRender.h"

#include "platform/media/AudioProcessingTapSource.h"

#include <algorithm>
#include <cstring>

std::unique_ptr<AudioProcessingTapRender> AudioProcessingTapRender::begin(AudioProcessingTapRef tap, int64_t maxFrames,
                                                                          const AudioStreamBasicDescription &format,
                                                                          AudioProcessingTapSource *source)
{
    if (!tap || maxFrames < 1 || !source)
        return {};
    std::unique_ptr<AudioProcessingTapRender> render(new AudioProcessingTapRender());
    // Joining a tap others keep open: a count, no lock (the format is fixed while it is open).
    int open = tap->m_openRenders.load(std::memory_order_acquire);
    // A failed exchange reloads `open`, so the loop ends either with this render counted or with 0
    // seen, which means the tap has to be prepared under the lock.
    while (open > 0
           && !tap->m_openRenders.compare_exchange_weak(open, open + 1, std::memory_order_acq_rel,
                                                        std::memory_order_acquire)) {
    }
    if (open == 0) {
        std::lock_guard lock(tap->m_callbackLock);
        // Only this path moves the count up from 0, and the way down to 0 takes the lock too.
        if (tap->m_openRenders.load(std::memory_order_acquire) == 0) {
            tap->m_processingFormat = format;
            tap->m_maximumFrames = maxFrames;
            if (tap->m_callbacks.prepare)
                tap->m_callbacks.prepare(tap.get(), maxFrames, &tap->m_processingFormat);
            // Stored only after prepare has returned: a render that joins without the lock and
            // sees a count above 0 then also sees the finished format and slice limit.
            tap->m_openRenders.store(1, std::memory_order_release);
        } else {
            // Another render prepared the tap while this one waited for the lock, so its format
            // and limit stand and the arguments given here are not used.
            tap->m_openRenders.fetch_add(1, std::memory_order_acq_rel);
        }
    }
    // Read without the lock because this render is now counted, and the two fields are rewritten
    // only at a count of 0.
    render->m_processingFormat = tap->m_processingFormat;
    render->m_maximumFrames = tap->m_maximumFrames;
    render->m_tap = std::move(tap);
    render->m_source = source;
    return render;
}

AudioProcessingTapRender::~AudioProcessingTapRender()
{
    int open = m_tap->m_openRenders.load(std::memory_order_acquire);
    // While others remain, leaving is only a decrement, for example 3 to 2. Seeing 1 ends the
    // loop, since the last step down needs the lock.
    while (open > 1
           && !m_tap->m_openRenders.compare_exchange_weak(open, open - 1, std::memory_order_acq_rel,
                                                          std::memory_order_acquire)) {
    }
    if (open <= 1) {
        std::lock_guard lock(m_tap->m_callbackLock);
        // A render may have joined without the lock since 1 was seen, so the value before the
        // subtraction decides: 2 leaves the tap prepared, 1 unprepares it. A render that finds 0
        // meanwhile waits for the lock and prepares again.
        if (m_tap->m_openRenders.fetch_sub(1, std::memory_order_acq_rel) == 1 && m_tap->m_callbacks.unprepare)
            m_tap->m_callbacks.unprepare(m_tap.get());
    }
    // Dropping the reference may finalize the tap; its deleter keeps that off this thread
    // unless it is the main thread.
    m_tap.reset();
}

bool AudioProcessingTapRender::validList(int64_t numberFrames, const AudioBufferList *bufferListInOut)
{
    if (!bufferListInOut || bufferListInOut->mNumberBuffers > AudioBufferList::kMaximumBuffers || numberFrames < 0)
        return false;
    // Every buffer must hold whole frames, or the pieces below would not line up.
    for (uint32_t b = 0; b < bufferListInOut->mNumberBuffers; ++b) {
        const AudioBuffer &buffer = bufferListInOut->mBuffers[b];
        // With 512 frames, 4096 bytes pass as 8 per frame, while 4100 leave a remainder of 4 and
        // are refused. The frame count is tested first, so an empty slice never divides by zero.
        if (numberFrames > 0 && (!buffer.mData || buffer.mDataByteSize % uint64_t(numberFrames) != 0))
            return false;
    }
    return true;
}

OSStatus AudioProcessingTapRender::process(int64_t numberFrames, AudioProcessingTapFlags flags,
                                           AudioBufferList *bufferListInOut, int64_t *numberFramesOut,
                                           AudioProcessingTapFlags *flagsOut)
{
    return run(true, numberFrames, flags, bufferListInOut, numberFramesOut, flagsOut);
}

OSStatus AudioProcessingTapRender::tryProcess(int64_t numberFrames, AudioProcessingTapFlags flags,
                                              AudioBufferList *bufferListInOut, int64_t *numberFramesOut,
                                              AudioProcessingTapFlags *flagsOut)
{
    return run(false, numberFrames, flags, bufferListInOut, numberFramesOut, flagsOut);
}

OSStatus AudioProcessingTapRender::run(bool wait, int64_t numberFrames, AudioProcessingTapFlags flags,
                                       AudioBufferList *bufferListInOut, int64_t *numberFramesOut,
                                       AudioProcessingTapFlags *flagsOut)
{
    // Cleared before any check, so a refused or busy call also reports no frames and no flags.
    if (numberFramesOut)
        *numberFramesOut = 0;
    if (flagsOut)
        *flagsOut = 0;
    if (!validList(numberFrames, bufferListInOut))
        return kAudioProcessingTapError_InvalidArgument;
    std::unique_lock lock(m_tap->m_callbackLock, std::defer_lock);
    if (wait)
        lock.lock();
    else if (!lock.try_lock())
        return kAudioProcessingTapError_Busy;
    processLocked(numberFrames, flags, bufferListInOut, numberFramesOut, flagsOut);
    return kAudioProcessingTapNoErr;
}

void AudioProcessingTapRender::processLocked(int64_t numberFrames, AudioProcessingTapFlags flags,
                                             AudioBufferList *bufferListInOut, int64_t *numberFramesOut,
                                             AudioProcessingTapFlags *flagsOut)
{
    int64_t totalFramesOut = 0;
    AudioProcessingTapFlags combinedFlags = 0;
    int64_t done = 0;
    while (done < numberFrames) {
        // The limit is at least 1, as begin() refuses less, so each pass advances. A slice of 0
        // frames runs no callback.
        const int64_t count = std::min(numberFrames - done, m_maximumFrames);
        AudioBufferList piece = *bufferListInOut;
        for (uint32_t b = 0; b < piece.mNumberBuffers; ++b) {
            AudioBuffer &buffer = piece.mBuffers[b];
            const uint32_t bytesPerFrame = numberFrames > 0 ? uint32_t(buffer.mDataByteSize / uint64_t(numberFrames)) : 0;
            // 1000 frames of 8 bytes with a limit of 512 become 512 frames at byte 0 and 488 at
            // byte 4096.
            buffer.mData = static_cast<char *>(buffer.mData) + size_t(done) * bytesPerFrame;
            buffer.mDataByteSize = uint32_t(count) * bytesPerFrame;
        }
        AudioProcessingTapFlags pieceFlags = flags;
        if (done > 0)
            pieceFlags &= ~kAudioProcessingTapFlag_StartOfStream;
        if (done + count < numberFrames)
            pieceFlags &= ~kAudioProcessingTapFlag_EndOfStream;

        // Callers that pass no outputs still get the callback's answers written somewhere.
        int64_t framesOut = 0;
        AudioProcessingTapFlags pieceFlagsOut = 0;
        // The source is set before the thread id and cleared after it, so a getSourceAudio() call
        // that passes the thread check finds the source in place.
        m_tap->m_currentSource = m_source;
        m_tap->m_processThread.store(std::this_thread::get_id());
        m_tap->m_callbacks.process(m_tap.get(), count, pieceFlags, &piece, &framesOut, &pieceFlagsOut);
        m_tap->m_processThread.store(std::thread::id());
        m_tap->m_currentSource = nullptr;
        // The count comes from client code; clamping keeps the total between 0 and `numberFrames`,
        // so 600 reported for a 512-frame piece adds 512.
        totalFramesOut += std::clamp<int64_t>(framesOut, 0, count);
        combinedFlags |= pieceFlagsOut;
        done += count;
    }
    if (numberFramesOut)
        *numberFramesOut = totalFramesOut;
    if (flagsOut)
        *flagsOut = combinedFlags;
}
