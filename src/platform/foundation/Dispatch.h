#pragma once

#include <QString>

#include <condition_variable>
#include <deque>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <atomic>
#include <mutex>
#include <vector>

// Serial queues, groups and semaphores for the program's background work. Every queue is
// created for one task and named after its owner and role ("%@ bookmark queue" …); no
// global concurrent queue is offered on purpose.

using DispatchBlock = std::function<void()>;

class DispatchQueue : public std::enable_shared_from_this<DispatchQueue>
{
public:
    // A new serial queue. Blocks submitted to it run one after another, in order, on a
    // thread of the queue's own; the queue stays alive until its submitted work has run.
    static std::shared_ptr<DispatchQueue> create(const QString &label);

    // The main thread's queue: blocks run from the Qt event loop.
    static std::shared_ptr<DispatchQueue> main();

    QString label() const { return m_label; }
    bool isMain() const { return m_isMain; }

    void async(DispatchBlock block);
    // Runs `block` on the queue and waits for it. Never call it on the queue itself.
    void sync(DispatchBlock block);

    // Label of the queue whose block is running on the calling thread; empty elsewhere,
    // "main" on the main thread.
    static QString currentLabel();

    ~DispatchQueue();

private:
    explicit DispatchQueue(QString label, bool isMain);
    void drain();

    QString m_label;
    bool m_isMain = false;
    std::mutex m_mutex;
    std::deque<DispatchBlock> m_pending;
    bool m_workerRunning = false;
};

using DispatchQueueRef = std::shared_ptr<DispatchQueue>;

// Runs `block` on the main thread after the current pass of the event loop.
void dispatchAsyncMain(DispatchBlock block);

// Counts outstanding work; `notify` runs its block once the count drops to zero.
class DispatchGroup : public std::enable_shared_from_this<DispatchGroup>
{
public:
    static std::shared_ptr<DispatchGroup> create();

    void enter();
    void leave();
    // Submits `block` to `queue` inside the group.
    void async(const DispatchQueueRef &queue, DispatchBlock block);
    // Runs `block` on `queue` when the group is (or becomes) empty. One-shot per call.
    void notify(const DispatchQueueRef &queue, DispatchBlock block);
    // Waits until the group is empty; false on time-out (a negative timeout waits for ever).
    bool wait(int timeoutMs = -1);
    int count() const;

private:
    DispatchGroup() = default;
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    int m_count = 0;
    std::vector<std::pair<DispatchQueueRef, DispatchBlock>> m_notify;
};

using DispatchGroupRef = std::shared_ptr<DispatchGroup>;

// Tells waiting work that its owner is going away. Cancelling is one-way and wakes every
// semaphore wait that watches the token; waits started afterwards end at once.
class DispatchCancellationToken
{
public:
    static std::shared_ptr<DispatchCancellationToken> create();
    void cancel();
    bool isCancelled() const;

    // Runs `wake` when the token is cancelled (at once when it already is) until the
    // returned id is removed. `wake` runs under the token's lock: it must not block or
    // touch the token. isCancelled() never takes that lock, so a waker may take a lock
    // under which someone else asks isCancelled() (the semaphore's wait does exactly that).
    std::uint64_t addWaker(std::function<void()> wake);
    // After it returns, the waker no longer runs and is not running.
    void removeWaker(std::uint64_t id);

private:
    DispatchCancellationToken() = default;
    std::mutex m_mutex;
    // Written under m_mutex, read without it: see isCancelled().
    std::atomic<bool> m_cancelled{false};
    std::uint64_t m_nextId = 1;
    std::map<std::uint64_t, std::function<void()>> m_wakers;
};

using DispatchCancellationTokenRef = std::shared_ptr<DispatchCancellationToken>;

class DispatchSemaphore
{
public:
    static std::shared_ptr<DispatchSemaphore> create(long value = 0);
    void signal();
    // false on time-out (a negative timeout waits for ever).
    bool wait(int timeoutMs = -1);

    enum class WaitResult { Signalled, Cancelled, TimedOut };
    // Waits for a signal, the token's cancellation or the time-out (negative: none),
    // whichever comes first; only Signalled takes a count. A null token never cancels.
    // A signal arriving after a cancelled or timed-out wait stays in the count.
    WaitResult wait(const DispatchCancellationTokenRef &token, int timeoutMs);

private:
    explicit DispatchSemaphore(long value) : m_value(value) {}
    std::mutex m_mutex;
    std::condition_variable m_cv;
    long m_value;
};

using DispatchSemaphoreRef = std::shared_ptr<DispatchSemaphore>;

// Holds one entry of a dispatch group: entered when made, left exactly once, by leave() or
// at the latest when the guard goes away, whatever path the work takes (an early return, an
// exception, a block that is dropped without running). Share it (std::shared_ptr) to
// carry it into a block; a moved-from guard leaves nothing.
class DispatchGroupGuard
{
public:
    explicit DispatchGroupGuard(DispatchGroupRef group);
    ~DispatchGroupGuard();
    DispatchGroupGuard(DispatchGroupGuard &&other) noexcept;
    DispatchGroupGuard &operator=(DispatchGroupGuard &&other) noexcept;
    DispatchGroupGuard(const DispatchGroupGuard &) = delete;
    DispatchGroupGuard &operator=(const DispatchGroupGuard &) = delete;

    // Leaves the group now; later calls do nothing. Safe from any thread.
    void leave();
    bool hasLeft() const;

private:
    mutable std::mutex m_mutex;
    DispatchGroupRef m_group;
};
