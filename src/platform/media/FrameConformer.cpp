/*
 * Converts a picture to a wanted pixel format, size and colour space, working in four-float pixels
 * between reading and writing. conform() first settles the target and returns the picture itself
 * if nothing differs; otherwise it makes the output, sets its attachments, then reads, converts
 * colour, resizes if needed and writes. Same-size pictures go in parallel strips, others as one
 * whole image. The colour converter is kept between calls without a lock, so one object serves one
 * conform() at a time.
 */
#include "platform/media/FrameConformer.h"

#include "platform/image/ColorConverter.h"
#include "platform/image/PixelBufferIO.h"

// Qt's emit macro collides with a TBB member name.
#pragma push_macro("emit")
#undef emit
#include <tbb/parallel_for.h>
#pragma pop_macro("emit")

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <atomic>
#include <vector>

namespace frameconformer {

// Rows converted per task: an even count (4:2:0 writes take row pairs) whose floats stay
// in the second-level cache between reading, converting and writing.
constexpr int kStripRows = 16;

} // namespace frameconformer

FrameConformer::FrameConformer(OSType format, int width, int height, ColorSpaceRef colorSpace,
                               PixelBufferPoolSetRef pools)
    : m_format(format), m_width(width), m_height(height), m_colorSpace(std::move(colorSpace)),
      m_pools(std::move(pools))
{
}

// Defined here, where ColorConverter is a complete type, because the unique_ptr member needs that
// to delete it.
FrameConformer::~FrameConformer() = default;

// Keeps one converter, for the latest source, so a run of pictures with the same source reuses it.
// The pointer stays owned by this object and lasts until a call with another source replaces it.
const ColorConverter *FrameConformer::converterFrom(const ColorSpaceRef &source)
{
    if (!m_converter || m_converterSource != source) {
        m_converter = std::make_unique<ColorConverter>(source, m_colorSpace);
        m_converterSource = source;
    }
    return m_converter.get();
}

PixelBufferRef FrameConformer::conform(const PixelBufferRef &picture)
{
    if (!picture)
        return {};
    const OSType format = m_format ? m_format : picture->pixelFormatType();
    const int width = m_width > 0 ? m_width : picture->width();
    const int height = m_height > 0 ? m_height : picture->height();
    const ColorSpaceRef source = ColorSpace::fromAttachments(*picture);
    const bool colourChanges = m_colorSpace && source && !source->equals(*m_colorSpace);
    // The pixels may need no conversion while the labels still do: a picture with no known colour
    // space, or one differing only in its matrix, is written to a new buffer tagged with the
    // target.
    const bool retag = m_colorSpace && (!source || colourChanges
                                        || source->matrix() != m_colorSpace->matrix());
    if (format == picture->pixelFormatType() && width == picture->width() && height == picture->height()
        && !colourChanges && !retag)
        return picture;

    // Every pixel is written below, so a recycled buffer needs no clearing.
    PixelBufferRef out = m_pools ? m_pools->createPixelBuffer(format, width, height)
                                 : PixelBuffer::create(width, height, format);
    if (!out)
        return {};
    if (m_colorSpace) {
        out->setAttachment(kCVImageBufferColorPrimariesKey, m_colorSpace->primaries(), AttachmentMode::ShouldPropagate);
        out->setAttachment(kCVImageBufferTransferFunctionKey, m_colorSpace->transfer(), AttachmentMode::ShouldPropagate);
        QString matrix = m_colorSpace->matrix();
        // A target that names no matrix leaves the picture's own matrix tag in force, if it has
        // one.
        if (matrix.isEmpty())
            matrix = picture->attachment(kCVImageBufferYCbCrMatrixKey).toString();
        if (!matrix.isEmpty())
            out->setAttachment(kCVImageBufferYCbCrMatrixKey, matrix, AttachmentMode::ShouldPropagate);
        out->setAttachment(kCVImageBufferCGColorSpaceKey, QVariant::fromValue(m_colorSpace),
                           AttachmentMode::ShouldPropagate);
    } else {
        PixelBuffer::propagateAttachments(*picture, *out);
    }
    const ColorConverter *converter = colourChanges ? converterFrom(source) : nullptr;
    // An identity conversion would only cost time, so the rows go straight from read to write.
    if (converter && converter->isIdentity())
        converter = nullptr;

    const int sw = picture->width(), sh = picture->height();
    if (sw == width && sh == height) {
        // Same size: each strip read, converted and written while it is in cache.
        const int strips = (sh + frameconformer::kStripRows - 1) / frameconformer::kStripRows;
        // Shared by the strips: one failure drops the whole picture, though the other strips still
        // run.
        std::atomic<bool> ok = true;
        tbb::parallel_for(0, strips, [&](int s) {
            // One buffer per worker thread, reused from strip to strip to avoid an allocation each
            // time.
            thread_local std::vector<float> rows;
            const int first = s * frameconformer::kStripRows;
            // The last strip may be short: 1080 rows make 68 strips, the last of 8 rows.
            const int count = std::min(frameconformer::kStripRows, sh - first);
            rows.resize(size_t(sw) * size_t(count) * 4);
            if (!PixelBufferIO::readRows(*picture, first, count, rows.data(), size_t(sw) * 4)) {
                ok = false;
                return;
            }
            if (converter)
                converter->convertPremultiplied(rows.data(), size_t(sw) * size_t(count));
            if (!PixelBufferIO::writeRows(*out, first, count, rows.data(), size_t(sw) * 4))
                ok = false;
        });
        return ok ? out : nullptr;
    }

    std::vector<float> rows(size_t(sw) * size_t(sh) * 4);
    if (!PixelBufferIO::readRows(*picture, 0, sh, rows.data(), size_t(sw) * 4))
        return {};
    if (converter)
        converter->convertPremultiplied(rows.data(), size_t(sw) * size_t(sh));
    cv::Mat from(sh, sw, CV_32FC4, rows.data());
    cv::Mat to;
    // Area averaging is used only when both sides shrink; 1920x1080 to 1280x1080 stays bilinear.
    const bool shrinking = width < sw && height < sh;
    cv::resize(from, to, cv::Size(width, height), 0, 0, shrinking ? cv::INTER_AREA : cv::INTER_LINEAR);
    // writeRows is given a stride of exactly width * 4 floats, so the rows must lie without gaps.
    if (!to.isContinuous())
        to = to.clone();
    if (!PixelBufferIO::writeRows(*out, 0, height, to.ptr<float>(0), size_t(width) * 4))
        return {};
    return out;
}
