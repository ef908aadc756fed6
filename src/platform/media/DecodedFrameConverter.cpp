#include "platform/media/DecodedFrameConverter.h"

#include "platform/media/FFmpegSupport.h"

#include "platform/image/ColorTags.h"

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/cpu.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace decodedframeconverter {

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

// Maps a Y'CbCr sample between bit depths and between video levels (luma 16–235, chroma
// 16–240 around 128, times 4 in 10 bits) and full levels (the whole code range; chroma spans
// 2^n − 1 codes around 2^(n−1)). Chroma rounds away from the centre, so that both ends of
// the range reach 0 and the maximum.
int mapLevel(double value, bool chroma, int fromBits, bool fromFull, int toBits, bool toFull)
{
    auto span = [&](int bits, bool full) {
        const double unit = double(1 << (bits - 8));
        return full ? double((1 << bits) - 1) : (chroma ? 224.0 : 219.0) * unit;
    };
    const double maximum = double((1 << toBits) - 1);
    long out;
    if (chroma) {
        const double centreIn = double(1 << (fromBits - 1)), centreOut = double(1 << (toBits - 1));
        out = long(centreOut) + std::lround((value - centreIn) * span(toBits, toFull) / span(fromBits, fromFull));
    } else {
        const double blackIn = fromFull ? 0.0 : 16.0 * double(1 << (fromBits - 8));
        const double blackOut = toFull ? 0.0 : 16.0 * double(1 << (toBits - 8));
        out = std::lround(blackOut + (value - blackIn) * span(toBits, toFull) / span(fromBits, fromFull));
    }
    return int(std::clamp(out, 0L, long(maximum)));
}

// Lookup tables of mapLevel for every source code, luma [0] and chroma [1], holding the
// stored form of the result (10-bit values in the top bits of their word).
struct LevelTables
{
    int fromBits = 0, toBits = 0;
    bool fromFull = false, toFull = false;
    std::vector<uint16_t> table[2];

    void prepare(int fromBits_, bool fromFull_, int toBits_, bool toFull_)
    {
        if (fromBits == fromBits_ && fromFull == fromFull_ && toBits == toBits_ && toFull == toFull_
            && !table[0].empty())
            return;
        fromBits = fromBits_;
        fromFull = fromFull_;
        toBits = toBits_;
        toFull = toFull_;
        const int shift = toBits == 10 ? 6 : 0;
        for (int plane = 0; plane < 2; ++plane) {
            table[plane].resize(size_t(1) << fromBits);
            for (size_t v = 0; v < table[plane].size(); ++v)
                table[plane][v] = uint16_t(mapLevel(double(v), plane == 1, fromBits, fromFull, toBits, toFull) << shift);
        }
    }
};

// How a source frame's Y'CbCr 4:2:0 samples are laid out, for the same-size conversions
// done here rather than by swscale.
struct Yuv420Layout
{
    bool semiPlanar = false; // NV12 / P010: interleaved CbCr
    int bits = 8;
    bool msbAligned = false; // P010: value in the top bits of the word
};

bool yuv420Layout(AVPixelFormat format, Yuv420Layout *layout)
{
    switch (format) {
    case AV_PIX_FMT_YUV420P:
    case AV_PIX_FMT_YUVJ420P: *layout = {false, 8, false}; return true;
    case AV_PIX_FMT_YUV420P10LE: *layout = {false, 10, false}; return true;
    case AV_PIX_FMT_NV12: *layout = {true, 8, false}; return true;
    case AV_PIX_FMT_P010LE: *layout = {true, 10, true}; return true;
    default: return false;
    }
}

inline int readSample(const uint8_t *row, int index, const Yuv420Layout &layout)
{
    if (layout.bits == 8)
        return row[index];
    uint16_t word;
    std::memcpy(&word, row + 2 * index, 2);
    return layout.msbAligned ? word >> 6 : word & 0x3ff;
}

inline void writeSample(uint8_t *row, int index, bool wide, uint16_t value)
{
    if (wide)
        std::memcpy(row + 2 * index, &value, 2);
    else
        row[index] = uint8_t(value);
}

// A same-size 4:2:0 frame into a bi-planar picture, sample by sample through the tables:
// exact level and depth changes. swscale's direct paths between same-sized Y'CbCr layouts
// keep the levels whatever range is asked for, and its depth change (v · 1023 / 255) does
// not keep video levels (240 → 963, not 960) nor the unused low bits of 'x420' clear.
void convertYuv420(const AVFrame *frame, const Yuv420Layout &layout, const LevelTables &levels, PixelBuffer &buffer)
{
    const bool wide = levels.toBits == 10;
    const int w = buffer.width(), h = buffer.height();
    auto *luma = static_cast<uint8_t *>(buffer.baseAddressOfPlane(0));
    auto *chroma = static_cast<uint8_t *>(buffer.baseAddressOfPlane(1));
    const size_t lumaStride = buffer.bytesPerRowOfPlane(0), chromaStride = buffer.bytesPerRowOfPlane(1);
    const uint16_t *lumaTable = levels.table[0].data(), *chromaTable = levels.table[1].data();
    // 8 bits to 8 bits at the same levels is the common case (a decoder frame copied because
    // too many are lent out): the tables are the identity, so rows are copied as they are.
    const bool identity = layout.bits == 8 && !wide && levels.fromFull == levels.toFull;
    if (identity) {
        for (int y = 0; y < h; ++y)
            std::memcpy(luma + size_t(y) * lumaStride, frame->data[0] + size_t(y) * size_t(frame->linesize[0]), size_t(w));
        const int chromaWidth = (w + 1) / 2, chromaHeight = (h + 1) / 2;
        for (int y = 0; y < chromaHeight; ++y) {
            uint8_t *out = chroma + size_t(y) * chromaStride;
            if (layout.semiPlanar) {
                std::memcpy(out, frame->data[1] + size_t(y) * size_t(frame->linesize[1]), size_t(2 * chromaWidth));
                continue;
            }
            const uint8_t *u = frame->data[1] + size_t(y) * size_t(frame->linesize[1]);
            const uint8_t *v = frame->data[2] + size_t(y) * size_t(frame->linesize[2]);
            for (int x = 0; x < chromaWidth; ++x) {
                out[2 * x] = u[x];
                out[2 * x + 1] = v[x];
            }
        }
        return;
    }
    for (int y = 0; y < h; ++y) {
        const uint8_t *in = frame->data[0] + size_t(y) * size_t(frame->linesize[0]);
        uint8_t *out = luma + size_t(y) * lumaStride;
        for (int x = 0; x < w; ++x)
            writeSample(out, x, wide, lumaTable[readSample(in, x, layout)]);
    }
    const int chromaWidth = (w + 1) / 2, chromaHeight = (h + 1) / 2;
    for (int y = 0; y < chromaHeight; ++y) {
        uint8_t *out = chroma + size_t(y) * chromaStride;
        if (layout.semiPlanar) {
            const uint8_t *in = frame->data[1] + size_t(y) * size_t(frame->linesize[1]);
            for (int x = 0; x < 2 * chromaWidth; ++x)
                writeSample(out, x, wide, chromaTable[readSample(in, x, layout)]);
        } else {
            const uint8_t *u = frame->data[1] + size_t(y) * size_t(frame->linesize[1]);
            const uint8_t *v = frame->data[2] + size_t(y) * size_t(frame->linesize[2]);
            for (int x = 0; x < chromaWidth; ++x) {
                writeSample(out, 2 * x, wide, chromaTable[readSample(u, x, layout)]);
                writeSample(out, 2 * x + 1, wide, chromaTable[readSample(v, x, layout)]);
            }
        }
    }
}

// Passes a bi-planar picture written by swscale through the tables in place (same depth in
// and out): the level change swscale leaves out, and for 10 bits the low bits it may set.
void remapInPlace(PixelBuffer &buffer, const LevelTables &levels)
{
    const bool wide = levels.toBits == 10;
    for (int plane = 0; plane < 2; ++plane) {
        auto *base = static_cast<uint8_t *>(buffer.baseAddressOfPlane(size_t(plane)));
        if (!base)
            continue;
        const uint16_t *table = levels.table[plane].data();
        const size_t stride = buffer.bytesPerRowOfPlane(size_t(plane));
        const int rows = plane == 0 ? buffer.height() : (buffer.height() + 1) / 2;
        const int samples = plane == 0 ? buffer.width() : (buffer.width() + 1) / 2 * 2;
        for (int y = 0; y < rows; ++y) {
            uint8_t *row = base + size_t(y) * stride;
            for (int x = 0; x < samples; ++x) {
                if (wide) {
                    uint16_t word;
                    std::memcpy(&word, row + 2 * x, 2);
                    word = table[word >> 6];
                    std::memcpy(row + 2 * x, &word, 2);
                } else {
                    row[x] = uint8_t(table[row[x]]);
                }
            }
        }
    }
}

// One plane of 8-bit samples halved each way, every output sample the rounded mean of its
// 2 × 2 input samples. `width` and `height` are the output's.
void halvePlane(const uint8_t *in, size_t inStride, uint8_t *out, size_t outStride, int width, int height)
{
    for (int y = 0; y < height; ++y) {
        const uint8_t *top = in + size_t(2 * y) * inStride;
        const uint8_t *bottom = top + inStride;
        uint8_t *row = out + size_t(y) * outStride;
        int x = 0;
#if defined(__SSE2__)
        const __m128i evenMask = _mm_set1_epi16(0x00ff);
        const __m128i two = _mm_set1_epi16(2);
        // Sixteen outputs from thirty-two inputs of each row: the even and odd samples of
        // both rows added as 16-bit words, then rounded and packed back to bytes.
        auto eight = [&](const uint8_t *t, const uint8_t *b) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(t));
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b));
            const __m128i sum = _mm_add_epi16(_mm_add_epi16(_mm_and_si128(a, evenMask), _mm_srli_epi16(a, 8)),
                                              _mm_add_epi16(_mm_and_si128(c, evenMask), _mm_srli_epi16(c, 8)));
            return _mm_srli_epi16(_mm_add_epi16(sum, two), 2);
        };
        for (; x + 16 <= width; x += 16) {
            const __m128i low = eight(top + 2 * x, bottom + 2 * x);
            const __m128i high = eight(top + 2 * x + 16, bottom + 2 * x + 16);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(row + x), _mm_packus_epi16(low, high));
        }
