/*
 * Carries blocks of float audio from an input device into files being written. A session opens one
 * stream at the highest rate its outputs ask for, and the stream's own thread passes every block
 * to the outputs' receive(). That turns the block into a two-channel sample buffer and appends it
 * to the current recording's writer, while delegate calls go through the recording's dispatch
 * queue. Inputs and outputs have to be added before startRunning(), which copies the output list
 * into the stream's callback. stopRunning() ends the stream before it finishes the recordings, so
 * its own order lets no block follow the end of a file.
 */
#include "platform/audioout/CaptureSession.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/AssetWriterInput.h"
#include "platform/media/SampleBuffer.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QIODevice>
#include <QMediaDevices>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>

namespace capturesession {

// A static inside the function is built at the first call, so the lock is ready even for callers
// that run during static initialisation.
std::mutex &factoryLock()
{
    static std::mutex lock;
    return lock;
}

// Empty until a factory is installed; read or replace it only with factoryLock() held.
CaptureDevice::Factory &factory()
{
    static CaptureDevice::Factory f;
    return f;
}

// The tone: 10 ms blocks in real time from a thread of its own.
class ToneStream : public CaptureAudioStream
{
public:
    ToneStream(double frequency, double rate) : m_frequency(frequency), m_rate(rate) {}
    ~ToneStream() override { stop(); }
    bool start(const Deliver &deliver, QString *) override
    {
        // Assigning to a std::thread that is still joinable terminates the program, so an earlier
        // run is joined first.
        stop();
        m_stop = false;
        m_thread = std::thread([this, deliver] {
            // A hundredth of a second of frames: 480 at 48000 Hz.
            const auto frames = int64_t(std::lround(m_rate / 100.0));
            std::vector<float> block(size_t(frames) * 2);
            // Deadlines are counted from this start, not from the end of each delivery, so time
            // spent in deliver() does not add up to drift; after a late block the next sleep is
            // shorter or none.
            auto next = std::chrono::steady_clock::now();
            int64_t position = 0;
            while (!m_stop.load()) {
                for (int64_t i = 0; i < frames; ++i) {
                    // The phase runs on from `position` across blocks. At 440 Hz and 48000 Hz a
                    // block holds 4.4 cycles, so starting each block at phase 0 would put a jump
                    // at every boundary.
                    const float v = 0.25f * float(std::sin(2 * std::numbers::pi * m_frequency * double(position + i) / m_rate));
                    block[size_t(2 * i)] = v;
                    block[size_t(2 * i + 1)] = v;
                }
                position += frames;
                deliver(block.data(), frames);
                next += std::chrono::milliseconds(10);
                std::this_thread::sleep_until(next);
            }
        });
        return true;
    }
    void stop() override
    {
        m_stop = true;
        // The join is what guarantees that no block is delivered after stop() returns; it can wait
        // for the current sleep or delivery. It must not be reached from inside deliver(), as a
        // thread cannot join itself.
        if (m_thread.joinable())
            m_thread.join();
    }
    double sampleRate() const override { return m_rate; }
    int channelCount() const override { return 2; }

private:
    double m_frequency, m_rate;
    std::atomic<bool> m_stop{true};
    std::thread m_thread;
};

class ToneDevice : public CaptureDevice
{
public:
    ToneDevice(double frequency, double rate) : m_frequency(frequency), m_rate(rate) {}
    QString localizedName() const override { return QStringLiteral("Test Tone"); }
    // The preferred rate is ignored: the tone runs at the rate the device was made with, and the
    // stream reports that rate.
    std::unique_ptr<CaptureAudioStream> openStream(double) const override
    {
        return std::make_unique<ToneStream>(m_frequency, m_rate);
    }

private:
    double m_frequency, m_rate;
};

// The desktop's microphone: a QAudioSource read every 10 ms on a thread of its own.
class SourceStream : public CaptureAudioStream
{
public:
    SourceStream(const QAudioDevice &device, double preferredRate) : m_device(device)
    {
        m_format = device.preferredFormat();
        // The timer below hands the bytes on as floats, so the sample format has to be Float.
        m_format.setSampleFormat(QAudioFormat::Float);
        // Clamped to one or two channels: 6 becomes 2, and 0 becomes 1, which also keeps the frame
        // count below from dividing by zero.
        m_format.setChannelCount(std::min(2, std::max(1, m_format.channelCount())));
        if (preferredRate > 0) {
            QAudioFormat wanted = m_format;
            wanted.setSampleRate(int(std::lround(preferredRate)));
            // An unsupported rate leaves the device's preferred one in place, so callers must ask
            // sampleRate() and not assume they got what they wanted.
            if (device.isFormatSupported(wanted))
                m_format = wanted;
        }
    }
    ~SourceStream() override { stop(); }
    bool start(const Deliver &deliver, QString *error) override
    {
        stop();
        m_thread = new QThread;
        // The capture's objects live on its own thread; m_worker, made here and moved there
        // before the thread runs anything of it, is the context of the calls that make and
        // end them.
        m_worker = new QObject;
        m_worker->moveToThread(m_thread);
        m_thread->start();
        bool started = false;
        // The call waits until the lambda has run on the capture thread, which is why it may
        // capture `started` and `deliver` by reference. The timer's lambda outlives this call and
        // so copies what it needs.
        QMetaObject::invokeMethod(
            m_worker,
            [&] {
                m_source = new QAudioSource(m_device, m_format);
                QIODevice *io = m_source->start();
                started = io && m_source->error() == QAudio::NoError;
                if (!started)
                    return;
                // Made on the capture thread, so its timeouts, and with them deliver(), run there
                // through the thread's event loop.
                m_timer = new QTimer;
                QObject::connect(m_timer, &QTimer::timeout, [this, io, deliver] {
                    const QByteArray bytes = io->readAll();
                    const int channels = m_format.channelCount();
                    // Bytes over the size of one frame: 3840 bytes of stereo float are 3840 / 8 =
                    // 480 frames. An empty read gives 0 and delivers nothing.
                    const auto frames = int64_t(bytes.size() / qsizetype(sizeof(float) * size_t(channels)));
                    if (frames > 0)
                        deliver(reinterpret_cast<const float *>(bytes.constData()), frames);
                });
                m_timer->start(10);
            },
            Qt::BlockingQueuedConnection);
        if (!started && error)
            *error = QStringLiteral("The audio input could not be started.");
        // A failed start has already made the thread, the worker and the source; stop() takes them
        // down, with m_timer still null.
        if (!started)
            stop();
        return started;
    }
    void stop() override
    {
        // A null thread means nothing is running, so repeated calls and the destructor's call are
        // harmless.
        if (!m_thread)
            return;
        // The timer and the source are deleted on the thread they live on. The timer goes first,
        // because its lambda reads from the device that belongs to the source. Calling this from
        // the capture thread would deadlock, as it waits for that same thread.
        QMetaObject::invokeMethod(
            m_worker,
            [this] {
                delete m_timer;
                m_timer = nullptr;
                if (m_source)
                    m_source->stop();
                delete m_source;
                m_source = nullptr;
            },
            Qt::BlockingQueuedConnection);
        // quit() ends the event loop and wait() returns once the thread has finished; a QThread
        // must not be destroyed while it runs.
        m_thread->quit();
        m_thread->wait();
        // The thread has ended, so nothing of it runs on the worker any more.
        delete m_worker;
        m_worker = nullptr;
        delete m_thread;
        m_thread = nullptr;
    }
    double sampleRate() const override { return m_format.sampleRate(); }
    int channelCount() const override { return m_format.channelCount(); }

private:
    QAudioDevice m_device;
    QAudioFormat m_format;
    QThread *m_thread = nullptr;
    QObject *m_worker = nullptr;
    QAudioSource *m_source = nullptr;
    QTimer *m_timer = nullptr;
};

class MicrophoneDevice : public CaptureDevice
{
public:
    explicit MicrophoneDevice(const QAudioDevice &device) : m_device(device) {}
    QString localizedName() const override { return m_device.description(); }
    std::unique_ptr<CaptureAudioStream> openStream(double preferredRate) const override
    {
        return std::make_unique<SourceStream>(m_device, preferredRate);
    }

private:
    QAudioDevice m_device;
};

} // namespace capturesession

