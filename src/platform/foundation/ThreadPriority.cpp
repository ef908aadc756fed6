#include "platform/foundation/ThreadPriority.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>

#if defined(__linux__)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace threadpriority {

// Set once a thread lowers its priority: only such threads give way.
thread_local bool background = false;

struct Claims
{
    std::mutex lock;
    std::condition_variable released;
    // Changed under the lock, for the waiters; read without it where no claim is the common
    // answer (a background thread between two packets).
    std::atomic<int> held{0};
};

Claims &claims()
{
    static Claims shared;
    return shared;
}

// How often a waiting thread asks whether it is interrupted.
constexpr auto kLookEvery = std::chrono::milliseconds(20);

} // namespace threadpriority

void lowerCurrentThreadPriority()
{
#if defined(__linux__)
    // A thread's nice value is its own on Linux, and threads created later copy it. Ten
    // below where the thread stands (as far as there is room), so that a program started
    // at a lower priority still keeps its background work below its own.
    const auto thread = static_cast<id_t>(syscall(SYS_gettid));
    errno = 0;
    const int now = getpriority(PRIO_PROCESS, thread);
    if (errno == 0)
        setpriority(PRIO_PROCESS, thread, std::min(now + 10, 19));
#endif
    threadpriority::background = true;
}

ForegroundWork::Claim &ForegroundWork::Claim::operator=(Claim &&other) noexcept
{
    if (this != &other) {
        reset();
        m_held = other.m_held;
        other.m_held = false;
    }
    return *this;
}

void ForegroundWork::Claim::reset()
{
    if (!m_held)
        return;
    m_held = false;
    threadpriority::Claims &c = threadpriority::claims();
    std::lock_guard guard(c.lock);
    if (--c.held == 0)
        c.released.notify_all();
}

ForegroundWork::Claim ForegroundWork::claim()
{
    threadpriority::Claims &c = threadpriority::claims();
    std::lock_guard guard(c.lock);
    ++c.held;
    Claim claim;
    claim.m_held = true;
    return claim;
}

bool ForegroundWork::isClaimed()
{
    return threadpriority::claims().held.load() > 0;
}

void ForegroundWork::giveWay(const std::function<bool()> &interrupted)
{
    threadpriority::Claims &c = threadpriority::claims();
    if (!threadpriority::background || c.held.load() == 0)
        return;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLongestWaitMs);
    std::unique_lock guard(c.lock);
    while (c.held > 0 && std::chrono::steady_clock::now() < until) {
        if (interrupted) {
            // Asked without the lock: the answer may take locks of its own.
            guard.unlock();
            const bool stop = interrupted();
            guard.lock();
            if (stop)
                return;
        }
        c.released.wait_until(guard, std::min(until, std::chrono::steady_clock::now() + threadpriority::kLookEvery),
                              [&] { return c.held == 0; });
    }
}