#endif
        for (; x < width; ++x)
            row[x] = uint8_t((top[2 * x] + top[2 * x + 1] + bottom[2 * x] + bottom[2 * x + 1] + 2) >> 2);
    }
}

// A scaler from the source to the target size and format; with more than one thread, its
// work on each frame is shared among that many, each making a band of the picture's rows
// from the whole frame as a scaler of one thread makes them.
SwsContext *makeScaler(int sourceWidth, int sourceHeight, AVPixelFormat source, int width, int height,
                       AVPixelFormat target, int flags, int threads)
{
    if (threads <= 1)
        return sws_getContext(sourceWidth, sourceHeight, source, width, height, target, flags, nullptr, nullptr, nullptr);
    SwsContext *sws = sws_alloc_context();
    if (!sws)
        return nullptr;
    const bool set = av_opt_set_int(sws, "srcw", sourceWidth, 0) >= 0 && av_opt_set_int(sws, "srch", sourceHeight, 0) >= 0
        && av_opt_set_int(sws, "src_format", source, 0) >= 0 && av_opt_set_int(sws, "dstw", width, 0) >= 0
        && av_opt_set_int(sws, "dsth", height, 0) >= 0 && av_opt_set_int(sws, "dst_format", target, 0) >= 0
        && av_opt_set_int(sws, "sws_flags", flags, 0) >= 0 && av_opt_set_int(sws, "threads", threads, 0) >= 0;
    if (!set || sws_init_context(sws, nullptr, nullptr) < 0) {
        sws_freeContext(sws);
        return nullptr;
    }
    return sws;
}

