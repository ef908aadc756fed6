/*
 * Feeds pictures with presentation times to a writer input and lends out a buffer pool for frames
 * the caller draws. The pool is made lazily under a lock, on the first request after the writer
 * has started, and then kept; appending does not depend on it.
 */
#include "platform/media/AssetWriterInputPixelBufferAdaptor.h"

#include "platform/media/PixelBufferAttributes.h"

#include <cmath>

AssetWriterInputPixelBufferAdaptor::AssetWriterInputPixelBufferAdaptor(AssetWriterInputRef input, QVariantMap attributes)
    : m_input(std::move(input)), m_attributes(std::move(attributes))
{
}

AssetWriterInputPixelBufferAdaptorRef AssetWriterInputPixelBufferAdaptor::assetWriterInputPixelBufferAdaptorWithAssetWriterInput(
    const AssetWriterInputRef &input, const QVariantMap &sourcePixelBufferAttributes)
{
    if (!input || input->mediaType() != MediaTypeVideo)
        return {};
    return AssetWriterInputPixelBufferAdaptorRef(new AssetWriterInputPixelBufferAdaptor(input, sourcePixelBufferAttributes));
}

std::shared_ptr<PixelBufferPool> AssetWriterInputPixelBufferAdaptor::pixelBufferPool() const
{
    std::lock_guard guard(m_lock);
    if (m_poolMade)
        return m_pool;
    if (!m_input->writerHasStarted())
        return {};
    // Set before the pool is made, so a null result is remembered too and later calls return it
    // without trying again.
    m_poolMade = true;
    auto side = [this](const char *key, int fallback) {
        bool ok = false;
        const double v = m_attributes.value(QString::fromLatin1(key)).toDouble(&ok);
        // The range is checked before the cast to int: 1920.7 gives 1920, while 0, 20000 or a
        // missing value gives the fallback.
        return ok && std::isfinite(v) && v >= 1 && v <= 16384 ? int(v) : fallback;
    };
    const OSType format = pixelFormatTypeFromAttributes(m_attributes, kCVPixelFormatType_32BGRA);
    m_pool = PixelBufferPool::create(format, side(kCVPixelBufferWidthKey, m_input->encodedWidth()),
                                     side(kCVPixelBufferHeightKey, m_input->encodedHeight()), m_attributes);
    return m_pool;
}

bool AssetWriterInputPixelBufferAdaptor::appendPixelBuffer(const PixelBufferRef &pixelBuffer,
                                                           const MediaTime &presentationTime)
{
    return m_input->appendPixelBuffer(pixelBuffer, presentationTime, MediaTime::invalid());
}
