#include "platform/audioout/QAudioSinkOutput.h"

#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace {

constexpr qint64 kBytesPerFrame = qint64(sizeof(float)) * AudioOutput::kChannels;
// How often the sink's thread feeds the device and reads the clock.
constexpr int kFeedIntervalMs = 5;

int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

std::unique_ptr<QAudioSinkOutput> QAudioSinkOutput::createForDefaultDevice()
{
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull())
        return nullptr;
    return std::make_unique<QAudioSinkOutput>(device);
}

QAudioSinkOutput::QAudioSinkOutput(const QAudioDevice &device)
    : m_device(device), m_scratch(size_t(AudioRingBuffer::kMaxReadFrames * kChannels), 0.0f)
{
}

QAudioSinkOutput::~QAudioSinkOutput()
{
    stop();
}

bool QAudioSinkOutput::start(QString *error)
{
    stop();
    auto fail = [error](const QString &message) {
        if (error)
            *error = message;
        return false;
    };
    if (m_device.isNull())
        return fail(QStringLiteral("No audio output device."));

    const int preferredRate = m_device.preferredFormat().sampleRate();
    QAudioFormat format;
    format.setSampleRate(preferredRate > 0 ? preferredRate : 48000);
    format.setChannelCount(kChannels);
    format.setSampleFormat(QAudioFormat::Float);
    if (!m_device.isFormatSupported(format))
        return fail(QStringLiteral("The audio device \"%1\" does not play 32-bit float stereo.")
                        .arg(m_device.description()));
    m_format = format;
    m_sampleRate = format.sampleRate();

    ring().reset(0);
    m_failed.store(false);
    m_lastReported.store(0);
    m_sampledPlayed.store(0);
    m_sampledAtNs.store(nowNs());
    m_stallWatch.reset(0, nowNs());

    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("audio output"));
    m_thread->start(QThread::TimeCriticalPriority);
    // Everything of the sink is made, used and destroyed on its thread, through this.
    m_context = new QObject;
    m_context->moveToThread(m_thread);
    bool opened = false;
    QString message;
    QMetaObject::invokeMethod(
        m_context, [&] { opened = openOnSinkThread(&message); }, Qt::BlockingQueuedConnection);
    if (!opened) {
        stop();
        return fail(message);
    }
    m_running.store(true);
    return true;
}

bool QAudioSinkOutput::openOnSinkThread(QString *error)
{
    m_sink = new QAudioSink(m_device, m_format);
    QObject::connect(m_sink, &QAudioSink::stateChanged, m_sink, [this](QAudio::State state) {
        if (state == QAudio::StoppedState && m_sink->error() != QAudio::NoError && m_running.load())
            m_failed.store(true);
    });
    // Fed from here rather than read by the sink: the sink's own reads come one period at a
    // time and stop short of a buffer that is not a whole number of periods, so a sound
    // server waiting for its buffer to fill before it starts would never start.
    m_deviceIO = m_sink->start();
    if (!m_deviceIO || m_sink->error() != QAudio::NoError || m_sink->state() == QAudio::StoppedState) {
        if (error)
            *error = QStringLiteral("The audio device \"%1\" could not be opened.").arg(m_device.description());
        closeOnSinkThread();
        return false;
    }
    // Room for a whole device buffer, made before the first feed so that feeding allocates
    // nothing.
    const int64_t bufferFrames = std::max<int64_t>(m_sink->bufferSize() / kBytesPerFrame, AudioRingBuffer::kMaxReadFrames);
    m_feed.assign(size_t(bufferFrames * kChannels), 0.0f);
    feed();
    m_feedTimer = new QTimer;
    m_feedTimer->setTimerType(Qt::PreciseTimer);
    m_feedTimer->setInterval(kFeedIntervalMs);
    QObject::connect(m_feedTimer, &QTimer::timeout, m_feedTimer, [this] { feed(); });
    m_feedTimer->start();
    return true;
}

