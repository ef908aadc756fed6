#pragma once

#include "platform/media/AudioOutput.h"

#include <QAudioDevice>
#include <QAudioFormat>

#include <atomic>
#include <memory>
#include <vector>

class QObject;
class QThread;
class QAudioSink;
class QIODevice;
class QTimer;

// The player's sound on the default output device: 32-bit float stereo at the device's
// preferred rate, through a QAudioSink that lives on a thread of its own. Every few
// milliseconds that thread pulls from the ring (pull()) as much as the device has room for
// and hands it over. Where the render thread has not written yet the device plays silence
// and the clock goes on. The clock is what the device has taken minus what it still holds,
// read on the sink's thread at each feed and carried forward at the sample rate in
// between, so it moves smoothly and never backwards.
//
// A device that stops with an error, or stops pulling, marks the output failed; the player
// then moves to a wall-clock output.
class QAudioSinkOutput : public AudioOutput
{
public:
    // The default output device, or null when there is none.
    static std::unique_ptr<QAudioSinkOutput> createForDefaultDevice();

    explicit QAudioSinkOutput(const QAudioDevice &device);
    ~QAudioSinkOutput() override;

    bool start(QString *error = nullptr) override;
    void stop() override;
    double sampleRate() const override { return m_sampleRate; }
    int64_t playedFrames() const override;
    bool failed() const override { return m_failed.load(); }

    // The device's pull: fills `data` with whole frames from the ring (silence where nothing
    // was written) and returns the bytes filled. Runs on the sink's thread; it takes no
    // lock and allocates nothing.
    qint64 pull(char *data, qint64 maxBytes);

    QAudioDevice device() const { return m_device; }

private:
    bool openOnSinkThread(QString *error);
    void closeOnSinkThread();
    void feed();

    QAudioDevice m_device;
    QAudioFormat m_format;
    double m_sampleRate = 48000.0;

    QThread *m_thread = nullptr;
    QObject *m_context = nullptr;
    // Owned by the sink's thread between start() and stop().
    QAudioSink *m_sink = nullptr;
    QIODevice *m_deviceIO = nullptr; // the sink's, valid while it runs
    QTimer *m_feedTimer = nullptr;
    std::vector<float> m_feed; // one device buffer of frames
    // Pull scratch for a device buffer that is not float-aligned, made with the output.
    std::vector<float> m_scratch;

    // The last clock reading: played frames at a host time (ns), and the frames taken then.
    std::atomic<int64_t> m_sampledPlayed{0};
    std::atomic<int64_t> m_sampledAtNs{0};
    mutable std::atomic<int64_t> m_lastReported{0};
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_failed{false};
    AudioOutputStallWatch m_stallWatch; // the sink's thread
};

// Makes the device output the one AudioOutput::create() gives (falling back, as that does,
// to the wall clock without a device or with OMBREL_AUDIO_OUTPUT=none). Called once at
// start-up.
void installAudioOutput();