// ---- Devices --------------------------------------------------------------------------------

std::shared_ptr<CaptureDevice> CaptureDevice::defaultDeviceWithMediaType(const MediaType &mediaType)
{
    if (mediaType != MediaTypeAudio)
        return nullptr;
    {
        std::lock_guard lock(capturesession::factoryLock());
        // The factory runs with the lock held, so it must not call back into this function or
        // setDefaultDeviceFactory(). Its answer is final: a null result does not fall back to the
        // microphone.
        if (capturesession::factory())
            return capturesession::factory()();
    }
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    if (device.isNull())
        return nullptr;
    return std::make_shared<capturesession::MicrophoneDevice>(device);
}

void CaptureDevice::setDefaultDeviceFactory(Factory factory)
{
    std::lock_guard lock(capturesession::factoryLock());
    capturesession::factory() = std::move(factory);
}

std::shared_ptr<CaptureDevice> CaptureDevice::toneDevice(double frequency, double sampleRate)
{
    return std::make_shared<capturesession::ToneDevice>(frequency, sampleRate);
}

CaptureAuthorizationStatus authorizationStatusForMediaType(const MediaType &mediaType)
{
    // Looks the device up and drops it again without opening a stream. Media types other than
    // audio have no device and so come out as Denied.
    return CaptureDevice::defaultDeviceWithMediaType(mediaType) ? CaptureAuthorizationStatus::Authorized
                                                                 : CaptureAuthorizationStatus::Denied;
}

