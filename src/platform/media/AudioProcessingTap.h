#pragma once

#include "platform/media/AudioBufferList.h"
#include "platform/media/AudioStreamBasicDescription.h"
#include "platform/media/TimeRange.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

class AudioProcessingTap;
class AudioProcessingTapSource;
using AudioProcessingTapRef = std::shared_ptr<AudioProcessingTap>;

using OSStatus = int32_t;

constexpr OSStatus kAudioProcessingTapNoErr = 0;
constexpr OSStatus kAudioProcessingTapError_InvalidArgument = -12780;
// getSourceAudio() outside the tap's process callback, or on another thread than it.
constexpr OSStatus kAudioProcessingTapError_NotProcessing = -12781;
// The render has no source to pull from.
constexpr OSStatus kAudioProcessingTapError_NoSource = -12782;
// AudioProcessingTapRender::tryProcess(): another callback of the tap is running.
constexpr OSStatus kAudioProcessingTapError_Busy = -12783;

using AudioProcessingTapCreationFlags = uint32_t;
constexpr AudioProcessingTapCreationFlags kAudioProcessingTapCreationFlag_PreEffects = 1u << 0;
constexpr AudioProcessingTapCreationFlags kAudioProcessingTapCreationFlag_PostEffects = 1u << 1;

using AudioProcessingTapFlags = uint32_t;
constexpr AudioProcessingTapFlags kAudioProcessingTapFlag_StartOfStream = 1u << 8;
constexpr AudioProcessingTapFlags kAudioProcessingTapFlag_EndOfStream = 1u << 9;

constexpr int kAudioProcessingTapCallbacksVersion_0 = 0;

using AudioProcessingTapInitCallback = void (*)(AudioProcessingTap *tap, void *clientInfo, void **tapStorageOut);
using AudioProcessingTapFinalizeCallback = void (*)(AudioProcessingTap *tap);
using AudioProcessingTapPrepareCallback = void (*)(AudioProcessingTap *tap, int64_t maxFrames,
                                                   const AudioStreamBasicDescription *processingFormat);
using AudioProcessingTapUnprepareCallback = void (*)(AudioProcessingTap *tap);
using AudioProcessingTapProcessCallback = void (*)(AudioProcessingTap *tap, int64_t numberFrames,
                                                   AudioProcessingTapFlags flags,
                                                   AudioBufferList *bufferListInOut, int64_t *numberFramesOut,
                                                   AudioProcessingTapFlags *flagsOut);

// Only `process` is required.
struct AudioProcessingTapCallbacks
{
    int version = kAudioProcessingTapCallbacksVersion_0;
    void *clientInfo = nullptr;
    AudioProcessingTapInitCallback init = nullptr;
    AudioProcessingTapFinalizeCallback finalize = nullptr;
    AudioProcessingTapPrepareCallback prepare = nullptr;
    AudioProcessingTapUnprepareCallback unprepare = nullptr;
    AudioProcessingTapProcessCallback process = nullptr;
};

// An audio processing tap: client callbacks that see, and may change, one track's audio
// before the mix volume is applied, in every render of a mix that carries it.
//
// Contract with the client:
// - `init` runs inside create(); `finalize` runs once, when the last holder of the tap lets
//   go — on the main thread when that is where it happens, otherwise on the tap release
//   queue, so never on a render thread.
// - Renders reach the tap through AudioProcessingTapRender. Prepare and unprepare are
//   counted across renders: `prepare` runs when the first render opens, `unprepare` when
//   the last one closes, so one render ending never disposes of what another still uses.
//   After an unprepare a later render prepares the tap again.
// - `process` runs once per slice on the render's thread; getSourceAudio() inside it pulls
//   the track's audio. No two callbacks of one tap ever run at the same time, whichever
//   renders call them.
class AudioProcessingTap
{
public:
    // Creates a tap and runs `init`. Exactly one of PreEffects and PostEffects must be
    // given, the version must be 0 and `process` must be set; otherwise an error and no tap.
    static OSStatus create(const AudioProcessingTapCallbacks &callbacks, AudioProcessingTapCreationFlags flags,
                           AudioProcessingTapRef *tapOut);

    // The storage `init` handed out; null for a null tap.
    static void *getStorage(const AudioProcessingTap *tap);

    // From the process callback (or an audio unit's input callback running inside it):
    // the next `numberFrames` of the track's audio into `bufferListInOut`, the stream flags,
    // the composition time range they play at (invalid start where none applies) and the
    // frames delivered. Each call continues the last. Outside process, on another thread
    // or without a source, the buffers are silenced and an error is returned.
    static OSStatus getSourceAudio(AudioProcessingTap *tap, int64_t numberFrames,
                                   AudioBufferList *bufferListInOut, AudioProcessingTapFlags *flagsOut,
                                   TimeRange *timeRangeOut, int64_t *numberFramesOut);

    AudioProcessingTapCreationFlags creationFlags() const { return m_creationFlags; }

    AudioProcessingTap(const AudioProcessingTap &) = delete;
    AudioProcessingTap &operator=(const AudioProcessingTap &) = delete;

private:
    friend class AudioProcessingTapRender;
    friend struct AudioProcessingTapDeleter;

    AudioProcessingTap() = default;
    ~AudioProcessingTap(); // runs `finalize`

    static void silence(AudioBufferList *bufferList);

    AudioProcessingTapCallbacks m_callbacks;
    AudioProcessingTapCreationFlags m_creationFlags = 0;
    void *m_storage = nullptr;

    // Serialises every callback of the tap across renders.
    std::mutex m_callbackLock;
    // Renders that have the tap open. It goes from 0 to 1 (prepare) and from 1 to 0
    // (unprepare) only under m_callbackLock; a render joining or leaving a tap that others
    // keep open only counts, so it never waits for a callback in progress and never makes a
    // real-time render wait for it.
    std::atomic<int> m_openRenders{0};
    // Written under m_callbackLock while m_openRenders is 0 (before prepare); fixed while
    // any render has the tap open.
    AudioStreamBasicDescription m_processingFormat;
    int64_t m_maximumFrames = 0;
    // Set only while `process` runs (under m_callbackLock), read by getSourceAudio() on the
    // same thread.
    AudioProcessingTapSource *m_currentSource = nullptr;
    std::atomic<std::thread::id> m_processThread{};
};
