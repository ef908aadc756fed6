#pragma once

#include <QByteArray>
#include <QUrl>

#include "platform/foundation/Dispatch.h"

// The loading side of an effect panel's media well, as parameter sets re-open media.
// Both are called on the main thread; the well signals `semaphore` once when it is done,
// whatever the outcome.
class MediaWellLoading
{
public:
    virtual ~MediaWellLoading() = default;
    // Loads the file as a still (or a look-up table, a 3D object) and keeps URL and bookmark.
    virtual void setupImageAssetWithURL(const QUrl &url, const QByteArray &bookmarkData,
                                        const DispatchSemaphoreRef &semaphore) = 0;
    // Starts loading the file as a video or sound. False when no asset could be made:
    // nothing will be signalled then.
    virtual bool setupPlayerAssetWithURL(const QUrl &url, const QByteArray &bookmarkData,
                                         const DispatchSemaphoreRef &semaphore) = 0;
};
