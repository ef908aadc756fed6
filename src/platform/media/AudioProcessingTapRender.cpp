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
    {
        std::lock_guard lock(tap->m_callbackLock);
        if (tap->m_openRenders == 0) {
            tap->m_processingFormat = format;
            tap->m_maximumFrames = maxFrames;
            if (tap->m_callbacks.prepare)
                tap->m_callbacks.prepare(tap.get(), maxFrames, &tap->m_processingFormat);
        }
        ++tap->m_openRenders;
        render->m_processingFormat = tap->m_processingFormat;
        render->m_maximumFrames = tap->m_maximumFrames;
    }
    render->m_tap = std::move(tap);
    render->m_source = source;
    return render;
}

AudioProcessingTapRender::~AudioProcessingTapRender()
{
    {
        std::lock_guard lock(m_tap->m_callbackLock);
        if (--m_tap->m_openRenders == 0 && m_tap->m_callbacks.unprepare)
            m_tap->m_callbacks.unprepare(m_tap.get());
    }
    // Dropping the reference may finalize the tap; its deleter keeps that off this thread
    // unless it is the main thread.
    m_tap.reset();
}

OSStatus AudioProcessingTapRender::process(int64_t numberFrames, AudioProcessingTapFlags flags,
                                           AudioBufferList *bufferListInOut, int64_t *numberFramesOut,
                                           AudioProcessingTapFlags *flagsOut)
{
    if (numberFramesOut)
        *numberFramesOut = 0;
    if (flagsOut)
        *flagsOut = 0;
    if (!bufferListInOut || bufferListInOut->mNumberBuffers > AudioBufferList::kMaximumBuffers || numberFrames < 0)
        return kAudioProcessingTapError_InvalidArgument;
    // Every buffer must hold whole frames, or the pieces below would not line up.
    for (uint32_t b = 0; b < bufferListInOut->mNumberBuffers; ++b) {
        const AudioBuffer &buffer = bufferListInOut->mBuffers[b];
        if (numberFrames > 0 && (!buffer.mData || buffer.mDataByteSize % uint64_t(numberFrames) != 0))
            return kAudioProcessingTapError_InvalidArgument;
    }

    int64_t totalFramesOut = 0;
    AudioProcessingTapFlags combinedFlags = 0;
    int64_t done = 0;
    while (done < numberFrames) {
        const int64_t count = std::min(numberFrames - done, m_maximumFrames);
        AudioBufferList piece = *bufferListInOut;
        for (uint32_t b = 0; b < piece.mNumberBuffers; ++b) {
            AudioBuffer &buffer = piece.mBuffers[b];
            const uint32_t bytesPerFrame = numberFrames > 0 ? uint32_t(buffer.mDataByteSize / uint64_t(numberFrames)) : 0;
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
        {
            std::lock_guard lock(m_tap->m_callbackLock);
            m_tap->m_currentSource = m_source;
            m_tap->m_processThread.store(std::this_thread::get_id());
            m_tap->m_callbacks.process(m_tap.get(), count, pieceFlags, &piece, &framesOut, &pieceFlagsOut);
            m_tap->m_processThread.store(std::thread::id());
            m_tap->m_currentSource = nullptr;
        }
        totalFramesOut += std::clamp<int64_t>(framesOut, 0, count);
        combinedFlags |= pieceFlagsOut;
        done += count;
    }

    if (numberFramesOut)
        *numberFramesOut = totalFramesOut;
    if (flagsOut)
        *flagsOut = combinedFlags;
    return kAudioProcessingTapNoErr;
}