std::shared_ptr<CaptureDeviceInput> CaptureDeviceInput::deviceInputWithDevice(const std::shared_ptr<CaptureDevice> &device,
                                                                              QString *error)
{
    if (!device) {
        if (error)
            *error = QStringLiteral("No audio input device.");
        return nullptr;
    }
    auto input = std::make_shared<CaptureDeviceInput>();
    input->m_device = device;
    return input;
}

// ---- The file output ------------------------------------------------------------------------

struct CaptureAudioFileOutput::Recording
{
    QUrl url;
    std::shared_ptr<CaptureFileOutputRecordingDelegate> delegate;
    DispatchQueueRef queue;
    AssetWriterRef writer;
    std::shared_ptr<AssetWriterInput> input;
    // Set by the first block, so the delegate is told of the start once.
    bool started = false;
    bool stopping = false;
    // Frames the writer has accepted, which is also the start time of the next block in units of 1
    // / rate.
    int64_t framesWritten = 0;
};

CaptureAudioFileOutput::~CaptureAudioFileOutput() = default;

bool CaptureAudioFileOutput::isRecording() const
{
    // A recording counts from the moment its writer is ready, before its first block has come.
    std::lock_guard lock(m_lock);
    return m_recording && !m_recording->stopping;
}

void CaptureAudioFileOutput::startRecordingToOutputFileURL(const QUrl &url, const FileType &fileType,
                                                           std::shared_ptr<CaptureFileOutputRecordingDelegate> delegate)
{
    auto recording = std::make_shared<Recording>();
    recording->url = url;
    recording->delegate = std::move(delegate);
    recording->queue = DispatchQueue::create(QStringLiteral("capture queue"));
    QString error;
    recording->writer = AssetWriter::assetWriterWithURL(url, fileType, &error);
    if (recording->writer) {
        recording->input = AssetWriterInput::assetWriterInputWithMediaType(MediaTypeAudio, m_settings);
        if (!recording->input || !recording->writer->canAddInput(recording->input)) {
            error = QStringLiteral("The audio settings cannot be written.");
        } else {
            recording->input->setExpectsMediaDataInRealTime(true);
            recording->writer->addInput(recording->input);
            if (!recording->writer->startWriting())
                error = recording->writer->error();
            else
                recording->writer->startSessionAtSourceTime(MediaTime::zero());
        }
    }
    // A recording that failed to set up is never put in m_recording, so receive() does not see it.
    // The queued lambda keeps it alive until the delegate has been told, with a null output.
    if (!error.isEmpty() || !recording->writer) {
        recording->queue->async([recording, error] {
            if (recording->delegate)
                recording->delegate->captureOutputDidFinishRecording(nullptr, recording->url, error);
        });
        return;
    }
    // Published last, so that receive() on the stream's thread finds the writer and its input
    // already set up.
    std::lock_guard lock(m_lock);
    m_recording = recording;
}

void CaptureAudioFileOutput::receive(const float *interleaved, int64_t frames, int channels, double rate)
{
    std::shared_ptr<Recording> recording;
    {
        // The copied pointer keeps the recording alive if stopRecording() drops m_recording
        // meanwhile, and the lock is not held during the conversion and the append.
        std::lock_guard lock(m_lock);
        recording = m_recording;
    }
    if (!recording || recording->stopping || frames <= 0 || channels <= 0)
        return;
    if (!recording->started) {
        recording->started = true;
        // Held weakly, so a queued call does not prolong the output's life; the delegate gets null
        // if the output has gone. Otherwise the locked pointer keeps it alive until the delegate
        // returns.
        recording->queue->async([self = weak_from_this(), recording] {
            if (recording->delegate)
                recording->delegate->captureOutputDidStartRecording(self.lock().get(), recording->url);
        });
    }
    // Two channels, a mono input on both.
    std::vector<std::vector<float>> planes(2, std::vector<float>(size_t(frames)));
    for (int64_t i = 0; i < frames; ++i) {
        planes[0][size_t(i)] = interleaved[i * channels];
        // With two channels, frame 3 is read from samples 6 and 7. With more than two, only the
        // first two are kept.
        planes[1][size_t(i)] = interleaved[i * channels + (channels > 1 ? 1 : 0)];
    }
    const SampleBufferRef buffer =
        SampleBuffer::createForAudio(std::move(planes), rate, MediaTime::make(recording->framesWritten, int32_t(rate)));
    // The count moves only for an accepted block. After 480 frames at 48000 Hz the next block
    // starts at 0.01 s; if that one is refused, the block after it takes the same start time.
    if (buffer && recording->input->appendSampleBuffer(buffer))
        recording->framesWritten += frames;
}