// The whole frame through a scaler of several threads, into planes of the caller's.
bool scaleInSlices(SwsContext *sws, const AVFrame *frame, uint8_t *const dst[4], const int dstStride[4], int width,
                   int height, AVPixelFormat target)
{
    ffmpeg::FramePtr out(av_frame_alloc());
    if (!out)
        return false;
    out->format = target;
    out->width = width;
    out->height = height;
    for (int plane = 0; plane < 4; ++plane) {
        out->data[plane] = dst[plane];
        out->linesize[plane] = dstStride[plane];
    }
    // The scaler takes a reference to what it writes into; the memory stays the caller's.
    out->buf[0] = av_buffer_create(dst[0], size_t(dstStride[0]) * size_t(height), [](void *, uint8_t *) {}, nullptr, 0);
    return out->buf[0] && sws_scale_frame(sws, out.get(), frame) >= 0;
}

} // namespace decodedframeconverter

namespace {

// Decoder frames lent out as pictures at one time. Each one keeps a picture of the decoder's
// own pool busy, and that pool never shrinks while the decoder is open: a caller holding a
// long run of frames (a batch read backwards, a deep queue) would leave it that large.
// Past this many, frames are copied into pictures of our own instead.
constexpr int kMaximumLentFrames = 8;
// Free pictures kept for the next frames; any more that come back are freed.
constexpr size_t kSparePictures = 4;

} // namespace

