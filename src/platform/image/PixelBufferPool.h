#pragma once

// Recycles buffers of one format and size. The pool keeps its own reference to every buffer
// it has made; a buffer is handed out again only once that reference is the last one, so a
// frame still held by an image, a queue or the display is never overwritten.

#include "PixelBuffer.h"

#include <QMutex>
#include <QVariantMap>

#include <memory>
#include <vector>

class PixelBufferPool
{
public:
    // Null for sizes or formats PixelBuffer::create refuses. Other attributes (memory
    // compatibility flags and the like) have no meaning here and are ignored.
    static std::shared_ptr<PixelBufferPool> create(OSType format, int width, int height,
                                                   const QVariantMap &otherAttributes = {});

    // A free pooled buffer (its attachments cleared, pixels as last written) or a new one;
    // null only when memory runs out.
    PixelBufferRef createPixelBuffer();

    OSType pixelFormatType() const { return m_format; }
    int width() const { return m_width; }
    int height() const { return m_height; }

    // Drops the pool's references to buffers nobody holds.
    void flush();
    // Buffers the pool holds, in use or free.
    size_t bufferCount() const;

private:
    PixelBufferPool(OSType format, int width, int height);

    OSType m_format;
    int m_width;
    int m_height;
    mutable QMutex m_lock;
    std::vector<PixelBufferRef> m_buffers;
};
