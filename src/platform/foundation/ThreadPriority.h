#pragma once

// Puts the calling thread below the program's other work, and with it every thread it starts
// from now on (they inherit its priority): for work the user does not wait on, such as
// pictures made in the background, which must not take the processors from playback. Not
// the idle class: such a thread may hold a lock others need, and one that only runs on an
// idle processor could hold it for as long as the processors stay busy. The priority cannot
// be raised again; a thread that lowers it keeps it to its end.
void lowerCurrentThreadPriority();
