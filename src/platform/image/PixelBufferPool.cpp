#include "PixelBufferPool.h"

#include <QMutexLocker>

std::shared_ptr<PixelBufferPool> PixelBufferPool::create(OSType format, int width, int height,
                                                         const QVariantMap &)
{
    // A pool never exists for buffers that cannot be made. Its first buffer waits for the
    // first ask: a pool set up for a path that ends up passing its frames through (an export
    // without effects, a composition of one untransformed clip) would otherwise clear a whole
    // picture nobody draws into, some 33 MB at 2160p.
    if (!PixelBuffer::isCreatable(width, height, format))
        return nullptr;
    return std::shared_ptr<PixelBufferPool>(new PixelBufferPool(format, width, height));
}

PixelBufferPool::PixelBufferPool(OSType format, int width, int height)
    : m_format(format), m_width(width), m_height(height)
{
}

PixelBufferRef PixelBufferPool::createPixelBuffer()
{
    QMutexLocker locker(&m_lock);
    for (const PixelBufferRef &buffer : m_buffers) {
        // use_count 1: only the pool holds it. Other holders can only let go concurrently,
        // never take a new reference (they would need ours), so this test cannot race
        // into reissuing a held buffer.
        if (buffer.use_count() == 1) {
            buffer->removeAllAttachments();
            return buffer;
        }
    }
    PixelBufferRef buffer = PixelBuffer::create(m_width, m_height, m_format);
    if (buffer)
        m_buffers.push_back(buffer);
    return buffer;
}

size_t PixelBufferPool::bufferCount() const
{
    QMutexLocker locker(&m_lock);
    return m_buffers.size();
}

void PixelBufferPool::flush()
{
    QMutexLocker locker(&m_lock);
    std::erase_if(m_buffers, [](const PixelBufferRef &b) { return b.use_count() == 1; });
}
