#pragma once

// What the program holds of its allocator now, for tests of memory that must be given back.

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's allocator statistics (its header is not always installed).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace testenv {

// Bytes the program has allocated and not freed.
inline long long allocatedBytes()
{
#if defined(__SANITIZE_ADDRESS__)
    return (long long)__sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return (long long)(info.uordblks + info.hblkhd);
#endif
}

} // namespace testenv