void CaptureAudioFileOutput::stopRecording()
{
    std::shared_ptr<Recording> recording;
    {
        std::lock_guard lock(m_lock);
        recording = m_recording;
        // Taken out under the lock, so of two callers only one gets the recording and finishes it.
        m_recording.reset();
        if (!recording || recording->stopping)
            return;
        recording->stopping = true;
    }
    finish(recording);
}

void CaptureAudioFileOutput::finish(const std::shared_ptr<Recording> &recording)
{
    recording->input->markAsFinished();
    const std::weak_ptr<CaptureAudioFileOutput> self = weak_from_this();
    recording->writer->finishWritingWithCompletionHandler([self, recording] {
        // An empty error means success to the delegate, so a failure for which the writer has no
        // text gets a general one.
        const QString error = recording->writer->status() == AssetWriter::Status::Completed
                                  ? QString()
                                  : (recording->writer->error().isEmpty() ? QStringLiteral("The file was not completed.")
                                                                          : recording->writer->error());
        recording->queue->async([self, recording, error] {
            if (recording->delegate)
                recording->delegate->captureOutputDidFinishRecording(self.lock().get(), recording->url, error);
        });
    });
}

// ---- The session ----------------------------------------------------------------------------

CaptureSession::CaptureSession() = default;

CaptureSession::~CaptureSession()
{
    stopRunning();
}

bool CaptureSession::canAddInput(const std::shared_ptr<CaptureDeviceInput> &input) const
{
    // One input per session: a second is refused, not swapped in.
    return input && input->device() && !m_input;
}

void CaptureSession::addInput(const std::shared_ptr<CaptureDeviceInput> &input)
{
    if (canAddInput(input))
        m_input = input;
}

bool CaptureSession::canAddOutput(const std::shared_ptr<CaptureAudioFileOutput> &output) const
{
    // An output added twice would be handed each block twice.
    return output && std::find(m_outputs.begin(), m_outputs.end(), output) == m_outputs.end();
}

void CaptureSession::addOutput(const std::shared_ptr<CaptureAudioFileOutput> &output)
{
    if (canAddOutput(output))
        m_outputs.push_back(output);
}

void CaptureSession::startRunning()
{
    {
        // Held through the whole start, so a concurrent start or stop waits and then sees the
        // final state.
        std::lock_guard lock(m_runLock);
        if (m_running.load())
            return;
        double rate = 0;
        // Outputs at 44100 and 48000 give 48000. A missing rate counts as 0, and with no rate at
        // all the microphone stays at its preferred one.
        for (const auto &output : m_outputs)
            rate = std::max(rate, output->audioSettings().value(SampleRateKey).toDouble());
        m_stream = m_input ? m_input->device()->openStream(rate) : nullptr;
        QString error;
        const auto outputs = m_outputs;
        // The callback uses the raw pointer, which stays valid because stopRunning() stops the
        // stream before destroying it.
        CaptureAudioStream *stream = m_stream.get();
        const bool started =
            stream && stream->start(
                          [outputs, stream](const float *data, int64_t frames) {
                              for (const auto &output : outputs)
                                  output->receive(data, frames, stream->channelCount(), stream->sampleRate());
                          },
                          &error);
        // Covers a missing input and a stream that could not be opened as well as one that refused
        // to start.
        if (!started) {
            m_stream.reset();
            NotificationCenter::defaultCenter().postNotificationName(CaptureSessionRuntimeErrorNotification, this);
            return;
        }
        m_running = true;
    }
    // Posted after the lock is released, so an observer can call stopRunning() from here.
    NotificationCenter::defaultCenter().postNotificationName(CaptureSessionDidStartRunningNotification, this);
}

void CaptureSession::stopRunning()
{
    std::lock_guard lock(m_runLock);
    // The exchange lets one call through per successful start; a session that is not running
    // leaves its outputs' recordings alone.
    if (!m_running.exchange(false))
        return;
    if (m_stream)
        m_stream->stop();
    m_stream.reset();
    for (const auto &output : m_outputs) {
        if (output->isRecording())
            output->stopRecording();
    }
}
