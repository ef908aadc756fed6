/*
 * Looks up or makes the pool for a format and size, then lets that pool hand out the buffer. The
 * set's lock guards the map and each pool's lock its own buffers; where both are held, the set's
 * is taken first.
 */
#include "PixelBufferPoolSet.h"

#include <QMutexLocker>

PixelBufferPoolSetRef PixelBufferPoolSet::create()
{
    return PixelBufferPoolSetRef(new PixelBufferPoolSet);
}

std::shared_ptr<PixelBufferPool> PixelBufferPoolSet::poolFor(OSType format, int width, int height)
{
    QMutexLocker locker(&m_lock);
    const auto key = std::make_tuple(format, width, height);
    const auto it = m_pools.find(key);
    if (it != m_pools.end())
        return it->second;
    std::shared_ptr<PixelBufferPool> pool = PixelBufferPool::create(format, width, height);
    // A refused format or size gets no entry, so the loops below can dereference every pool
    // unchecked.
    if (pool)
        m_pools.emplace(key, pool);
    return pool;
}

PixelBufferRef PixelBufferPoolSet::createPixelBuffer(OSType format, int width, int height)
{
    // This reference keeps the pool alive if flush() erases its entry before the buffer is made.
    const std::shared_ptr<PixelBufferPool> pool = poolFor(format, width, height);
    return pool ? pool->createPixelBuffer() : nullptr;
}

void PixelBufferPoolSet::flush()
{
    QMutexLocker locker(&m_lock);
    for (auto it = m_pools.begin(); it != m_pools.end();) {
        it->second->flush();
        // With three buffers and one still held, the count is 1 and the pool stays; a pool that
        // never made a buffer goes too.
        if (it->second->bufferCount() == 0)
            it = m_pools.erase(it);
        else
            ++it;
    }
}

size_t PixelBufferPoolSet::bufferCount() const
{
    QMutexLocker locker(&m_lock);
    size_t count = 0;
    for (const auto &[key, pool] : m_pools)
        count += pool->bufferCount();
    return count;
}

size_t PixelBufferPoolSet::bufferCount(OSType format, int width, int height) const
{
    QMutexLocker locker(&m_lock);
    const auto it = m_pools.find(std::make_tuple(format, width, height));
    return it != m_pools.end() ? it->second->bufferCount() : 0;
}
