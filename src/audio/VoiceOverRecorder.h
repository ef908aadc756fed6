#pragma once

#include "platform/audioout/CaptureSession.h"
#include "platform/media/MediaTime.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>

class PlaybackClock;
class QLabel;
class QWidget;

// The window's views the recorder works with: the video view, over whose window its alerts
// are shown, and the count-down label it writes. Either may be missing.
struct VoiceOverViews
{
    QPointer<QWidget> videoView;
    QPointer<QLabel> recordLabel;
};

// The voice-over road of one window: the record button asks for a name (the player paused),
// the microphone's session starts, a three-second count-down runs on the video, and on 0 the
// recording and the playback start together; a second click stops the recording, and the
// file (AAC stereo, 192 kbit/s, at the soundtrack's rate, in "Record Files") goes into the
// media library and the document as a music effect from the recording's start. Every way
// out returns the road to idle: the button shown, taking clicks, not running; the label
// hidden and reading "Record Audio".
//
// The session starts and stops on worker threads (both block); what touches the window runs
// on the main thread, and nothing reaches a window that has closed. Main thread only.
class VoiceOverRecorder : public QObject
{
    Q_OBJECT

public:
    // Asks for the recording's name; `done` gets whether it was given (OK) and the text typed.
    using NamePrompt = std::function<void(std::function<void(bool ok, const QString &name)> done)>;

    // `clock`: the window's clock, whose player is paused for the sheet and the stop and
    // gives the recording's start; `askForRecordName`: the name sheet, shown by the record
    // button's first click. The views come once the window has made them (setViews).
    VoiceOverRecorder(PlaybackClock &clock, NamePrompt askForRecordName);
    // A closing window: the count-down stops, the capture stops on a worker and the file stays
    // in "Record Files", unimported.
    ~VoiceOverRecorder() override;

    void setViews(const VoiceOverViews &views) { m_views = views; }

    // The record button's two clicks.
    void startCaptureSessionFrom(QObject *sender);
    void endCaptureSessionFrom(QObject *sender);

    // The sheet's answer: OK (or Return) with the typed name, or Cancel.
    void responseCaptureSession(bool ok, const QString &name);
    // Whether recording may start now: a default audio input exists. Without one the window
    // says so.
    bool testCaptureSession();
    // Builds the session (default input, AAC file output) and starts it on a worker.
    void processCaptureSession();
    // One count-down step; the fourth starts the recording. The timer calls it each second.
    void updateRecordLabel();
    // Back to idle: no session, label hidden, button idle.
    void resetCaptureSession();

    // The file of a recording named `text`: the text made a safe file name (no path
    // separators, NUL or control characters, no leading dots, at most 100 characters;
    // "myRecord" when nothing is left), then "<name>.m4a", "<name>_2.m4a" … in "Record Files",
    // the first free one reserved by creating it. Empty when none could be made.
    static QString recordFilePathForName(const QString &text);
    static QString getAppSupportRecordFilesPath();

    // The file output's news, brought to the main thread.
    void captureOutputDidStartRecording();
    void captureOutputDidFinishRecording(const QUrl &url, const QString &error);

    // The count-down's step, one second; a test drives the steps by hand with a longer one.
    void setCountdownInterval(int milliseconds) { m_recordTimer.setInterval(milliseconds); }

    // For the window and tests.
    bool hasCaptureSession() const { return bool(m_captureSession); }
    int recordCalls() const { return m_recordCalls; }
    bool countdownRunning() const { return m_recordTimer.isActive(); }
    MediaTime recordStartTime() const { return m_recordStartTime; }
    QUrl recordFileURL() const { return m_recordFileURL; }

signals:
    // The record button's state: whether it takes clicks, whether it shows a running
    // recording, whether it is hidden.
    void recordButtonChanged(bool acceptsClicks, bool running, bool hidden);
    // A recording finished without error: its file and its start (composition seconds).
    void recordingFinished(const QUrl &file, double startSeconds);

private:
    // The count-down label (at (5, 42) of the video view): its text, shown or hidden.
    void setRecordLabel(const QString &text, bool visible);
    void captureSessionStartedNotification();
    void captureSessionErrorNotification();
    // Stops the session on a worker, then resets on the main thread.
    void finishRecordAndClear();
    void fail(const QString &reason);

    PlaybackClock &m_clock;
    VoiceOverViews m_views;
    NamePrompt m_askForRecordName;
    std::shared_ptr<CaptureSession> m_captureSession;
    std::shared_ptr<CaptureAudioFileOutput> m_output;
    bool m_captureSessionOk = false;
    bool m_sheetShown = false;
    QString m_recordName;
    QUrl m_recordFileURL;
    int m_recordCalls = 0;
    QTimer m_recordTimer;
    MediaTime m_recordStartTime = MediaTime::zero();
    // Outlives the recorder in the callbacks of the capture queue and the workers.
    std::shared_ptr<QPointer<VoiceOverRecorder>> m_self;
};
