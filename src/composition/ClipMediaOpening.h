#pragma once

#include <QByteArray>
#include <QList>
#include <QUrl>

#include <functional>
#include <memory>

#include "platform/foundation/Dispatch.h"

class Asset;

// Opens the media of many clips at once, off the main thread: each file a bookmark leads to
// is opened as an asset and its keys are loaded (the probe, its tracks, its duration) and
// checked as a new clip's are, and its video track's sample index is read, on as many threads
// as the process has cores, so that a project of thousands of clips opens in the time of its
// files' probes shared among the cores, and the window goes on answering meanwhile. No
// picture is decoded: the clips' posters and thumbnails are made when they are shown.
namespace ClipMediaOpening {

struct Opened
{
    // The file the bookmark led to; empty when it led nowhere.
    QUrl url;
    // The file's asset with its keys loaded; null when it cannot be a clip's medium (not
    // found, unreadable, no video track, protected, or not loaded within the time-out).
    std::shared_ptr<Asset> asset;
};

// What a caller makes of one medium on the opening thread, as soon as it is opened: its index
// among the bookmarks and what was opened. Calls for different media may run at once.
using EachOpened = std::function<void(qsizetype index, const Opened &opened)>;

// Opens the media of `bookmarks` (an empty one opens nothing) and hands them to `done` on the
// main thread, in the order given, exactly once; `each` (may be empty) is called for every
// medium reached before that, on the thread that opened it. `timeoutSeconds`: how long one
// medium's keys may take. Once `token` is cancelled the media not yet reached are not opened
// (their results are empty) and `done` still runs.
void open(const QList<QByteArray> &bookmarks, double timeoutSeconds, const DispatchCancellationTokenRef &token,
          std::function<void(QList<Opened>)> done, EachOpened each = {});

// How many media are opened at once: one per core the process may run on, at least two.
int openingThreads();

} // namespace ClipMediaOpening
