#pragma once

#include <QString>
#include <QUrl>

#include <functional>

// What the voice-over road asks of its window beyond the window's clock (the player's time,
// whether it plays, play and pause, the soundtrack's rate) and views (the count-down label):
// the name sheet and the alert. The record button and the import of a finished recording
// follow the recorder's signals. Main thread only.
class VoiceOverHost
{
public:
    virtual ~VoiceOverHost() = default;

    // Shows the name sheet (window-modal: the name field, "OK", "Cancel"; Return is OK) with
    // an empty field; `done` gets whether OK was chosen and the text typed.
    virtual void askForRecordName(std::function<void(bool ok, const QString &name)> done) = 0;
    virtual void showAlert(const QString &message, const QString &informative) = 0;
};
