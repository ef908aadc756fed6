/*
 * Makes a FIFO on disk and runs a step on the caller's thread while a second thread stands by to
 * free it if it overruns.
 */
#include "NamedPipe.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

NamedPipe::NamedPipe(const QString &path) : m_path(path)
{
    QFile::remove(path);
    m_made = ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

NamedPipe::~NamedPipe()
{
    QFile::remove(m_path);
}

bool NamedPipe::returnsWithoutWaiting(const std::function<void()> &step, int milliseconds) const
{
    std::mutex mutex;
    std::condition_variable returned;
    bool done = false;
    std::atomic<bool> freed{false};
    const QByteArray name = QFile::encodeName(m_path);
    std::thread watch([&] {
        std::unique_lock lock(mutex);
        if (returned.wait_for(lock, std::chrono::milliseconds(milliseconds), [&] { return done; }))
            return;
        // A reader waiting in open() counts as a reader: a writer's open then succeeds and
        // wakes it, and its close ends the reader's reads.
        while (!done) {
            lock.unlock();
            // With O_NONBLOCK this open fails at once while no reader has the pipe, so the watcher
            // can't get stuck here and hold up join().
            const int fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                freed = true;
                ::close(fd);
            }
            lock.lock();
            // Tries again every 20 ms, as the step may open the pipe anew after one wait was
            // ended.
            returned.wait_for(lock, std::chrono::milliseconds(20), [&] { return done; });
        }
    });
    step();
    {
        std::lock_guard lock(mutex);
        // Set under the mutex, so the watcher can't miss it between its test and its sleep.
        done = true;
    }
    returned.notify_all();
    watch.join();
    return !freed;
}
