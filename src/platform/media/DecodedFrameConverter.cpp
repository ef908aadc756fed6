#include "platform/media/DecodedFrameConverter.h"

#include "platform/media/FFmpegSupport.h"

#include "platform/image/ColorTags.h"
#include "platform/image/PixelBufferPool.h"

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

AVPixelFormat avFormatFor(OSType format)
{
    switch (format) {
    case kCVPixelFormatType_32BGRA: return AV_PIX_FMT_BGRA;
    case kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange:
    case kCVPixelFormatType_420YpCbCr8BiPlanarFullRange: return AV_PIX_FMT_NV12;
    case kCVPixelFormatType_420YpCbCr10BiPlanarVideoRange: return AV_PIX_FMT_P010LE;
    // Float formats go through 16-bit RGBA and are widened afterwards.
    case kCVPixelFormatType_64RGBAHalf:
    case kCVPixelFormatType_128RGBAFloat: return AV_PIX_FMT_RGBA64LE;
    default: return AV_PIX_FMT_NONE;
    }
}

bool isFullRange(OSType format)
{
    return format != kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange
        && format != kCVPixelFormatType_420YpCbCr10BiPlanarVideoRange;
}

uint16_t floatToHalf(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const uint32_t sign = (bits >> 16) & 0x8000u;
    const int32_t exponent = int32_t((bits >> 23) & 0xff) - 127 + 15;
    uint32_t mantissa = bits & 0x7fffffu;
    if (exponent <= 0) {
        if (exponent < -10)
            return uint16_t(sign);
        mantissa |= 0x800000u;
        const int shift = 14 - exponent;
        uint32_t half = mantissa >> shift;
        if ((mantissa >> (shift - 1)) & 1u)
            ++half;
        return uint16_t(sign | half);
    }
    if (exponent >= 31)
        return uint16_t(sign | 0x7c00u);
    uint32_t half = sign | (uint32_t(exponent) << 10) | (mantissa >> 13);
    if (mantissa & 0x1000u)
        ++half; // rounds up; a carry into the exponent is still correct
    return uint16_t(half);
}

// Rescales the samples of a bi-planar 4:2:0 picture between video levels (luma 16–235,
// chroma 16–240 around 128, scaled up for 10 bits) and full levels. swscale's direct paths
// between same-sized YUV layouts copy samples as they are whatever range is asked for, so
// the levels are converted here instead.
void convertLevels(PixelBuffer &buffer, bool tenBit, bool toFull)
{
    const int bits = tenBit ? 10 : 8;
    const double maximum = double((1 << bits) - 1);
    const double scale = double(1 << (bits - 8));
    const double black = 16.0 * scale, lumaSpan = 219.0 * scale, chromaSpan = 224.0 * scale;
    const double centre = 128.0 * scale;
    auto level = [&](double v, bool chroma) {
        long out;
        // Chroma rounds away from the centre, so that both ends of the range reach 0 and the maximum.
        if (chroma)
            out = long(centre) + std::lround((v - centre) * (toFull ? maximum / chromaSpan : chromaSpan / maximum));
        else
            out = std::lround(toFull ? (v - black) * maximum / lumaSpan : black + v * lumaSpan / maximum);
        return std::clamp(out, 0L, long(maximum));
    };
    std::vector<uint16_t> table[2];
    for (int plane = 0; plane < 2; ++plane) {
        table[plane].resize(size_t(1) << bits);
        for (size_t v = 0; v < table[plane].size(); ++v)
            table[plane][v] = uint16_t(level(double(v), plane == 1));
    }
    for (int plane = 0; plane < 2; ++plane) {
        auto *base = static_cast<uint8_t *>(buffer.baseAddressOfPlane(size_t(plane)));
        if (!base)
            continue;
        const size_t stride = buffer.bytesPerRowOfPlane(size_t(plane));
        const int rows = plane == 0 ? buffer.height() : (buffer.height() + 1) / 2;
        const int samples = plane == 0 ? buffer.width() : (buffer.width() + 1) / 2 * 2;
        for (int y = 0; y < rows; ++y) {
            uint8_t *row = base + size_t(y) * stride;
            for (int x = 0; x < samples; ++x) {
                if (tenBit) {
                    uint16_t word;
                    std::memcpy(&word, row + 2 * x, 2);
                    word = uint16_t(table[plane][word >> 6] << 6);
                    std::memcpy(row + 2 * x, &word, 2);
                } else {
                    row[x] = uint8_t(table[plane][row[x]]);
                }
            }
        }
    }
}

} // namespace

struct DecodedFrameConverter::Private
{
    OSType format = 0;
    int width = 0;
    int height = 0;
    SwsContext *sws = nullptr;
    // The colour details last given to `sws`: setting them rebuilds its tables.
    int swsMatrix = -1;
    int swsSourceRange = -1;
    int swsDestinationRange = -1;
    std::vector<uint16_t> wide; // 16-bit RGBA rows for the float formats
    // Converted pictures are recycled: a fresh, zeroed allocation per frame costs more than
    // the conversion itself at HD sizes (the memory is faulted in anew every time).
    std::shared_ptr<PixelBufferPool> pool;
    // Interleaved chroma planes for planar 4:2:0 frames handed over as '420v'/'420f'.
    AVBufferPool *chromaPool = nullptr;
    size_t chromaPoolSize = 0;
};

