#include "platform/media/AudioProcessingTapRender.h"

#include "platform/media/AudioProcessingTapSource.h"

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
    if (!bufferListInOut || bufferListInOut->mNumberBuffers > AudioBufferList::kMaximumBuffers)
        return kAudioProcessingTapError_InvalidArgument;
    if (numberFrames < 0 || numberFrames > m_maximumFrames) {
        AudioProcessingTap::silence(bufferListInOut);
        return kAudioProcessingTapError_InvalidArgument;
    }
    // Callers that pass no outputs still get the callback's answers written somewhere.
    int64_t framesOut = 0;
    AudioProcessingTapFlags localFlagsOut = 0;

    std::lock_guard lock(m_tap->m_callbackLock);
    m_tap->m_currentSource = m_source;
    m_tap->m_processThread.store(std::this_thread::get_id());
    m_tap->m_callbacks.process(m_tap.get(), numberFrames, flags, bufferListInOut, &framesOut, &localFlagsOut);
    m_tap->m_processThread.store(std::thread::id());
    m_tap->m_currentSource = nullptr;

    if (numberFramesOut)
        *numberFramesOut = framesOut;
    if (flagsOut)
        *flagsOut = localFlagsOut;
    return kAudioProcessingTapNoErr;
}
