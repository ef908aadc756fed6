#include "platform/media/FrameConformer.h"

#include "platform/image/ColorConverter.h"
#include "platform/image/PixelBufferIO.h"

#include <opencv2/imgproc.hpp>

#include <cstring>
#include <vector>

FrameConformer::FrameConformer(OSType format, int width, int height, ColorSpaceRef colorSpace)
    : m_format(format), m_width(width), m_height(height), m_colorSpace(std::move(colorSpace))
{
}

FrameConformer::~FrameConformer() = default;

PixelBufferRef FrameConformer::conform(const PixelBufferRef &picture)
{
    if (!picture)
        return {};
    const OSType format = m_format ? m_format : picture->pixelFormatType();
    const int width = m_width > 0 ? m_width : picture->width();
    const int height = m_height > 0 ? m_height : picture->height();
    const ColorSpaceRef source = ColorSpace::fromAttachments(*picture);
    const bool colourChanges = m_colorSpace && source && !source->equals(*m_colorSpace);
    const bool retag = m_colorSpace && (!source || colourChanges
                                        || source->matrix() != m_colorSpace->matrix());
    if (format == picture->pixelFormatType() && width == picture->width() && height == picture->height()
        && !colourChanges && !retag)
        return picture;

    PixelBufferRef out = PixelBuffer::create(width, height, format);
    if (!out)
        return {};
    if (m_colorSpace) {
        out->setAttachment(kCVImageBufferColorPrimariesKey, m_colorSpace->primaries(), AttachmentMode::ShouldPropagate);
        out->setAttachment(kCVImageBufferTransferFunctionKey, m_colorSpace->transfer(), AttachmentMode::ShouldPropagate);
        QString matrix = m_colorSpace->matrix();
        if (matrix.isEmpty())
            matrix = picture->attachment(kCVImageBufferYCbCrMatrixKey).toString();
        if (!matrix.isEmpty())
            out->setAttachment(kCVImageBufferYCbCrMatrixKey, matrix, AttachmentMode::ShouldPropagate);
        out->setAttachment(kCVImageBufferCGColorSpaceKey, QVariant::fromValue(m_colorSpace),
                           AttachmentMode::ShouldPropagate);
    } else {
        PixelBuffer::propagateAttachments(*picture, *out);
    }

    const int sw = picture->width(), sh = picture->height();
    std::vector<float> rows(size_t(sw) * size_t(sh) * 4);
    if (!PixelBufferIO::readRows(*picture, 0, sh, rows.data(), size_t(sw) * 4))
        return {};
    if (colourChanges) {
        if (!m_converter || m_converterSource != source) {
            m_converter = std::make_unique<ColorConverter>(source, m_colorSpace);
            m_converterSource = source;
        }
        m_converter->convertPremultiplied(rows.data(), size_t(sw) * size_t(sh));
    }
    if (sw != width || sh != height) {
        cv::Mat from(sh, sw, CV_32FC4, rows.data());
        cv::Mat to;
        const bool shrinking = width < sw && height < sh;
        cv::resize(from, to, cv::Size(width, height), 0, 0, shrinking ? cv::INTER_AREA : cv::INTER_LINEAR);
        std::vector<float> scaled(size_t(width) * size_t(height) * 4);
        for (int y = 0; y < height; ++y)
            std::memcpy(scaled.data() + size_t(y) * size_t(width) * 4, to.ptr<float>(y), size_t(width) * 4 * sizeof(float));
        rows.swap(scaled);
    }
    if (!PixelBufferIO::writeRows(*out, 0, height, rows.data(), size_t(width) * 4))
        return {};
    return out;
}