// Pictures of one format and size, recycled. Handed-out pictures come back here when their
// last holder lets go (their deleter holds this alive); a few are kept, the rest freed.
// Counts the decoder frames lent out too. Shared by the converter and its pictures.
struct DecodedFrameConverter::Recycler
{
    std::mutex lock;
    OSType format = 0;
    int width = 0;
    int height = 0;
    std::vector<PixelBufferRef> spare;
    std::atomic<int> lentFrames{0};

    // A picture whose last holder hands it back here rather than freeing it.
    static PixelBufferRef obtain(const std::shared_ptr<Recycler> &self, OSType f, int w, int h)
    {
        PixelBufferRef picture;
        {
            std::lock_guard guard(self->lock);
            if (f != self->format || w != self->width || h != self->height) {
                self->spare.clear();
                self->format = f;
                self->width = w;
                self->height = h;
            }
            if (!self->spare.empty()) {
                picture = std::move(self->spare.back());
                self->spare.pop_back();
            }
        }
        if (!picture)
            picture = PixelBuffer::create(w, h, f);
        if (!picture)
            return {};
        PixelBuffer *raw = picture.get();
        return PixelBufferRef(raw, [self, picture](PixelBuffer *) mutable { self->giveBack(std::move(picture)); });
    }

    void giveBack(PixelBufferRef picture)
    {
        picture->removeAllAttachments();
        std::lock_guard guard(lock);
        if (spare.size() < kSparePictures && picture->pixelFormatType() == format && picture->width() == width
            && picture->height() == height)
            spare.push_back(std::move(picture));
        // Otherwise it is freed as `picture` goes.
    }
};

struct DecodedFrameConverter::Private
{
    OSType format = 0;
    int width = 0;
    int height = 0;
    SwsContext *sws = nullptr;
    // The sizes, formats and flags `sws` was made for: it is remade only when they change.
    // sws_getCachedContext is not used: it compares the flags asked for with the context's
    // own, which swscale amends while setting up (full chroma resolution for a 4:4:4 source
    // into RGB), so it made a new context for every such frame, often at the address of the
    // one it freed, and the colour details below looked as if they were still set on it.
    struct ScalerRequest
    {
        int sourceWidth = 0, sourceHeight = 0, sourceFormat = AV_PIX_FMT_NONE;
        int width = 0, height = 0, format = AV_PIX_FMT_NONE, flags = 0;
        bool operator==(const ScalerRequest &) const = default;
    } swsRequest;
    // The colour details last given to `sws`: setting them rebuilds its tables.
    int swsMatrix = -1;
    int swsSourceRange = -1;
    int swsDestinationRange = -1;
    // Threads that share the scaler's work on a large frame (1: the converting thread alone),
    // and whether `sws` was made with more than one.
    int scalingThreads = 1;
    bool swsThreaded = false;
    std::vector<uint16_t> wide; // 16-bit RGBA rows for the float formats
    decodedframeconverter::LevelTables levels;
    PixelBufferRef intermediate; // scaled Y'CbCr at the source's depth, before a depth change
    ffmpeg::FramePtr halved;     // a frame reduced by exactly half, before its conversion
    // Converted pictures are recycled: a fresh, zeroed allocation per frame costs more than
    // the conversion itself at HD sizes (the memory is faulted in anew every time).
    std::shared_ptr<Recycler> recycler = std::make_shared<Recycler>();
    PixelBufferPoolSetRef pools;
};

