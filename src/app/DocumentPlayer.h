#pragma once

#include <QString>
#include <QVariantList>

#include "platform/foundation/Dispatch.h"

class QUrl;

// What a document asks of its window's player: opening the medium (and why that failed),
// whether there is a player, writing the project, and the untitled window's placeholder. The window's
// controller implements it; a test implements it beside a real window.
class DocumentPlayer
{
public:
    virtual ~DocumentPlayer() = default;

    // Opens `url` as the window's medium. True when the set-up has begun: `semaphore`
    // (optional) is then signalled exactly once, on the main thread, when it has run or
    // failed. False when it cannot begin; setupFailureReason() then says why. May be
    // called on any thread.
    virtual bool setupVideoPlayerWithURL(const QUrl &url, const DispatchSemaphoreRef &semaphore) = 0;
    // Why the last set-up failed, in words for the user; empty otherwise.
    virtual QString setupFailureReason() const = 0;

    // Whether there is a player (a medium set up) and whether its asset is loaded. The
    // player's rate, pause, readiness and time are the playback's clock's (PlaybackClock).
    virtual bool player() const = 0;
    virtual bool playerAsset() const = 0;

    // Writes the project to [file URL, optional tag names]; false when nothing was written.
    virtual bool saveDocumentStateToURL(const QVariantList &arguments) = 0;
    // Shows the placeholder picture in the preview of an untitled window.
    virtual void updatePlaceholderImageForUntitledDocument() = 0;
};
