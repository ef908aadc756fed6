#pragma once

#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class GLVideoController;
class PlaybackClock;
class QDialog;
class VoiceOverRecorder;

// The voice-over road of a document window: the record button's two clicks go to the
// window's VoiceOverRecorder, which follows the playback engine as the window's clock (play,
// pause, the soundtrack's rate) and asks for a recording's name through this road's own name
// sheet; the recorder's news goes from here to the record button among the window's outlets,
// the media library, and the chain's editor, which adds the music effect whose well loads a
// finished recording. Made with the
// window (the outlets are read only when used); closing the window lets the recorder go
// first, which keeps the file and tells the window nothing more. Main thread only.
class WindowVoiceOver
{
public:
    // `clock`: the window's clock and transport (its playback engine).
    WindowVoiceOver(GLVideoController &window, PlaybackClock &clock);
    ~WindowVoiceOver();
    WindowVoiceOver(const WindowVoiceOver &) = delete;
    WindowVoiceOver &operator=(const WindowVoiceOver &) = delete;

    VoiceOverRecorder &recorder() const { return *m_recorder; }
    // The name sheet while it is shown; null otherwise.
    QDialog *recordWindow() const { return m_recordWindow; }

private:
    // The recorder's news: the record button's state, and a finished recording into the
    // library, then a music effect added at the end of the chain, running from the
    // recording's start to the end of the composition, whose well loads the file.
    void setRecordButton(bool acceptsClicks, bool running, bool hidden);
    void importRecording(const QUrl &file, double startSeconds);
    // The name sheet (window-modal: the name field, "OK", "Cancel"; Return is OK) with an
    // empty field; `done` gets whether OK was chosen and the text typed.
    void askForRecordName(std::function<void(bool ok, const QString &name)> done);

    GLVideoController &m_window;
    QPointer<QDialog> m_recordWindow;
    std::unique_ptr<VoiceOverRecorder> m_recorder;
};
