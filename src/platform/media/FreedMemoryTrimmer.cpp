#include "platform/media/FreedMemoryTrimmer.h"

#include "platform/foundation/ThreadPriority.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

void trimAllocator()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

// The trimming thread, started at the first request; it ends with the program.
class Trimmer
{
public:
    static Trimmer &instance()
    {
        // Never destroyed: a render torn down late in the program's exit may still ask.
        static Trimmer *const trimmer = new Trimmer;
        return *trimmer;
    }

    void request()
    {
        std::lock_guard guard(m_lock);
        m_requested = true;
        if (!m_thread.joinable())
            m_thread = std::thread([this] { run(); });
        m_wake.notify_one();
    }

    void setTrim(std::function<void()> trim)
    {
        std::lock_guard guard(m_lock);
        m_trim = std::move(trim);
    }

    uint64_t finished() const
    {
        std::lock_guard guard(m_lock);
        return m_finished;
    }

private:
    void run()
    {
        // Below the render and decoding threads (a trim holds each arena's lock in turn).
        lowerCurrentThreadPriority();
        std::unique_lock lock(m_lock);
        for (;;) {
            m_wake.wait(lock, [this] { return m_requested; });
            // Every ask made until now is served by this trim.
            m_requested = false;
            const std::function<void()> trim = m_trim;
            lock.unlock();
            if (trim)
                trim();
            else
                trimAllocator();
            lock.lock();
            ++m_finished;
        }
    }

    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    std::function<void()> m_trim;
    bool m_requested = false;
    uint64_t m_finished = 0;
    std::thread m_thread;
};

} // namespace

void FreedMemoryTrimmer::request()
{
    Trimmer::instance().request();
}

void FreedMemoryTrimmer::handLargeFreesBack()
{
#if defined(__GLIBC__)
    // A block of a megabyte or more is mapped on its own and unmapped when freed, and an
    // arena gives back what lies free at its top beyond a megabyte.
    constexpr int kLarge = 1 << 20;
    mallopt(M_MMAP_THRESHOLD, kLarge);
    mallopt(M_TRIM_THRESHOLD, kLarge);
#endif
}

void FreedMemoryTrimmer::setTrimForTesting(std::function<void()> trim)
{
    Trimmer::instance().setTrim(std::move(trim));
}

uint64_t FreedMemoryTrimmer::trimsFinished()
{
    return Trimmer::instance().finished();
}
