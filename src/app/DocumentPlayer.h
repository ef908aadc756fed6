#pragma once

#include <QVariantList>

#include "platform/foundation/Dispatch.h"

class QUrl;

// What a document asks of its window to read and write its files: the medium's opening (the
// player's set-up) and the project's writing. The window's assembly answers it from the
// medium's opening and the project state; a test implements it beside a real window. Whether
// there is a player is the window's own (GLVideoController), why a set-up failed the playback's.
class DocumentPlayer
{
public:
    virtual ~DocumentPlayer() = default;

    // Opens `url` as the window's medium. True when the set-up has begun: `semaphore`
    // (optional) is then signalled exactly once, on the main thread, when it has run or
    // failed. False when it cannot begin; the playback's setupFailureReason() then says why.
    // May be called on any thread.
    virtual bool setupVideoPlayerWithURL(const QUrl &url, const DispatchSemaphoreRef &semaphore) = 0;
    // Writes the project to [file URL, optional tag names]; false when nothing was written.
    virtual bool saveDocumentStateToURL(const QVariantList &arguments) = 0;
};
