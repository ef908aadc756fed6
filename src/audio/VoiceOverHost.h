#pragma once

#include <QString>
#include <QUrl>

#include <functional>

// What the voice-over road asks of its window beyond the window's clock (the player's time,
// whether it plays, its pause): starting the player, the soundtrack's rate, the record button and the count-down label, the name sheet, the alert,
// and the import of a finished recording (the media library and a music effect from the
// recording's start to the composition's end, whose well loads the file). Main thread only.
class VoiceOverHost
{
public:
    virtual ~VoiceOverHost() = default;

    virtual void playPlayer() = 0;
    virtual double mainAudioTrackSampleRate() const = 0;

    // The record button: whether it takes clicks, whether it shows a running recording,
    // whether it is hidden.
    virtual void setRecordButton(bool acceptsClicks, bool running, bool hidden) = 0;
    // The count-down label (at (5, 42) of the video view): its text, shown or hidden.
    virtual void setRecordLabel(const QString &text, bool visible) = 0;

    // Shows the name sheet (window-modal: the name field, "OK", "Cancel"; Return is OK) with
    // an empty field; `done` gets whether OK was chosen and the text typed.
    virtual void askForRecordName(std::function<void(bool ok, const QString &name)> done) = 0;
    virtual void showAlert(const QString &message, const QString &informative) = 0;

    // A recording finished without error: into the library and the document.
    virtual void importRecording(const QUrl &file, double startSeconds) = 0;
};
