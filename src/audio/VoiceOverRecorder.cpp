/*
 * Records a voice-over from the microphone into an audio file while the player runs. The road goes
 * from the name prompt to a capture session started on a worker, then a three-second count-down,
 * then the file output, whose delegate reports start and finish. News from other threads is
 * brought to the main thread before it touches the recorder. A set m_captureSession marks the
 * recorder as busy, and errors and finished recordings alike end in finishRecordAndClear, which
 * stops the session before the state is reset.
 */
#include "audio/VoiceOverRecorder.h"

#include "controls/Alert.h"
#include "model/PlaybackClock.h"
#include "platform/foundation/AppFolders.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/AVSettings.h"

#include <QDebug>
#include <QLabel>
#include <QWidget>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <thread>

namespace voiceoverrecorder {

using Self = std::shared_ptr<QPointer<VoiceOverRecorder>>;

// The window the recorder's alerts are shown over: the video view's, once there is one.
QWidget *alertWindow(const VoiceOverViews &views)
{
    return views.videoView ? views.videoView->window() : nullptr;
}

// Runs `step` on the main thread if the recorder is still there.
void onMain(const Self &self, std::function<void(VoiceOverRecorder &)> step)
{
    // The pointer is looked up when the step runs, not when it is queued, so a recorder destroyed
    // in between is simply skipped.
    dispatchAsyncMain([self, step = std::move(step)] {
        if (VoiceOverRecorder *recorder = self->data())
            step(*recorder);
    });
}

// The file output's delegate: it outlives the recorder, and brings the news to it.
class Delegate : public CaptureFileOutputRecordingDelegate
{
public:
    explicit Delegate(Self self) : m_self(std::move(self)) {}
    void captureOutputDidStartRecording(CaptureAudioFileOutput *, const QUrl &) override
    {
        onMain(m_self, [](VoiceOverRecorder &r) { r.captureOutputDidStartRecording(); });
    }
    void captureOutputDidFinishRecording(CaptureAudioFileOutput *, const QUrl &url, const QString &error) override
    {
        onMain(m_self, [url, error](VoiceOverRecorder &r) { r.captureOutputDidFinishRecording(url, error); });
    }

private:
    Self m_self;
};

// Stops `session` on a worker (stopping blocks), then runs `then` on the main thread.
void stopOnWorker(const std::shared_ptr<CaptureSession> &session, std::function<void()> then = {})
{
    // The thread's own reference keeps the session alive until stopRunning returns, even if the
    // recorder is gone by then. With a null session `then` still runs.
    std::thread([session, then = std::move(then)] {
        if (session)
            session->stopRunning();
        if (then)
            dispatchAsyncMain(then);
    }).detach();
}

// Makes typed text usable as a file name by dropping path separators and control characters, then
// leading dots, then cutting to 100 characters and trimming. "../take 1" becomes "..take 1" and
// then "take 1"; "..." leaves nothing and gives "myRecord".
QString safeBaseName(const QString &text)
{
    QString name;
    for (const QChar c : text) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.isNull() || c.category() == QChar::Other_Control)
            continue;
        name.append(c);
    }
    while (name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    name = name.left(100).trimmed();
    return name.isEmpty() ? QStringLiteral("myRecord") : name;
}

} // namespace voiceoverrecorder

VoiceOverRecorder::VoiceOverRecorder(PlaybackClock &clock, NamePrompt askForRecordName)
    : m_clock(clock), m_askForRecordName(std::move(askForRecordName)),
      m_self(std::make_shared<QPointer<VoiceOverRecorder>>(this))
{
    m_recordTimer.setInterval(1000);
    connect(&m_recordTimer, &QTimer::timeout, this, &VoiceOverRecorder::updateRecordLabel);
}

VoiceOverRecorder::~VoiceOverRecorder()
{
    m_recordTimer.stop();
    NotificationCenter::defaultCenter().removeObserver(this);
    // The file stays where it is; nothing comes back to this window.
    if (m_captureSession)
        voiceoverrecorder::stopOnWorker(m_captureSession);
}

QString VoiceOverRecorder::getAppSupportRecordFilesPath()
{
    return AppFolders::recordFilesPath();
}

