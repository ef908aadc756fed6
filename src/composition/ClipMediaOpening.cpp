#include "composition/ClipMediaOpening.h"

#include "composition/ClipLoading.h"
#include "platform/foundation/BookmarkData.h"
#include "platform/media/Asset.h"
#include "platform/media/AssetTrack.h"
#include "platform/media/MediaFormat.h"

#include <QThread>

#include <algorithm>
#include <atomic>
#include <vector>

namespace clipmediaopening {

// One medium: its file, then its asset with its keys loaded and checked.
ClipMediaOpening::Opened openOne(const QByteArray &bookmark, double timeoutSeconds,
                                 const DispatchCancellationTokenRef &token, BookmarkData::GoneFolders &gone)
{
    ClipMediaOpening::Opened opened;
    if (bookmark.isEmpty())
        return opened;
    opened.url = BookmarkData::resolveURL(bookmark, nullptr, &gone);
    std::shared_ptr<Asset> asset = opened.url.isEmpty() ? nullptr : Asset::assetWithURL(opened.url);
    if (!asset)
        return opened;
    const QStringList keys = ClipLoading::assetKeys();
    const DispatchSemaphoreRef loaded = DispatchSemaphore::create(0);
    asset->loadValuesAsynchronouslyForKeys(keys, [loaded] { loaded->signal(); });
    const int timeoutMs = int(std::clamp(timeoutSeconds, 0.0, 86400.0) * 1000.0);
    if (loaded->wait(token, timeoutMs) != DispatchSemaphore::WaitResult::Signalled) {
        // A load that never ends counts as keys that failed; its handler still runs once.
        asset->cancelLoading();
        loaded->wait();
    }
    if (!ClipLoading::setUpPlaybackOfAsset(asset, keys))
        return opened;
    // The player lists every frame of its composition when it starts, from each video track's
    // sample index: read here, in the background, rather than for every clip at once on the
    // main thread then.
    if (const std::vector<AssetTrackRef> video = asset->tracksWithMediaType(MediaTypeVideo); !video.empty())
        video.front()->sampleTable();
    opened.asset = std::move(asset);
    return opened;
}

// What the threads share: the bookmarks, the next one to take, the results in their places.
struct Work
{
    QList<QByteArray> bookmarks;
    double timeoutSeconds = 0;
    DispatchCancellationTokenRef token;
    std::function<void(QList<ClipMediaOpening::Opened>)> done;
    ClipMediaOpening::EachOpened each;
    std::atomic<qsizetype> next{0};
    std::atomic<int> running{0};
    std::vector<ClipMediaOpening::Opened> results;
};

void runThread(const std::shared_ptr<Work> &work)
{
    // A project's 100,000 clips in a folder that was moved away took two failed look-ups each.
    BookmarkData::GoneFolders gone;
    for (;;) {
        if (work->token && work->token->isCancelled())
            break;
        const qsizetype i = work->next.fetch_add(1);
        if (i >= work->bookmarks.size())
            break;
        work->results[size_t(i)] = openOne(work->bookmarks.at(i), work->timeoutSeconds, work->token, gone);
        if (work->each)
            work->each(i, work->results[size_t(i)]);
    }
    // The last thread to finish hands everything over.
    if (work->running.fetch_sub(1) != 1)
        return;
    dispatchAsyncMain([work] {
        QList<ClipMediaOpening::Opened> results;
        results.reserve(qsizetype(work->results.size()));
        for (ClipMediaOpening::Opened &opened : work->results)
            results.append(std::move(opened));
        work->results.clear();
        if (auto done = std::exchange(work->done, nullptr))
            done(std::move(results));
    });
}

} // namespace clipmediaopening

int ClipMediaOpening::openingThreads()
{
    return std::max(2, QThread::idealThreadCount());
}

void ClipMediaOpening::open(const QList<QByteArray> &bookmarks, double timeoutSeconds,
                            const DispatchCancellationTokenRef &token, std::function<void(QList<Opened>)> done,
                            EachOpened each)
{
    auto work = std::make_shared<clipmediaopening::Work>();
    work->bookmarks = bookmarks;
    work->timeoutSeconds = timeoutSeconds;
    work->token = token;
    work->done = std::move(done);
    work->each = std::move(each);
    work->results.resize(size_t(bookmarks.size()));
    const int threads = int(std::clamp<qsizetype>(bookmarks.size(), 1, openingThreads()));
    work->running = threads;
    for (int t = 0; t < threads; ++t)
        DispatchQueue::create(QStringLiteral("clip media opening %1").arg(t))->async([work] { clipmediaopening::runThread(work); });
}
