#include "platform/foundation/Dispatch.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <pthread.h>
#include <thread>

namespace {
thread_local QString t_currentLabel;
}

DispatchQueue::DispatchQueue(QString label, bool isMain) : m_label(std::move(label)), m_isMain(isMain) {}

DispatchQueue::~DispatchQueue() = default;

std::shared_ptr<DispatchQueue> DispatchQueue::create(const QString &label)
{
    return std::shared_ptr<DispatchQueue>(new DispatchQueue(label, false));
}

std::shared_ptr<DispatchQueue> DispatchQueue::main()
{
    static std::shared_ptr<DispatchQueue> queue(new DispatchQueue(QStringLiteral("main"), true));
    return queue;
}

void dispatchAsyncMain(DispatchBlock block)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || !block)
        return;
    QMetaObject::invokeMethod(app, std::move(block), Qt::QueuedConnection);
}

void DispatchQueue::async(DispatchBlock block)
{
    // An empty block would throw on the worker, where nothing can catch it.
    if (!block)
        return;
    if (m_isMain) {
        dispatchAsyncMain(std::move(block));
        return;
    }
    bool startWorker = false;
    {
        std::lock_guard lock(m_mutex);
        m_pending.push_back(std::move(block));
        if (!m_workerRunning) {
            m_workerRunning = true;
            startWorker = true;
        }
    }
    if (startWorker) {
        // The worker holds the queue, so a queue whose creator let go still runs its work.
        std::thread([self = shared_from_this()] { self->drain(); }).detach();
    }
}

void DispatchQueue::drain()
{
    // The kernel takes at most 15 bytes and refuses longer names outright.
    const QByteArray name = m_label.toUtf8().left(15);
    pthread_setname_np(pthread_self(), name.constData());
    t_currentLabel = m_label;
    for (;;) {
        DispatchBlock block;
        {
            std::lock_guard lock(m_mutex);
            if (m_pending.empty()) {
                m_workerRunning = false;
                break;
            }
            block = std::move(m_pending.front());
            m_pending.pop_front();
        }
        block();
    }
    t_currentLabel.clear();
}

void DispatchQueue::sync(DispatchBlock block)
{
    if (!block)
        return;
    if (m_isMain) {
        // Without an application object there is no event loop to wait for.
        const QCoreApplication *app = QCoreApplication::instance();
        if (!app || QThread::currentThread() == app->thread()) {
            block();
            return;
        }
    }
    auto done = DispatchSemaphore::create(0);
    async([&block, done] {
        block();
        done->signal();
    });
    done->wait();
}

QString DispatchQueue::currentLabel()
{
    if (!t_currentLabel.isEmpty())
        return t_currentLabel;
    QCoreApplication *app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread())
        return QStringLiteral("main");
    return QString();
}

std::shared_ptr<DispatchGroup> DispatchGroup::create()
{
    return std::shared_ptr<DispatchGroup>(new DispatchGroup());
}

void DispatchGroup::enter()
{
    std::lock_guard lock(m_mutex);
    ++m_count;
}

void DispatchGroup::leave()
{
    std::vector<std::pair<DispatchQueueRef, DispatchBlock>> ready;
    {
        std::lock_guard lock(m_mutex);
        if (m_count == 0)
            return; // unbalanced leave: ignored rather than going negative
        if (--m_count == 0) {
            ready.swap(m_notify);
            m_cv.notify_all();
        }
    }
    for (auto &[queue, block] : ready)
        queue->async(std::move(block));
}

void DispatchGroup::async(const DispatchQueueRef &queue, DispatchBlock block)
{
    if (!queue || !block)
        return;
    enter();
    queue->async([self = shared_from_this(), block = std::move(block)] {
        block();
        self->leave();
    });
}

void DispatchGroup::notify(const DispatchQueueRef &queue, DispatchBlock block)
{
    if (!queue || !block)
        return;
    {
        std::lock_guard lock(m_mutex);
        if (m_count > 0) {
            m_notify.emplace_back(queue, std::move(block));
            return;
        }
    }
    queue->async(std::move(block));
}

bool DispatchGroup::wait(int timeoutMs)
{
    std::unique_lock lock(m_mutex);
    if (timeoutMs < 0) {
        m_cv.wait(lock, [this] { return m_count == 0; });
        return true;
    }
    return m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_count == 0; });
}

