#pragma once

#include "platform/foundation/Dispatch.h"

class QUrl;

// The opening of a window's medium as its document asks for it. The medium's opening
// (MediumOpening) answers it itself; a test answers it without playing anything.
class MediumOpener
{
public:
    virtual ~MediumOpener() = default;

    // Opens `url` as the window's medium. True when the set-up has begun: `semaphore`
    // (optional) is then signalled exactly once, on the main thread, when it has run or
    // failed. False when it cannot begin; nothing is signalled and the playback's
    // setupFailureReason() says why. May be called on any thread.
    virtual bool setupVideoPlayerWithURL(const QUrl &url, const DispatchSemaphoreRef &semaphore) = 0;
};
