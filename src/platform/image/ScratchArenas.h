#pragma once

#include <cstddef>
#include <memory>
#include <vector>

// Per-thread scratch memory kept by a context across renders, so a preview does not
// allocate and clear strip buffers every frame. Each thread's arena is a stack of blocks:
// nested evaluation takes blocks in order and gives them back in reverse.
class ScratchArenas {
public:
    ScratchArenas();
    ~ScratchArenas();
    ScratchArenas(const ScratchArenas &) = delete;
    ScratchArenas &operator=(const ScratchArenas &) = delete;

    struct Arena {
        std::vector<std::unique_ptr<float[]>> blocks;
        std::vector<size_t> sizes;
        size_t depth = 0;
        float *push(size_t floats);
        void pop() { --depth; }
    };
    // The calling thread's arena.
    Arena &local();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
