#pragma once

// The buffer pools of one group of renderers (a player's pipelines, its outputs and the
// preview's drawing buffers): one pool per format and size, made on first use and shared by
// whoever asks for that format and size, so that a buffer one pipeline lets go of is the
// next one another is given, without clearing it (see PixelBufferPool). Thread-safe.

#include "PixelBufferPool.h"

#include <QMutex>

#include <map>
#include <memory>
#include <tuple>

class PixelBufferPoolSet;
using PixelBufferPoolSetRef = std::shared_ptr<PixelBufferPoolSet>;

class PixelBufferPoolSet
{
public:
    static PixelBufferPoolSetRef create();

    // The pool of that format and size; null for sizes or formats PixelBuffer refuses.
    std::shared_ptr<PixelBufferPool> poolFor(OSType format, int width, int height);
    // A buffer from that pool: a free one as its last user left it, else a new one; null
    // when the pool cannot exist or memory runs out.
    PixelBufferRef createPixelBuffer(OSType format, int width, int height);

    // Drops every pool's references to buffers nobody holds, and pools left empty.
    void flush();
    // Buffers the pools hold (in use or free), over all formats and sizes.
    size_t bufferCount() const;
    // Those of one format and size (0 when it has no pool).
    size_t bufferCount(OSType format, int width, int height) const;

private:
    PixelBufferPoolSet() = default;

    mutable QMutex m_lock;
    std::map<std::tuple<OSType, int, int>, std::shared_ptr<PixelBufferPool>> m_pools;
};