DecodedFrameConverter::DecodedFrameConverter(OSType destinationFormat, int width, int height) : d(new Private)
{
    d->format = destinationFormat;
    d->width = width;
    d->height = height;
}

DecodedFrameConverter::~DecodedFrameConverter()
{
    sws_freeContext(d->sws);
    // Buffers still held by pictures keep the pool alive until they come back.
    av_buffer_pool_uninit(&d->chromaPool);
}

bool DecodedFrameConverter::supportsFormat(OSType format)
{
    return avFormatFor(format) != AV_PIX_FMT_NONE && PixelBuffer::formatDescription(format);
}

// The luma plane is the decoder's own (the buffer keeps a reference to the frame); only the
// chroma is interleaved into a recycled plane. Saves copying the largest plane of every
// picture, which at high frame rates is a good part of the reading thread's work.
PixelBufferRef DecodedFrameConverter::wrapPlanar420(const AVFrame *frame, int w, int h)
{
    const int chromaWidth = (w + 1) / 2, chromaHeight = (h + 1) / 2;
    const size_t stride = (size_t(chromaWidth) * 2 + 63) & ~size_t(63);
    const size_t size = stride * size_t(chromaHeight);
    if (!d->chromaPool || d->chromaPoolSize != size) {
        av_buffer_pool_uninit(&d->chromaPool);
        d->chromaPool = av_buffer_pool_init(size, nullptr);
        d->chromaPoolSize = size;
        if (!d->chromaPool)
            return {};
    }
    AVBufferRef *chroma = av_buffer_pool_get(d->chromaPool);
    if (!chroma)
        return {};
    for (int y = 0; y < chromaHeight; ++y) {
        const uint8_t *u = frame->data[1] + size_t(y) * size_t(frame->linesize[1]);
        const uint8_t *v = frame->data[2] + size_t(y) * size_t(frame->linesize[2]);
        uint8_t *out = chroma->data + size_t(y) * stride;
        for (int x = 0; x < chromaWidth; ++x) {
            out[2 * x] = u[x];
            out[2 * x + 1] = v[x];
        }
    }
    AVFrame *held = av_frame_clone(frame);
    if (!held) {
        av_buffer_unref(&chroma);
        return {};
    }
    const std::vector<PixelBuffer::PlaneDescription> planes{{held->data[0], size_t(held->linesize[0])},
                                                            {chroma->data, stride}};
    return PixelBuffer::createWithPlanes(w, h, d->format, planes, [held, chroma]() mutable {
        av_frame_free(&held);
        av_buffer_unref(&chroma);
    });
}

