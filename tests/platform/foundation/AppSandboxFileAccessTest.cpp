/*
 * Hands bookmark data to accessBookmarkData and checks what its callback receives, on which queue
 * it runs, and whether the access scope is open meanwhile. The work runs asynchronously and holds
 * a reference to the access object, so the tests use the reference count to learn when it is over.
 * They drop their own pointer, wait for the count to fall, and only then read the results. A
 * subclass counts scope starts and stops, and a recorder keeps the arguments and the queue label
 * of each callback call.
 */
#include <gtest/gtest.h>

#include "platform/foundation/AppSandboxFileAccess.h"
#include "platform/foundation/BookmarkData.h"
#include "platform/foundation/Dispatch.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <mutex>
#include <stdexcept>

namespace {

// Watches the access scope, and can refuse it.
class ObservedFileAccess : public AppSandboxFileAccess
{
public:
    // With grant false the scope is refused, which must leave the callback without a URL and the
    // stop count at zero.
    explicit ObservedFileAccess(bool grant = true) : m_grant(grant) {}
    std::atomic<int> starts{0};
    std::atomic<int> stops{0};
    std::atomic<int> callsWhileOpen{0}; // callback calls made between start and stop

protected:
    bool startAccessingSecurityScopedResource(const QUrl &) override
    {
        // Counted before the answer is given, so a refused attempt still shows as one start.
        ++starts;
        return m_grant;
    }
    void stopAccessingSecurityScopedResource(const QUrl &) override { ++stops; }

private:
    bool m_grant;
};

// The arguments of one callback call, with the queue label and thread taken while it ran.
struct Call {
    QUrl url;
    bool stale = false;
    QString queue;
    bool onMainThread = false;
};

// Makes callbacks that store their calls here. They capture this object's address, so a test must
// wait for the scheduled work to end before the recorder goes out of scope.
class Recorder
{
public:
    // The optional extra step receives the number of the call, counting from 1, so a test can act
    // differently on the first and second call.
    AppSandboxFileAccess::AccessBlock block(std::function<void(int)> extra = {})
    {
        return [this, extra](const QUrl &url, bool stale) {
            int index = 0;
            {
                // Callbacks run away from the main thread, so the list is locked while it grows.
                // Tests read it without the lock, after the work has ended.
                std::lock_guard lock(m_mutex);
                calls.push_back({url, stale, DispatchQueue::currentLabel(),
                                 QThread::currentThread() == QCoreApplication::instance()->thread()});
                index = int(calls.size());
            }
            // Runs after the call is stored and the lock released, so a call that throws here is
            // still counted.
            if (extra)
                extra(index);
        };
    }
    std::vector<Call> calls;

private:
    std::mutex m_mutex;
};

// Runs one access to its end: the scheduled work holds the instance until it is done.
void finish(std::weak_ptr<AppSandboxFileAccess> watched)
{
    // Expires only if the caller has already reset its own pointer; otherwise the wait runs to its
    // limit and fails.
    ASSERT_TRUE(testenv::waitUntil([&] { return watched.expired(); }, 20000));
}

} // namespace

TEST(AppSandboxFileAccess, NoDataGivesNothingOnTheNullQueue)
{
    Recorder recorder;
    auto access = std::make_shared<ObservedFileAccess>();
    std::weak_ptr<AppSandboxFileAccess> watched = access;
    EXPECT_TRUE(access->accessBookmarkData(QByteArray(), recorder.block()));
    access.reset();
    finish(watched);
    ASSERT_EQ(recorder.calls.size(), 1u);
    EXPECT_TRUE(recorder.calls[0].url.isEmpty());
    EXPECT_FALSE(recorder.calls[0].stale);
    EXPECT_EQ(recorder.calls[0].queue, "null bookmark queue");
    EXPECT_FALSE(recorder.calls[0].onMainThread);
}