void QAudioSinkOutput::closeOnSinkThread()
{
    delete m_feedTimer;
    m_feedTimer = nullptr;
    if (m_sink) {
        m_sink->stop();
        delete m_sink;
        m_sink = nullptr;
    }
    m_deviceIO = nullptr;
}

void QAudioSinkOutput::stop()
{
    if (!m_thread)
        return;
    m_lastReported.store(playedFrames());
    m_running.store(false);
    QMetaObject::invokeMethod(
        m_context, [this] { closeOnSinkThread(); }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    // The thread has finished, so its objects may go from here.
    delete m_context;
    m_context = nullptr;
    delete m_thread;
    m_thread = nullptr;
}

// The sink's thread: hands the device as much as it has room for, then reads the clock:
// what the device has taken minus what it still holds has been heard.
void QAudioSinkOutput::feed()
{
    if (!m_sink || !m_deviceIO)
        return;
    const int64_t feedFrames = int64_t(m_feed.size()) / kChannels;
    int64_t room = m_sink->bytesFree() / kBytesPerFrame;
    while (room > 0 && feedFrames > 0) {
        const int64_t n = std::min(room, feedFrames);
        const qint64 bytes = pull(reinterpret_cast<char *>(m_feed.data()), n * kBytesPerFrame);
        const qint64 written = m_deviceIO->write(reinterpret_cast<const char *>(m_feed.data()), bytes);
        if (written < bytes)
            break; // taken from the ring and not played: heard as a short gap, the clock goes on
        room -= n;
    }

    const int64_t now = nowNs();
    const int64_t taken = ring().readPosition();
    const int64_t held = std::max<int64_t>(0, (m_sink->bufferSize() - m_sink->bytesFree()) / kBytesPerFrame);
    m_sampledPlayed.store(std::max<int64_t>(0, taken - held), std::memory_order_relaxed);
    m_sampledAtNs.store(now, std::memory_order_release);

    // A device that has taken nothing for a while has gone away without saying so.
    if (m_stallWatch.stalled(taken, now) && m_running.load())
        m_failed.store(true);
}

int64_t QAudioSinkOutput::playedFrames() const
{
    if (!m_running.load())
        return m_lastReported.load();
    // Carried forward from the last reading, never past what the device has taken, never
    // back: a reading that comes in a little low does not make the clock stutter.
    const int64_t at = m_sampledAtNs.load(std::memory_order_acquire);
    const int64_t played = m_sampledPlayed.load(std::memory_order_relaxed);
    const double elapsed = double(std::max<int64_t>(0, nowNs() - at)) * 1e-9;
    int64_t estimate = played + int64_t(elapsed * m_sampleRate);
    estimate = std::min(estimate, ring().readPosition());
    int64_t last = m_lastReported.load();
    while (estimate > last && !m_lastReported.compare_exchange_weak(last, estimate)) {
    }
    return std::max(estimate, last);
}

qint64 QAudioSinkOutput::pull(char *data, qint64 maxBytes)
{
    const int64_t frames = data ? maxBytes / kBytesPerFrame : 0;
    if (frames <= 0)
        return 0;
    if (reinterpret_cast<uintptr_t>(data) % alignof(float) == 0) {
        ring().read(reinterpret_cast<float *>(data), frames);
    } else {
        const int64_t chunk = int64_t(m_scratch.size()) / kChannels;
        for (int64_t done = 0; done < frames;) {
            const int64_t n = std::min(chunk, frames - done);
            ring().read(m_scratch.data(), n);
            std::memcpy(data + done * kBytesPerFrame, m_scratch.data(), size_t(n * kBytesPerFrame));
            done += n;
        }
    }
    return frames * kBytesPerFrame;
}

void installAudioOutput()
{
    AudioOutput::setFactory([]() -> std::unique_ptr<AudioOutput> { return QAudioSinkOutput::createForDefaultDevice(); });
}
