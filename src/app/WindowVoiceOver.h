#pragma once

#include "audio/VoiceOverHost.h"

#include <QPointer>

#include <memory>

class GLVideoController;
class PlaybackClock;
class QDialog;
class VoiceOverRecorder;

// The voice-over road of a document window: the record button's two clicks go to the
// window's VoiceOverRecorder, which follows the playback engine as the window's clock (play,
// pause, the soundtrack's rate), and the recorder's asks are answered here from their owners:
// the record button and the count-down label among the window's outlets, a name sheet of its own, the shell's alert, the media library, and the chain's
// editor, which adds the music effect whose well loads a finished recording. Made with the
// window (the outlets are read only when used); closing the window lets the recorder go
// first, which keeps the file and tells the window nothing more. Main thread only.
class WindowVoiceOver : public VoiceOverHost
{
public:
    // `clock`: the window's clock and transport (its playback engine).
    WindowVoiceOver(GLVideoController &window, PlaybackClock &clock);
    ~WindowVoiceOver() override;
    WindowVoiceOver(const WindowVoiceOver &) = delete;
    WindowVoiceOver &operator=(const WindowVoiceOver &) = delete;

    VoiceOverRecorder &recorder() const { return *m_recorder; }
    // The name sheet while it is shown; null otherwise.
    QDialog *recordWindow() const { return m_recordWindow; }

    // VoiceOverHost.
    void askForRecordName(std::function<void(bool ok, const QString &name)> done) override;
    void showAlert(const QString &message, const QString &informative) override;

private:
    // The recorder's news: the record button's state, and a finished recording into the
    // library, then a music effect added at the end of the chain, running from the
    // recording's start to the end of the composition, whose well loads the file.
    void setRecordButton(bool acceptsClicks, bool running, bool hidden);
    void importRecording(const QUrl &file, double startSeconds);

    GLVideoController &m_window;
    QPointer<QDialog> m_recordWindow;
    std::unique_ptr<VoiceOverRecorder> m_recorder;
};