TEST(AppSandboxFileAccess, ResolvedFilesReachTheCallbackInsideTheScope)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("my clip.mov");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("data");
    file.close();
    const QByteArray bookmark = BookmarkData::bookmarkDataWithPath(path);
    const QString moved = dir.filePath("moved.mov");

    // The cases build on each other and must stay in this order: the third renames the file and
    // the fourth deletes it under its new name. The bookmark is made once, before any change, so
    // it always describes the original path.
    const struct {
        const char *name;
        std::function<void()> change;
        bool grant;
        QString expectedPath;  // empty: no URL
        QString queuePath;     // the URL named by the queue; empty: "null bookmark queue"
        bool expectedStale;
        int expectedStarts;
        int expectedStops;
    } cases[] = {
        {"resolved", [] {}, true, path, path, false, 1, 1},
        {"refused scope", [] {}, false, QString(), path, false, 1, 0},
        {"moved in its folder", [&] { ASSERT_TRUE(QFile::rename(path, moved)); }, true, moved, moved, true, 1, 1},
        {"deleted", [&] { ASSERT_TRUE(QFile::remove(moved)); }, true, QString(), QString(), false, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        Recorder recorder;
        auto access = std::make_shared<ObservedFileAccess>(c.grant);
        std::weak_ptr<AppSandboxFileAccess> watched = access;
        ObservedFileAccess *observed = access.get();
        // Starts at -1 so that a callback that never ran cannot be mistaken for one that ran with
        // the scope closed, which would give 0.
        std::atomic<int> opened{-1};
        // The lambda reads the counters through a plain pointer. The object outlives it because
        // the scheduled work, and keep after it, hold references.
        EXPECT_TRUE(access->accessBookmarkData(
            bookmark, recorder.block([&](int) { opened = observed->starts - observed->stops; })));
        // Keep the counters readable after the work lets go of the instance.
        auto keep = access;
        access.reset();
        // One remaining reference means that only keep is left and the work has let go, so the
        // recorder and counters no longer change.
        ASSERT_TRUE(testenv::waitUntil([&] { return watched.use_count() == 1; }, 20000));
        ASSERT_EQ(recorder.calls.size(), 1u);
        const QUrl expected = c.expectedPath.isEmpty() ? QUrl() : QUrl::fromLocalFile(c.expectedPath);
        EXPECT_EQ(recorder.calls[0].url, expected);
        EXPECT_EQ(recorder.calls[0].stale, c.expectedStale);
        EXPECT_FALSE(recorder.calls[0].onMainThread);
        // In the refused case the queue is still named after the file although the callback gets
        // no URL, so the label follows what the bookmark resolved to and not what was granted.
        EXPECT_EQ(recorder.calls[0].queue,
                  c.queuePath.isEmpty()
                      ? QString("null bookmark queue")
                      : QUrl::fromLocalFile(c.queuePath).toString(QUrl::FullyEncoded) + " bookmark queue");
        if (c.queuePath == path) { // the label spells the URL as the platform prints it
            EXPECT_TRUE(recorder.calls[0].queue.startsWith("file:///"));
            EXPECT_TRUE(recorder.calls[0].queue.endsWith("/my%20clip.mov bookmark queue"));
        }
        // A stop is expected only for a start that was granted: a refused scope gives 1 and 0, and
        // a file that cannot be found gives 0 and 0.
        EXPECT_EQ(keep->starts, c.expectedStarts);
        EXPECT_EQ(keep->stops, c.expectedStops);
        if (c.expectedStops == 1) {
            EXPECT_EQ(opened, 1); // the scope was open while the callback ran
        }
    }
}

TEST(AppSandboxFileAccess, ReturnsBeforeTheCallbackRuns)
{
    // Starts at zero, so the callback blocks until the test signals it.
    auto release = DispatchSemaphore::create(0);
    std::atomic<bool> ran{false};
    auto access = AppSandboxFileAccess::fileAccess();
    std::weak_ptr<AppSandboxFileAccess> watched = access;
    // The first instance is still alive here, so the second cannot have the same address by
    // chance.
    EXPECT_NE(AppSandboxFileAccess::fileAccess(), access); // a new instance for each use
    const bool result = access->accessBookmarkData(QByteArray(), [&](const QUrl &, bool) {
        // Waits for the caller: had the call run the callback itself, it would never return.
        release->wait(20000);
        ran = true;
    });
    EXPECT_TRUE(result);
    EXPECT_FALSE(ran);
    // Must come before finish: the blocked callback keeps the instance alive, and the wait would
    // otherwise depend on the semaphore's own time limit.
    release->signal();
    access.reset();
    finish(watched);
    EXPECT_TRUE(ran);
}

TEST(AppSandboxFileAccess, ThrowingCallbackIsCalledAgainWithNothingAndAccessStopsOnce)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("clip.mov");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    // The int has no std::exception base, so it gets past a handler that catches only standard
    // exceptions.
    const struct {
        const char *name;
        std::function<void()> raise;
    } throwers[] = {
        {"standard exception", [] { throw std::runtime_error("decoder failed"); }},
        {"anything else", [] { throw 42; }},
    };
    for (const auto &thrower : throwers) {
        SCOPED_TRACE(thrower.name);
        Recorder recorder;
        auto access = std::make_shared<ObservedFileAccess>();
        std::weak_ptr<AppSandboxFileAccess> watched = access;
        auto keep = access;
        access->accessBookmarkData(BookmarkData::bookmarkDataWithPath(path), recorder.block([&](int call) {
            if (call <= 2)
                thrower.raise(); // the second call throws too: it must not escape the queue
        }));
        access.reset();
        ASSERT_TRUE(testenv::waitUntil([&] { return watched.use_count() == 1; }, 20000));
        // Exactly two: the first call with the file, then one with an empty URL. The throw from
        // the second must not lead to a third.
        ASSERT_EQ(recorder.calls.size(), 2u);
        EXPECT_EQ(recorder.calls[0].url, QUrl::fromLocalFile(path));
        EXPECT_TRUE(recorder.calls[1].url.isEmpty());
        EXPECT_FALSE(recorder.calls[1].stale);
        EXPECT_EQ(keep->starts, 1);
        EXPECT_EQ(keep->stops, 1);
    }
}
