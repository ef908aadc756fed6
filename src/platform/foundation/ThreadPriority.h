#pragma once

#include <functional>

// Puts the calling thread below the program's other work, and with it every thread it starts
// from now on (they inherit its priority): for work the user does not wait on, such as
// pictures made in the background, which must not take the processors from playback. Not
// the idle class: such a thread may hold a lock others need, and one that only runs on an
// idle processor could hold it for as long as the processors stay busy. The priority cannot
// be raised again; a thread that lowers it keeps it to its end. The thread also gives way to
// foreground work from now on (see ForegroundWork::giveWay).
void lowerCurrentThreadPriority();

// Work the user is watching as it happens and that needs the processors it can get: a
// preview playing ahead of what has been decoded for it. A lower priority alone does not keep
// background work off the processors it needs: on two cores, a 4K picture decoded in the
// background at a lower priority still took a third of them from a playing 4K preview, which
// fell behind its clock. While any claim is held, the threads that lowered their priority
// wait between the steps of their work (each decoded picture) instead.
class ForegroundWork
{
public:
    // Held while the foreground work needs the processors; let go when it goes (or is reset).
    class Claim
    {
    public:
        Claim() = default;
        ~Claim() { reset(); }
        Claim(Claim &&other) noexcept : m_held(other.m_held) { other.m_held = false; }
        Claim &operator=(Claim &&other) noexcept;
        Claim(const Claim &) = delete;
        Claim &operator=(const Claim &) = delete;

        bool isHeld() const { return m_held; }
        void reset();

    private:
        friend class ForegroundWork;
        bool m_held = false;
    };

    // A new claim, held until it goes.
    static Claim claim();
    // Whether any claim is held now.
    static bool isClaimed();

    // Between two steps of a thread's work. On a thread that lowered its priority: waits while
    // any claim is held, until `interrupted` answers true (asked now and then), and never
    // longer than kLongestWait in one call, so that background work held back by a preview
    // that never catches up still ends (a picture in a second). At once on other threads.
    static void giveWay(const std::function<bool()> &interrupted = {});
    static constexpr int kLongestWaitMs = 1000;
};