int DispatchGroup::count() const
{
    std::lock_guard lock(m_mutex);
    return m_count;
}

std::shared_ptr<DispatchSemaphore> DispatchSemaphore::create(long value)
{
    return std::shared_ptr<DispatchSemaphore>(new DispatchSemaphore(value));
}

void DispatchSemaphore::signal()
{
    std::lock_guard lock(m_mutex);
    ++m_value;
    m_cv.notify_one();
}

bool DispatchSemaphore::wait(int timeoutMs)
{
    std::unique_lock lock(m_mutex);
    if (timeoutMs < 0) {
        m_cv.wait(lock, [this] { return m_value > 0; });
    } else if (!m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_value > 0; })) {
        return false;
    }
    --m_value;
    return true;
}

std::shared_ptr<DispatchCancellationToken> DispatchCancellationToken::create()
{
    return std::shared_ptr<DispatchCancellationToken>(new DispatchCancellationToken);
}

void DispatchCancellationToken::cancel()
{
    std::lock_guard lock(m_mutex);
    if (m_cancelled.load(std::memory_order_relaxed))
        return;
    // Stored before the wakers run: a waker takes its waiter's lock, and the waiter reads
    // the flag under that lock, so it either sees the flag or is woken after the store.
    m_cancelled.store(true, std::memory_order_release);
    for (auto &[id, wake] : m_wakers)
        wake();
}

bool DispatchCancellationToken::isCancelled() const
{
    // Lock-free on purpose: callers ask while holding locks that a waker takes under the
    // token's lock, so taking the token's lock here would invert the order.
    return m_cancelled.load(std::memory_order_acquire);
}

std::uint64_t DispatchCancellationToken::addWaker(std::function<void()> wake)
{
    std::lock_guard lock(m_mutex);
    const std::uint64_t id = m_nextId++;
    if (m_cancelled.load(std::memory_order_relaxed)) {
        if (wake)
            wake();
        return id;
    }
    if (wake)
        m_wakers.emplace(id, std::move(wake));
    return id;
}

void DispatchCancellationToken::removeWaker(std::uint64_t id)
{
    std::lock_guard lock(m_mutex);
    m_wakers.erase(id);
}

DispatchSemaphore::WaitResult DispatchSemaphore::wait(const DispatchCancellationTokenRef &token, int timeoutMs)
{
    // Lock order: the token's, then the semaphore's (the waker takes the semaphore's lock
    // under the token's). This wait never holds its own lock while it adds or removes the
    // waker, and the readiness check reads the token's flag without its lock.
    std::uint64_t waker = 0;
    if (token) {
        waker = token->addWaker([this] {
            std::lock_guard lock(m_mutex);
            m_cv.notify_all();
        });
    }
    WaitResult result = WaitResult::Signalled;
    {
        std::unique_lock lock(m_mutex);
        auto ready = [this, &token] { return m_value > 0 || (token && token->isCancelled()); };
        bool woke = true;
        if (timeoutMs < 0)
            m_cv.wait(lock, ready);
        else
            woke = m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
        if (m_value > 0)
            --m_value;
        else
            result = woke ? WaitResult::Cancelled : WaitResult::TimedOut;
    }
    if (token)
        token->removeWaker(waker);
    return result;
}

DispatchGroupGuard::DispatchGroupGuard(DispatchGroupRef group) : m_group(std::move(group))
{
    if (m_group)
        m_group->enter();
}

DispatchGroupGuard::~DispatchGroupGuard()
{
    leave();
}

DispatchGroupGuard::DispatchGroupGuard(DispatchGroupGuard &&other) noexcept
{
    std::lock_guard lock(other.m_mutex);
    m_group = std::move(other.m_group);
    other.m_group.reset();
}

DispatchGroupGuard &DispatchGroupGuard::operator=(DispatchGroupGuard &&other) noexcept
{
    if (this != &other) {
        leave();
        std::scoped_lock lock(m_mutex, other.m_mutex);
        m_group = std::move(other.m_group);
        other.m_group.reset();
    }
    return *this;
}

void DispatchGroupGuard::leave()
{
    DispatchGroupRef group;
    {
        std::lock_guard lock(m_mutex);
        group = std::move(m_group);
        m_group.reset();
    }
    if (group)
        group->leave();
}

bool DispatchGroupGuard::hasLeft() const
{
    std::lock_guard lock(m_mutex);
    return !m_group;
}