PixelBufferRef DecodedFrameConverter::convert(const AVFrame *frame, const AVCodecParameters *container)
{
    if (!frame || frame->width <= 0 || frame->height <= 0 || frame->format < 0 || !supportsFormat(d->format))
        return {};
    const int w = d->width > 0 ? d->width : frame->width;
    const int h = d->height > 0 ? d->height : frame->height;
    const AVPixelFormat target = avFormatFor(d->format);
    const AVPixelFormat source = AVPixelFormat(frame->format);

    PixelBufferRef buffer;
    const bool rangeMatches = (source != AV_PIX_FMT_NV12 && source != AV_PIX_FMT_P010LE)
        || (frame->color_range == AVCOL_RANGE_JPEG) == isFullRange(d->format);
    if (w == frame->width && h == frame->height && source == target && rangeMatches
        && d->format != kCVPixelFormatType_64RGBAHalf && d->format != kCVPixelFormatType_128RGBAFloat
        && frame->linesize[0] > 0 && (source == AV_PIX_FMT_BGRA || frame->linesize[1] > 0)) {
        // Same layout: hand the decoder's memory over, keeping a reference to the frame.
        AVFrame *held = av_frame_clone(frame);
        if (held) {
            std::vector<PixelBuffer::PlaneDescription> planes;
            planes.push_back({held->data[0], size_t(held->linesize[0])});
            if (source != AV_PIX_FMT_BGRA)
                planes.push_back({held->data[1], size_t(held->linesize[1])});
            buffer = PixelBuffer::createWithPlanes(w, h, d->format, planes, [held]() mutable { av_frame_free(&held); });
        }
    }
    if (!buffer && source == AV_PIX_FMT_YUV420P && target == AV_PIX_FMT_NV12 && w == frame->width
        && h == frame->height && (frame->color_range == AVCOL_RANGE_JPEG) == isFullRange(d->format)
        && frame->linesize[0] > 0 && frame->linesize[1] > 0 && frame->linesize[2] > 0)
        buffer = wrapPlanar420(frame, w, h);
    if (!buffer) {
        if (!d->pool || d->pool->width() != w || d->pool->height() != h)
            d->pool = PixelBufferPool::create(d->format, w, h);
        buffer = d->pool ? d->pool->createPixelBuffer() : nullptr;
        if (!buffer)
            return {};
        SwsContext *sws = sws_getCachedContext(d->sws, frame->width, frame->height, source, w, h, target, SWS_BICUBIC,
                                               nullptr, nullptr, nullptr);
        if (sws != d->sws)
            d->swsMatrix = d->swsSourceRange = d->swsDestinationRange = -1;
        d->sws = sws;
        if (!d->sws)
            return {};
        AVColorSpace matrix = frame->colorspace;
        if (matrix == AVCOL_SPC_UNSPECIFIED && container)
            matrix = container->color_space;
        const int *coefficients = sws_getCoefficients(matrix == AVCOL_SPC_UNSPECIFIED ? SWS_CS_ITU709 : int(matrix));
        int srcRange = frame->color_range == AVCOL_RANGE_JPEG ? 1 : 0;
        const AVPixFmtDescriptor *sourceDesc = av_pix_fmt_desc_get(source);
        if (sourceDesc && (sourceDesc->flags & AV_PIX_FMT_FLAG_RGB))
            srcRange = 1;
        const int matrixIndex = matrix == AVCOL_SPC_UNSPECIFIED ? SWS_CS_ITU709 : int(matrix);
        // YUV to YUV: swscale keeps the levels (it would only honour a range change on some
        // paths) and convertLevels() does it afterwards, the same way on every path.
        const bool yuvToYuv = sourceDesc && !(sourceDesc->flags & AV_PIX_FMT_FLAG_RGB) && sourceDesc->nb_components >= 3
            && (target == AV_PIX_FMT_NV12 || target == AV_PIX_FMT_P010LE);
        const int dstRange = yuvToYuv ? srcRange : (isFullRange(d->format) ? 1 : 0);
        if (matrixIndex != d->swsMatrix || srcRange != d->swsSourceRange || dstRange != d->swsDestinationRange) {
            sws_setColorspaceDetails(d->sws, coefficients, srcRange, coefficients, dstRange, 0, 1 << 16, 1 << 16);
            d->swsMatrix = matrixIndex;
            d->swsSourceRange = srcRange;
            d->swsDestinationRange = dstRange;
        }

        const bool widen = d->format == kCVPixelFormatType_64RGBAHalf || d->format == kCVPixelFormatType_128RGBAFloat;
        uint8_t *dst[4] = {};
        int dstStride[4] = {};
        if (widen) {
            d->wide.assign(size_t(w) * size_t(h) * 4, 0);
            dst[0] = reinterpret_cast<uint8_t *>(d->wide.data());
            dstStride[0] = w * 8;
        } else {
            dst[0] = static_cast<uint8_t *>(buffer->baseAddressOfPlane(0) ? buffer->baseAddressOfPlane(0) : buffer->baseAddress());
            dstStride[0] = int(buffer->isPlanar() ? buffer->bytesPerRowOfPlane(0) : buffer->bytesPerRow());
            if (buffer->isPlanar()) {
                dst[1] = static_cast<uint8_t *>(buffer->baseAddressOfPlane(1));
                dstStride[1] = int(buffer->bytesPerRowOfPlane(1));
            }
        }
        if (sws_scale(d->sws, frame->data, frame->linesize, 0, frame->height, dst, dstStride) <= 0)
            return {};
        if (yuvToYuv && dstRange != (isFullRange(d->format) ? 1 : 0))
            convertLevels(*buffer, target == AV_PIX_FMT_P010LE, isFullRange(d->format));
        if (widen) {
            const bool half = d->format == kCVPixelFormatType_64RGBAHalf;
            for (int y = 0; y < h; ++y) {
                uint8_t *row = static_cast<uint8_t *>(buffer->baseAddress()) + size_t(y) * buffer->bytesPerRow();
                const uint16_t *src = d->wide.data() + size_t(y) * size_t(w) * 4;
                for (int i = 0; i < w * 4; ++i) {
                    // Opaque video: premultiplied equals straight.
                    const float v = float(src[i]) / 65535.0f;
                    if (half)
                        reinterpret_cast<uint16_t *>(row)[i] = floatToHalf(v);
                    else
                        reinterpret_cast<float *>(row)[i] = v;
                }
            }
        }
    }

    AVColorPrimaries primaries = frame->color_primaries;
    AVColorTransferCharacteristic transfer = frame->color_trc;
    AVColorSpace matrix = frame->colorspace;
    if (container) {
        if (primaries == AVCOL_PRI_UNSPECIFIED)
            primaries = container->color_primaries;
        if (transfer == AVCOL_TRC_UNSPECIFIED)
            transfer = container->color_trc;
        if (matrix == AVCOL_SPC_UNSPECIFIED)
            matrix = container->color_space;
    }
    ColorTags::attachToPixelBuffer(*buffer, primaries, transfer, matrix);
    return buffer;
}
