#pragma once

#include <QString>
#include <QUrl>

#include <functional>

// What the voice-over road asks of its window beyond the window's clock (the player's time,
// whether it plays, its pause) and views (the count-down label): starting the player, the
// soundtrack's rate, the name sheet and the alert. The record button and the import of a
// finished recording follow the recorder's signals. Main thread only.
class VoiceOverHost
{
public:
    virtual ~VoiceOverHost() = default;

    virtual void playPlayer() = 0;
    virtual double mainAudioTrackSampleRate() const = 0;

    // Shows the name sheet (window-modal: the name field, "OK", "Cancel"; Return is OK) with
    // an empty field; `done` gets whether OK was chosen and the text typed.
    virtual void askForRecordName(std::function<void(bool ok, const QString &name)> done) = 0;
    virtual void showAlert(const QString &message, const QString &informative) = 0;
};
