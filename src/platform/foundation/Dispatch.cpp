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