QString VoiceOverRecorder::recordFilePathForName(const QString &text)
{
    const QString folder = getAppSupportRecordFilesPath();
    // Only a file of "Record Files" itself.
    if (QFileInfo(folder).canonicalFilePath().isEmpty() || QFileInfo(folder).fileName() != QLatin1String("Record Files"))
        return QString();
    const QDir dir(folder);
    const QString base = voiceoverrecorder::safeBaseName(text);
    // The first free name wins: with "take.m4a" and "take_2.m4a" present, n = 3 gives
    // "take_3.m4a". When no number up to 99999 works, the caller gets an empty path.
    for (long n = 1; n < 100000; ++n) {
        const QString name = n == 1 ? base + QStringLiteral(".m4a") : QStringLiteral("%1_%2.m4a").arg(base).arg(n);
        const QString path = dir.filePath(name);
        if (QFileInfo::exists(path))
            continue;
        // Reserved now: another window choosing while this one counts down takes the next.
        QFile file(path);
        // NewOnly refuses a file that appeared since the check above, and the loop then tries the
        // next number. The file made here is empty until the recording writes to it.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return path;
    }
    return QString();
}

// ---- The road ---------------------------------------------------------------------------------

void VoiceOverRecorder::startCaptureSessionFrom(QObject *)
{
    // One road at a time: neither a second sheet nor a second session may start while the first
    // lasts.
    if (m_captureSession || m_sheetShown)
        return;
    if (m_clock.isPlaying())
        m_clock.pausePlayer();
    m_sheetShown = true;
    const auto self = m_self;
    // The answer may come after the recorder is gone, so the callback holds the guarded pointer
    // and not `this`.
    m_askForRecordName([self](bool ok, const QString &name) {
        if (VoiceOverRecorder *recorder = self->data())
            recorder->responseCaptureSession(ok, name);
    });
}

void VoiceOverRecorder::responseCaptureSession(bool ok, const QString &name)
{
    m_sheetShown = false;
    m_captureSessionOk = ok;
    if (!ok)
        return; // the player stays paused
    m_recordName = name;
    if (testCaptureSession())
        processCaptureSession();
    else
        m_captureSessionOk = false;
}

bool VoiceOverRecorder::testCaptureSession()
{
    if (authorizationStatusForMediaType(MediaTypeAudio) == CaptureAuthorizationStatus::Authorized)
        return true;
    qWarning() << "Voice-over: no audio input device";
    Alert::runAlert(voiceoverrecorder::alertWindow(m_views), tr("No microphone was found."), QString());
    return false;
}

void VoiceOverRecorder::processCaptureSession()
{
    // Set before the steps that can fail, so that fail and the reset behind it have a session to
    // stop and release.
    m_captureSession = std::make_shared<CaptureSession>();
    emit recordButtonChanged(false, false, false);
    NotificationCenter &center = NotificationCenter::defaultCenter();
    const auto self = m_self;
    // Posted on the worker that starts the session.
    center.addObserver(this, CaptureSessionDidStartRunningNotification, m_captureSession.get(),
                       [self](const Notification &) {
                           voiceoverrecorder::onMain(self, [](VoiceOverRecorder &r) { r.captureSessionStartedNotification(); });
                       });
    center.addObserver(this, CaptureSessionRuntimeErrorNotification, m_captureSession.get(),
                       [self](const Notification &) {
                           voiceoverrecorder::onMain(self, [](VoiceOverRecorder &r) { r.captureSessionErrorNotification(); });
                       });
    const auto input = CaptureDeviceInput::deviceInputWithDevice(CaptureDevice::defaultDeviceWithMediaType(MediaTypeAudio));
    m_output = CaptureAudioFileOutput::audioFileOutput();
    // The file takes the sample rate of the movie's main audio track; without a positive rate it
    // falls back to 44100.
    const double rate = m_clock.mainAudioTrackSampleRate() > 0 ? m_clock.mainAudioTrackSampleRate() : 44100.0;
    m_output->setAudioSettings({{FormatIDKey, kAudioFormatMPEG4AAC},
                                {NumberOfChannelsKey, 2},
                                {SampleRateKey, float(rate)},
                                {ChannelLayoutKey, audioChannelLayoutData(kAudioChannelLayoutTag_Stereo)},
                                {EncoderBitRateKey, 192000}});
    if (!input || !m_captureSession->canAddInput(input)) {
        fail(tr("The microphone cannot be used."));
        return;
    }
    m_captureSession->addInput(input);
    if (!m_captureSession->canAddOutput(m_output)) {
        fail(tr("The recording cannot be written."));
        return;
    }
    m_captureSession->addOutput(m_output);
    // The worker holds its own reference, as the recorder may drop the session while startRunning
    // still blocks.
    const std::shared_ptr<CaptureSession> session = m_captureSession;
    std::thread([session] { session->startRunning(); }).detach();
}

void VoiceOverRecorder::captureSessionStartedNotification()
{
    // This step was queued from a worker, so the session may have been reset before it ran.
    if (!m_captureSession)
        return;
    // The file is reserved only once the session runs, so a microphone that cannot be attached
    // leaves no empty file behind.
    const QString path = recordFilePathForName(m_recordName);
    if (path.isEmpty()) {
        fail(tr("No file could be made in \"Record Files\"."));
        return;
    }
    m_recordFileURL = QUrl::fromLocalFile(path);
    emit recordButtonChanged(false, false, true);
    setRecordLabel(QStringLiteral("Start: 3"), true);
    // The label already shows 3, so the first tick, a second later, must show 2.
    m_recordCalls = 1;
    m_recordTimer.start();
}

