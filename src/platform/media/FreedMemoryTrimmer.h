#pragma once

#include <cstdint>
#include <functional>

// Hands memory the allocator keeps after large frees (a closed decoder's frame pool and
// tables, spread over the arenas of the codec's threads) back to the system, on a thread of
// its own at a low priority: a caller asks and goes on at once. Asks that come while a trim
// is waiting or running are served by the next one, so a burst of closes costs one or two
// trims, never one each.
class FreedMemoryTrimmer
{
public:
    // Asks for a trim soon; returns without waiting. Any thread.
    static void request();

    // Has the allocator hand large blocks back as they are freed, at the program's start.
    // Its own thresholds rise with the largest block freed, after which frames and encoder
    // buffers come from the arenas of the threads that asked, and each arena keeps as much
    // as 64 MB free at its top, which no trim reaches: every export, with threads of its
    // own, left the program larger.
    static void handLargeFreesBack();

    // For tests: the work a trim does (empty: the allocator's own trim) …
    static void setTrimForTesting(std::function<void()> trim);
    // … and how many trims have finished since the program started.
    static uint64_t trimsFinished();
};
