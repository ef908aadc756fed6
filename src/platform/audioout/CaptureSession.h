#pragma once

#include "platform/media/AssetWriter.h"
#include "platform/media/MediaFormat.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class AssetWriterInput;
class CaptureAudioFileOutput;

// Audio capture: a session joins a device's input to an output that writes an audio file.
// The microphone is the desktop's default audio input (Qt Multimedia); a test installs a
// tone in its place (CaptureDevice::setDefaultDeviceFactory), so that CI records without a
// device. Without a device the session has no input and recording is not authorised.

inline const QString CaptureSessionDidStartRunningNotification =
    QStringLiteral("CaptureSessionDidStartRunningNotification");
inline const QString CaptureSessionRuntimeErrorNotification = QStringLiteral("CaptureSessionRuntimeErrorNotification");

// Blocks of interleaved float frames from an input, delivered on a thread of the stream's.
class CaptureAudioStream
{
public:
    using Deliver = std::function<void(const float *interleaved, int64_t frames)>;
    virtual ~CaptureAudioStream() = default;
    // Starts delivering; false (with `error`) when the input cannot start.
    virtual bool start(const Deliver &deliver, QString *error) = 0;
    // Stops; no block is delivered after it returns.
    virtual void stop() = 0;
    virtual double sampleRate() const = 0;
    virtual int channelCount() const = 0;
};

class CaptureDevice
{
public:
    using Factory = std::function<std::shared_ptr<CaptureDevice>()>;
    virtual ~CaptureDevice() = default;

    // The default device of the kind (audio only); null when there is none.
    static std::shared_ptr<CaptureDevice> defaultDeviceWithMediaType(const MediaType &mediaType);
    // Replaces the desktop's default input (null: the desktop's again).
    static void setDefaultDeviceFactory(Factory factory);
    // A device that hands on a sine tone in real time, at `sampleRate`, two channels.
    static std::shared_ptr<CaptureDevice> toneDevice(double frequency = 440.0, double sampleRate = 48000.0);

    virtual QString localizedName() const = 0;
    // A stream of the device's sound at about `preferredRate`; null when it cannot be opened.
    virtual std::unique_ptr<CaptureAudioStream> openStream(double preferredRate) const = 0;
};

// Authorised (3) exactly when a default audio input exists: the desktop asks nobody.
enum class CaptureAuthorizationStatus { NotDetermined = 0, Restricted = 1, Denied = 2, Authorized = 3 };
CaptureAuthorizationStatus authorizationStatusForMediaType(const MediaType &mediaType);

class CaptureDeviceInput
{
public:
    // Null (with `error`) without a device.
    static std::shared_ptr<CaptureDeviceInput> deviceInputWithDevice(const std::shared_ptr<CaptureDevice> &device,
                                                                     QString *error = nullptr);
    std::shared_ptr<CaptureDevice> device() const { return m_device; }

private:
    std::shared_ptr<CaptureDevice> m_device;
};

// What a file output tells, on its capture queue.
class CaptureFileOutputRecordingDelegate
{
public:
    virtual ~CaptureFileOutputRecordingDelegate() = default;
    virtual void captureOutputDidStartRecording(CaptureAudioFileOutput *output, const QUrl &url) = 0;
    // `error` empty when the file was written completely.
    virtual void captureOutputDidFinishRecording(CaptureAudioFileOutput *output, const QUrl &url,
                                                 const QString &error) = 0;
};

// Writes what the session hands on into an audio file (AAC in Apple M4A), through the
// media engine's writer, with the settings given (format, channels, rate, layout, bit rate).
class CaptureAudioFileOutput : public std::enable_shared_from_this<CaptureAudioFileOutput>
{
public:
    static std::shared_ptr<CaptureAudioFileOutput> audioFileOutput() { return std::make_shared<CaptureAudioFileOutput>(); }
    ~CaptureAudioFileOutput();

    void setAudioSettings(const QVariantMap &settings) { m_settings = settings; }
    QVariantMap audioSettings() const { return m_settings; }
    // Starts writing at the next block the session hands on; the delegate hears the start
    // then, and the end (or the failure to start) later, on the capture queue. The output
    // keeps the delegate until it has told it the end.
    void startRecordingToOutputFileURL(const QUrl &url, const FileType &fileType,
                                       std::shared_ptr<CaptureFileOutputRecordingDelegate> delegate);
    // Finishes the file; the delegate hears of it once it is written.
    void stopRecording();
    bool isRecording() const;

    // The session's hand-over of one block (any thread, one at a time).
    void receive(const float *interleaved, int64_t frames, int channels, double rate);

private:
    struct Recording;
    void finish(const std::shared_ptr<Recording> &recording);

    QVariantMap m_settings;
    mutable std::mutex m_lock;
    std::shared_ptr<Recording> m_recording;
};

class CaptureSession : public QObject
{
    Q_OBJECT

public:
    CaptureSession();
    ~CaptureSession() override;

    bool canAddInput(const std::shared_ptr<CaptureDeviceInput> &input) const;
    void addInput(const std::shared_ptr<CaptureDeviceInput> &input);
    bool canAddOutput(const std::shared_ptr<CaptureAudioFileOutput> &output) const;
    void addOutput(const std::shared_ptr<CaptureAudioFileOutput> &output);
    std::vector<std::shared_ptr<CaptureAudioFileOutput>> outputs() const { return m_outputs; }

    // Blocking. Starts the input and posts CaptureSessionDidStartRunningNotification (object:
    // the session) on the calling thread; an input that cannot start posts
    // CaptureSessionRuntimeErrorNotification instead.
    void startRunning();
    // Blocking. Stops the input; a recording in progress is finished.
    void stopRunning();
    bool isRunning() const { return m_running.load(); }

private:
    std::shared_ptr<CaptureDeviceInput> m_input;
    std::vector<std::shared_ptr<CaptureAudioFileOutput>> m_outputs;
    std::unique_ptr<CaptureAudioStream> m_stream;
    std::atomic<bool> m_running{false};
    std::mutex m_runLock;
};