DecodedFrameConverter::DecodedFrameConverter(OSType destinationFormat, int width, int height,
                                             PixelBufferPoolSetRef pools, int scalingThreads)
    : d(new Private)
{
    d->format = destinationFormat;
    d->width = width;
    d->height = height;
    d->pools = std::move(pools);
    d->scalingThreads = scalingThreads > 0 ? scalingThreads : std::clamp(av_cpu_count(), 1, 16);
}

// A picture to convert into: every sample is written before it is read, so a recycled one
// is not cleared.
PixelBufferRef DecodedFrameConverter::newPicture(int w, int h)
{
    if (d->pools)
        return d->pools->createPixelBuffer(d->format, w, h);
    return Recycler::obtain(d->recycler, d->format, w, h);
}

DecodedFrameConverter::~DecodedFrameConverter()
{
    // Pictures still held keep the recycler (and their memory) until they come back.
    sws_freeContext(d->sws);
}

bool DecodedFrameConverter::supportsFormat(OSType format)
{
    return decodedframeconverter::avFormatFor(format) != AV_PIX_FMT_NONE && PixelBuffer::formatDescription(format);
}

// Lends the decoder's frame out as a picture, counted so that at most kMaximumLentFrames
// are out at once: its planes, or its luma plane and `chroma` when its chroma comes apart.
// Null when that many are out or the frame cannot be referenced.
PixelBufferRef DecodedFrameConverter::lendFrame(const AVFrame *frame, int w, int h,
                                                 std::vector<PixelBuffer::PlaneDescription> planes,
                                                 const PixelBuffer::ChromaPlanes *chroma)
{
    const std::shared_ptr<Recycler> recycler = d->recycler;
    if (recycler->lentFrames.fetch_add(1) >= kMaximumLentFrames) {
        recycler->lentFrames.fetch_sub(1);
        return {};
    }
    AVFrame *held = av_frame_clone(frame);
    if (!held) {
        recycler->lentFrames.fetch_sub(1);
        return {};
    }
    // The clone shares the frame's memory, so the plane addresses stay the same.
    auto release = [held, recycler]() mutable {
        av_frame_free(&held);
        recycler->lentFrames.fetch_sub(1);
    };
    if (chroma)
        return PixelBuffer::createWithChromaPlanes(w, h, d->format, planes.at(0), *chroma, std::move(release));
    return PixelBuffer::createWithPlanes(w, h, d->format, planes, std::move(release));
}

// All three planes are the decoder's own (the buffer keeps a reference to the frame): the
// render reads the chroma planes as they are, and only a reader of the interleaved plane has
// one made. Saves copying any plane of a picture, which at high frame rates is a good part
// of the reading thread's work.
PixelBufferRef DecodedFrameConverter::wrapPlanar420(const AVFrame *frame, int w, int h)
{
    const PixelBuffer::ChromaPlanes chroma{frame->data[1], frame->data[2], size_t(frame->linesize[1]),
                                           size_t(frame->linesize[2])};
    return lendFrame(frame, w, h, {{frame->data[0], size_t(frame->linesize[0])}}, &chroma);
}

bool DecodedFrameConverter::halve(const AVFrame *frame)
{
    using namespace decodedframeconverter;
    const AVPixelFormat format = AVPixelFormat(frame->format);
    if ((format != AV_PIX_FMT_YUV420P && format != AV_PIX_FMT_YUVJ420P) || frame->width % 4 || frame->height % 4
        || frame->linesize[0] <= 0 || frame->linesize[1] <= 0 || frame->linesize[2] <= 0)
        return false;
    const int w = frame->width / 2, h = frame->height / 2;
    AVFrame *out = d->halved.get();
    if (!out || out->width != w || out->height != h || out->format != format) {
        d->halved.reset(av_frame_alloc());
        out = d->halved.get();
        if (!out)
            return false;
        out->format = format;
        out->width = w;
        out->height = h;
        if (av_frame_get_buffer(out, 0) < 0) {
            d->halved.reset();
            return false;
        }
    }
    out->color_range = frame->color_range;
    out->color_primaries = frame->color_primaries;
    out->color_trc = frame->color_trc;
    out->colorspace = frame->colorspace;
    out->chroma_location = frame->chroma_location;
    halvePlane(frame->data[0], size_t(frame->linesize[0]), out->data[0], size_t(out->linesize[0]), w, h);
    for (int plane = 1; plane < 3; ++plane)
        halvePlane(frame->data[plane], size_t(frame->linesize[plane]), out->data[plane], size_t(out->linesize[plane]),
                   w / 2, h / 2);
    return true;
}

