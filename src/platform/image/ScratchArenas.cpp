#include "ScratchArenas.h"

// Qt's "emit" keyword macro collides with a member of oneTBB's headers.
#pragma push_macro("emit")
#undef emit
#include <tbb/enumerable_thread_specific.h>
#pragma pop_macro("emit")

struct ScratchArenas::Impl {
    tbb::enumerable_thread_specific<Arena> arenas;
};

ScratchArenas::ScratchArenas() : m_impl(std::make_unique<Impl>()) {}
ScratchArenas::~ScratchArenas() = default;

ScratchArenas::Arena &ScratchArenas::local()
{
    return m_impl->arenas.local();
}

float *ScratchArenas::Arena::push(size_t floats)
{
    floats = std::max<size_t>(floats, 4);
    if (depth == blocks.size()) {
        blocks.emplace_back();
        sizes.push_back(0);
    }
    if (sizes[depth] < floats) {
        // Grow with headroom so slightly larger strips do not reallocate each time.
        const size_t size = floats + floats / 4;
        blocks[depth].reset(new float[size]);
        sizes[depth] = size;
    }
    return blocks[depth++].get();
}