void VoiceOverRecorder::updateRecordLabel()
{
    if (!m_captureSession || m_recordCalls < 1 || m_recordCalls > 3)
        return;
    // With m_recordCalls at 1, 2 and 3 the ticks show 2, 1 and 0. The third raises the count to 4,
    // which stops the timer and starts the recording.
    setRecordLabel(QStringLiteral("Start: %1").arg(3 - m_recordCalls), true);
    ++m_recordCalls;
    if (m_recordCalls == 4) {
        m_recordTimer.stop();
        const auto outputs = m_captureSession->outputs();
        if (!outputs.empty())
            outputs.front()->startRecordingToOutputFileURL(m_recordFileURL, FileTypeM4A,
                                                           std::make_shared<voiceoverrecorder::Delegate>(m_self));
    }
}

void VoiceOverRecorder::captureOutputDidStartRecording()
{
    // Read before play, so it is the position at which the player stood paused and where the
    // recording belongs. At a timescale of 600, 2.5 seconds is held as 1500/600.
    m_recordStartTime = MediaTime::makeWithSeconds(m_clock.currentTime(), 600);
    m_clock.play();
    emit recordButtonChanged(true, true, false);
    setRecordLabel(QStringLiteral("Start: 0"), false);
}

void VoiceOverRecorder::endCaptureSessionFrom(QObject *)
{
    if (!m_captureSession)
        return;
    emit recordButtonChanged(false, true, false);
    // A session that does not run has no recording to finish, so the state is reset directly,
    // without a worker.
    if (!m_captureSession->isRunning()) {
        resetCaptureSession();
        return;
    }
    if (m_clock.isPlaying())
        m_clock.pausePlayer();
    const auto outputs = m_captureSession->outputs();
    // The stop is only asked for here; the session is cleared when the delegate reports the
    // finished file.
    if (!outputs.empty())
        outputs.front()->stopRecording();
}

void VoiceOverRecorder::captureOutputDidFinishRecording(const QUrl &url, const QString &error)
{
    if (error.isEmpty()) {
        // Sent before the clearing below, while the start time still belongs to this recording.
        emit recordingFinished(url, m_recordStartTime.seconds());
    } else {
        qWarning() << "Voice-over: the recording ended with an error:" << error;
        Alert::runAlert(voiceoverrecorder::alertWindow(m_views), tr("The recording could not be finished."), error);
    }
    finishRecordAndClear();
}

void VoiceOverRecorder::captureSessionErrorNotification()
{
    fail(tr("The microphone stopped."));
}

void VoiceOverRecorder::fail(const QString &reason)
{
    qWarning() << "Voice-over:" << reason;
    // Once the count-down or the session is under way, the reason becomes the detail under a
    // general message. Before that, as with a refused input, the reason is the message itself.
    if (m_recordTimer.isActive() || (m_captureSession && m_captureSession->isRunning()))
        Alert::runAlert(voiceoverrecorder::alertWindow(m_views), tr("The recording could not be finished."), reason);
    else
        Alert::runAlert(voiceoverrecorder::alertWindow(m_views), reason, QString());
    finishRecordAndClear();
}

void VoiceOverRecorder::finishRecordAndClear()
{
    m_recordTimer.stop();
    const auto self = m_self;
    // m_captureSession stays set until the worker has stopped it, so startCaptureSessionFrom
    // refuses a new recording in the meantime.
    voiceoverrecorder::stopOnWorker(m_captureSession, [self] {
        if (VoiceOverRecorder *recorder = self->data())
            recorder->resetCaptureSession();
    });
}

void VoiceOverRecorder::setRecordLabel(const QString &text, bool visible)
{
    QLabel *label = m_views.recordLabel;
    if (!label)
        return;
    label->move(5, 42);
    label->setText(text);
    label->setVisible(visible);
    if (visible) {
        label->raise();
        // Draws the new count at once instead of waiting for the event loop.
        label->repaint();
    }
}

void VoiceOverRecorder::resetCaptureSession()
{
    // The observers were registered against the session's raw pointer, so they go before the
    // session is released.
    NotificationCenter::defaultCenter().removeObserver(this);
    m_recordTimer.stop();
    m_captureSession.reset();
    m_output.reset();
    m_recordCalls = 0;
    setRecordLabel(QStringLiteral("Record Audio"), false);
    // Sent last, when the recorder is ready to start again.
    emit recordButtonChanged(true, false, false);
}