PixelBufferRef DecodedFrameConverter::convert(const AVFrame *frame, const AVCodecParameters *container)
{
    using namespace decodedframeconverter;
    if (!frame || frame->width <= 0 || frame->height <= 0 || frame->format < 0 || !supportsFormat(d->format))
        return {};
    const int w = d->width > 0 ? d->width : frame->width;
    const int h = d->height > 0 ? d->height : frame->height;
    // Half the frame's size each way (a 4K source shown at 1080p): each 2 × 2 block of
    // samples averaged in the Y'CbCr planes first, and the half-size frame converted as a
    // frame of that size would be. A general scaler filtering four times the samples took
    // about a fifth of the playing time of such a source.
    const bool lendable = !(w * 2 == frame->width && h * 2 == frame->height && halve(frame));
    if (!lendable)
        frame = d->halved.get();
    const AVPixelFormat target = avFormatFor(d->format);
    const AVPixelFormat source = AVPixelFormat(frame->format);
    const bool sameSize = w == frame->width && h == frame->height;
    const bool biPlanarTarget = target == AV_PIX_FMT_NV12 || target == AV_PIX_FMT_P010LE;
    const bool sourceFull = frame->color_range == AVCOL_RANGE_JPEG || source == AV_PIX_FMT_YUVJ420P;

    PixelBufferRef buffer;
    const bool rangeMatches = (source != AV_PIX_FMT_NV12 && source != AV_PIX_FMT_P010LE)
        || sourceFull == isFullRange(d->format);
    if (lendable && sameSize && source == target && rangeMatches && d->format != kCVPixelFormatType_64RGBAHalf
        && d->format != kCVPixelFormatType_128RGBAFloat && frame->linesize[0] > 0
        && (source == AV_PIX_FMT_BGRA || frame->linesize[1] > 0)) {
        // Same layout: hand the decoder's memory over, keeping a reference to the frame.
        std::vector<PixelBuffer::PlaneDescription> planes;
        planes.push_back({frame->data[0], size_t(frame->linesize[0])});
        if (source != AV_PIX_FMT_BGRA)
            planes.push_back({frame->data[1], size_t(frame->linesize[1])});
        buffer = lendFrame(frame, w, h, std::move(planes));
    }
    if (!buffer && lendable && source == AV_PIX_FMT_YUV420P && target == AV_PIX_FMT_NV12 && sameSize
        && sourceFull == isFullRange(d->format) && frame->linesize[0] > 0 && frame->linesize[1] > 0
        && frame->linesize[2] > 0)
        buffer = wrapPlanar420(frame, w, h);
    Yuv420Layout layout;
    if (!buffer && sameSize && biPlanarTarget && yuv420Layout(source, &layout) && frame->linesize[0] > 0
        && frame->linesize[1] > 0 && (layout.semiPlanar || frame->linesize[2] > 0)) {
        // Another depth or range, or too many frames lent out: sample by sample.
        buffer = newPicture(w, h);
        if (!buffer)
            return {};
        d->levels.prepare(layout.bits, sourceFull, target == AV_PIX_FMT_P010LE ? 10 : 8, isFullRange(d->format));
        convertYuv420(frame, layout, d->levels, *buffer);
    }
    if (!buffer) {
        buffer = newPicture(w, h);
        if (!buffer)
            return {};
        const AVPixFmtDescriptor *sourceDesc = av_pix_fmt_desc_get(source);
        // YUV to YUV: swscale keeps the levels (it would only honour a range change on some
        // paths) and the table pass below changes them, the same way on every path. A change
        // of depth goes through the tables too: swscale takes 8-bit codes to 10 bits as
        // v · 1023 / 255 on some paths and v · 4 on others, which suits one range each.
        const bool yuvToYuv = sourceDesc && !(sourceDesc->flags & AV_PIX_FMT_FLAG_RGB) && sourceDesc->nb_components >= 3
            && biPlanarTarget;
        const int fromBits = sourceDesc && sourceDesc->comp[0].depth > 8 ? 10 : 8;
        const int toBits = target == AV_PIX_FMT_P010LE ? 10 : 8;
        const bool viaIntermediate = yuvToYuv && fromBits != toBits;
        PixelBuffer *scaled = buffer.get();
        AVPixelFormat scaledFormat = target;
        if (viaIntermediate) {
            const OSType intermediate = fromBits == 8 ? kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange
                                                      : kCVPixelFormatType_420YpCbCr10BiPlanarVideoRange;
            if (!d->intermediate || d->intermediate->width() != w || d->intermediate->height() != h
                || d->intermediate->pixelFormatType() != intermediate)
                d->intermediate = PixelBuffer::create(w, h, intermediate);
            if (!d->intermediate)
                return {};
            scaled = d->intermediate.get();
            scaledFormat = avFormatFor(intermediate);
        }
        // Scaling, swscale's fast rounding and its chroma taken at half resolution tint
        // greys by a few levels: a reduced preview would not show the colours of the full one.
        const int flags = SWS_BICUBIC | (sameSize ? 0 : SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT);
        const Private::ScalerRequest request{frame->width, frame->height, source, w, h, scaledFormat, flags};
        if (!d->sws || request != d->swsRequest) {
            sws_freeContext(d->sws);
            // Threads pay off on large frames only, as the decoder's do.
            const int threads = int64_t(frame->width) * frame->height >= 1280 * 720 ? d->scalingThreads : 1;
            d->sws = makeScaler(frame->width, frame->height, source, w, h, scaledFormat, flags, threads);
            d->swsThreaded = threads > 1;
            d->swsRequest = request;
            d->swsMatrix = d->swsSourceRange = d->swsDestinationRange = -1;
        }
        if (!d->sws)
            return {};
        AVColorSpace matrix = frame->colorspace;
        if (matrix == AVCOL_SPC_UNSPECIFIED && container)
            matrix = container->color_space;
        const int *coefficients = sws_getCoefficients(matrix == AVCOL_SPC_UNSPECIFIED ? SWS_CS_ITU709 : int(matrix));
        int srcRange = sourceFull ? 1 : 0;
        if (sourceDesc && (sourceDesc->flags & AV_PIX_FMT_FLAG_RGB))
            srcRange = 1;
        const int matrixIndex = matrix == AVCOL_SPC_UNSPECIFIED ? SWS_CS_ITU709 : int(matrix);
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
            dst[0] = static_cast<uint8_t *>(scaled->baseAddressOfPlane(0) ? scaled->baseAddressOfPlane(0) : scaled->baseAddress());
            dstStride[0] = int(scaled->isPlanar() ? scaled->bytesPerRowOfPlane(0) : scaled->bytesPerRow());
            if (scaled->isPlanar()) {
                dst[1] = static_cast<uint8_t *>(scaled->baseAddressOfPlane(1));
                dstStride[1] = int(scaled->bytesPerRowOfPlane(1));
            }
        }
        if (!(d->swsThreaded ? scaleInSlices(d->sws, frame, dst, dstStride, w, h, scaledFormat)
                             : sws_scale(d->sws, frame->data, frame->linesize, 0, frame->height, dst, dstStride) > 0))
            return {};
        if (viaIntermediate) {
            // The scaled picture, still at the source's depth and levels, into the target.
            AVFrame view{};
            for (int p = 0; p < 2; ++p) {
                view.data[p] = static_cast<uint8_t *>(scaled->baseAddressOfPlane(size_t(p)));
                view.linesize[p] = int(scaled->bytesPerRowOfPlane(size_t(p)));
            }
            d->levels.prepare(fromBits, bool(srcRange), toBits, isFullRange(d->format));
            convertYuv420(&view, Yuv420Layout{true, fromBits, fromBits == 10}, d->levels, *buffer);
        } else if (yuvToYuv && (bool(dstRange) != isFullRange(d->format) || toBits == 10)) {
            // The level change, and for 10 bits clean low bits.
            d->levels.prepare(toBits, bool(dstRange), toBits, isFullRange(d->format));
            remapInPlace(*buffer, d->levels);
        }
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
