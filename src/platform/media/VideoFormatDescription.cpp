/*
 * Derives a format description from a pixel buffer, and tests whether a description still fits a
 * buffer. Both directions walk the same list of colour tag keys, so a tag copied by one is
 * compared by the other.
 */
#include "platform/media/VideoFormatDescription.h"

namespace {
const char *const kTagKeys[] = {kCVImageBufferColorPrimariesKey, kCVImageBufferTransferFunctionKey,
                                kCVImageBufferYCbCrMatrixKey};
}

FormatDescriptionRef VideoFormatDescription::createForImageBuffer(const PixelBuffer *buffer)
{
    if (!buffer)
        return {};
    std::shared_ptr<VideoFormatDescription> d(new VideoFormatDescription);
    d->m_mediaType = MediaTypeVideo;
    d->m_subType = buffer->pixelFormatType();
    d->m_width = buffer->width();
    d->m_height = buffer->height();
    for (const char *key : kTagKeys) {
        const QVariant v = buffer->attachment(QString::fromLatin1(key));
        // A tag the buffer lacks gets no extension, which matchesImageBuffer() then takes as no
        // contradiction.
        if (v.isValid())
            d->m_extensions.insert(QString::fromLatin1(key), v);
    }
    // A format without an entry gets neither extension; the range is recorded for YCbCr formats
    // only.
    if (const PixelBuffer::FormatDescription *f = PixelBuffer::formatDescription(buffer->pixelFormatType())) {
        d->m_extensions.insert(kFormatDescriptionExtension_BitsPerComponent, f->bitsPerComponent);
        if (f->yCbCr)
            d->m_extensions.insert(kFormatDescriptionExtension_FullRangeVideo, !f->videoRange);
    }
    return d;
}

bool VideoFormatDescription::matchesImageBuffer(const FormatDescription &description, const PixelBuffer &buffer)
{
    if (description.mediaType() != MediaTypeVideo || description.mediaSubType() != buffer.pixelFormatType()
        || description.width() != buffer.width() || description.height() != buffer.height())
        return false;
    for (const char *key : kTagKeys) {
        const QVariant declared = description.extension(QString::fromLatin1(key));
        const QVariant actual = buffer.attachment(QString::fromLatin1(key));
        // Only tags present on both sides can disagree: a tagged description still matches an
        // untagged buffer. Values are compared as text, so the variants' types need not agree.
        if (declared.isValid() && actual.isValid() && declared.toString() != actual.toString())
            return false;
    }
    return true;
}
