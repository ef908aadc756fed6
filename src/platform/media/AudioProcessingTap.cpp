#include "platform/media/AudioProcessingTap.h"

#include "platform/foundation/Dispatch.h"
#include "platform/media/AudioProcessingTapSource.h"

#include <QCoreApplication>
#include <QThread>

#include <cstring>

// Deletes a tap where its `finalize` may run: at once on the main thread (or when there is
// no application), else on a queue of its own. The last reference to a tap is often dropped
// by a render ending on its render thread, where client code must not run.
struct AudioProcessingTapDeleter
{
    void operator()(AudioProcessingTap *tap) const
    {
        QCoreApplication *app = QCoreApplication::instance();
        if (!app || QThread::currentThread() == app->thread()) {
            delete tap;
            return;
        }
        static const DispatchQueueRef releaseQueue = DispatchQueue::create(QStringLiteral("audio tap release queue"));
        releaseQueue->async([tap] { delete tap; });
    }
};

OSStatus AudioProcessingTap::create(const AudioProcessingTapCallbacks &callbacks,
                                    AudioProcessingTapCreationFlags flags, AudioProcessingTapRef *tapOut)
{
    if (tapOut)
        tapOut->reset();
    const AudioProcessingTapCreationFlags placement =
        flags & (kAudioProcessingTapCreationFlag_PreEffects | kAudioProcessingTapCreationFlag_PostEffects);
    if (!tapOut || callbacks.version != kAudioProcessingTapCallbacksVersion_0 || !callbacks.process
        || (placement != kAudioProcessingTapCreationFlag_PreEffects
            && placement != kAudioProcessingTapCreationFlag_PostEffects)
        || (flags & ~placement) != 0)
        return kAudioProcessingTapError_InvalidArgument;

    AudioProcessingTapRef tap(new AudioProcessingTap(), AudioProcessingTapDeleter());
    tap->m_callbacks = callbacks;
    tap->m_creationFlags = flags;
    if (callbacks.init)
        callbacks.init(tap.get(), callbacks.clientInfo, &tap->m_storage);
    *tapOut = std::move(tap);
    return kAudioProcessingTapNoErr;
}

AudioProcessingTap::~AudioProcessingTap()
{
    // Every render holds the tap, so none is open here and nothing runs concurrently.
    if (m_callbacks.finalize)
        m_callbacks.finalize(this);
}

void *AudioProcessingTap::getStorage(const AudioProcessingTap *tap)
{
    return tap ? tap->m_storage : nullptr;
}

void AudioProcessingTap::silence(AudioBufferList *bufferList)
{
    if (!bufferList)
        return;
    const uint32_t count = std::min(bufferList->mNumberBuffers, AudioBufferList::kMaximumBuffers);
    for (uint32_t i = 0; i < count; ++i) {
        AudioBuffer &buffer = bufferList->mBuffers[i];
        if (buffer.mData && buffer.mDataByteSize)
            std::memset(buffer.mData, 0, buffer.mDataByteSize);
    }
}

OSStatus AudioProcessingTap::getSourceAudio(AudioProcessingTap *tap, int64_t numberFrames,
                                            AudioBufferList *bufferListInOut, AudioProcessingTapFlags *flagsOut,
                                            TimeRange *timeRangeOut, int64_t *numberFramesOut)
{
    if (flagsOut)
        *flagsOut = 0;
    if (timeRangeOut)
        *timeRangeOut = TimeRange::invalid();
    if (numberFramesOut)
        *numberFramesOut = 0;
    if (!tap || !bufferListInOut || numberFrames < 0 || bufferListInOut->mNumberBuffers > AudioBufferList::kMaximumBuffers) {
        if (bufferListInOut && bufferListInOut->mNumberBuffers <= AudioBufferList::kMaximumBuffers)
            silence(bufferListInOut);
        return kAudioProcessingTapError_InvalidArgument;
    }
    // Only the thread running this tap's process callback may pull its source; any other
    // caller would race the render that owns the source.
    if (tap->m_processThread.load() != std::this_thread::get_id()) {
        silence(bufferListInOut);
        return kAudioProcessingTapError_NotProcessing;
    }
    AudioProcessingTapSource *source = tap->m_currentSource;
    if (!source) {
        silence(bufferListInOut);
        return kAudioProcessingTapError_NoSource;
    }
    const OSStatus status = source->sourceAudio(numberFrames, bufferListInOut, flagsOut, timeRangeOut, numberFramesOut);
    if (status != kAudioProcessingTapNoErr)
        silence(bufferListInOut);
    return status;
}
