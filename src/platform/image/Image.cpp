#include "Image.h"

#include "ColorConverter.h"
#include "ColorSpace.h"
#include "ImageNode.h"
#include "KernelMath.h"
#include "PixelBuffer.h"
#include "PixelBufferIO.h"
#include "RenderPass.h"

#include <QDebug>
#include <QImage>

#include <array>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// --- Sources ---------------------------------------------------------------------------

class ColorNode final : public ImageNode {
public:
    explicit ColorNode(const Color &c) : ImageNode(QStringLiteral("Color"), Rect::infinite()), m_color(c) {}

    void collectColorSpaces(std::vector<ColorSpaceRef> &spaces) const override { spaces.push_back(m_color.colorSpace); }

protected:
    void evaluateInside(RenderPass &pass, const PixelRect &r, float *dst, ptrdiff_t stride) const override
    {
        const float a = float(m_color.a);
        float px[4] = {float(m_color.r) * a, float(m_color.g) * a, float(m_color.b) * a, a};
        if (const ColorConverter *conv = pass.converterFrom(m_color.colorSpace))
            conv->convertPremultiplied(px, 1);
        for (int j = 0; j < r.h; ++j) {
            float *row = dst + j * stride;
            for (int i = 0; i < r.w; ++i)
                std::memcpy(row + ptrdiff_t(i) * 4, px, sizeof px);
        }
    }

private:
    Color m_color;
};

class EmptyNode final : public ImageNode {
public:
    EmptyNode() : ImageNode(QStringLiteral("Empty"), Rect()) {}

protected:
    void evaluateInside(RenderPass &, const PixelRect &, float *, ptrdiff_t) const override {}
};

class BufferNode final : public ImageNode {
public:
    BufferNode(PixelBufferRef buffer, ColorSpaceRef space)
        : ImageNode(QStringLiteral("PixelBuffer"), Rect(0, 0, buffer->width(), buffer->height())),
          m_buffer(std::move(buffer)), m_space(std::move(space))
    {
    }

    void collectColorSpaces(std::vector<ColorSpaceRef> &spaces) const override { spaces.push_back(m_space); }
    ColorSpaceRef colorSpace() const override { return m_space; }
    PixelBufferRef pixelBuffer() const override { return m_buffer; }
    bool evaluatesPixelByPixel() const override { return true; }
    const ImageNode *bufferBeneath(const PixelRect &r, std::vector<Laid> &) const override
    {
        return r.intersected(domain()) == r ? this : nullptr;
    }
    // Y'CbCr pictures have no alpha: opaque.
    const ImageNode *bufferShownOver(const PixelRect &r) const override
    {
        const PixelBuffer::FormatDescription *desc = PixelBuffer::formatDescription(m_buffer->pixelFormatType());
        return desc && desc->yCbCr && r == domain() ? this : nullptr;
    }

protected:
    void evaluateInside(RenderPass &pass, const PixelRect &r, float *dst, ptrdiff_t stride) const override
    {
        const PixelBuffer &buf = *m_buffer;
        const int topMemoryRow = buf.height() - r.maxY(); // memory rows run top-down
        bool ok = true;
        // Only the asked columns are decoded: a tile of a wide picture costs its own pixels.
        if (stride < 0) {
            // dst already runs top-down in memory: one read of all rows.
            ok = PixelBufferIO::readRect(buf, r.x, r.w, topMemoryRow, r.h, dst + (r.h - 1) * stride, size_t(-stride));
        } else {
            // Bottom-up destination: rows straight in, one at a time.
            for (int j = 0; j < r.h && ok; ++j)
                ok = PixelBufferIO::readRect(buf, r.x, r.w, topMemoryRow + (r.h - 1 - j), 1, dst + j * stride,
                                             size_t(r.w) * 4);
        }
        if (!ok) {
            pixelrows::zero(dst, stride, r.w, r.h);
            return;
        }
        if (const ColorConverter *conv = pass.converterFrom(m_space))
            for (int j = 0; j < r.h; ++j)
                conv->convertPremultiplied(dst + j * stride, size_t(r.w));
    }

private:
    PixelBufferRef m_buffer;
    ColorSpaceRef m_space;
};

// A private copy of a bitmap: 8-bit premultiplied ARGB words or grey bytes.
// Exact quotients (51 → 0.2f), so 8-bit values survive a round trip unchanged.
const std::array<float, 256> &unitValues()
{
    static const std::array<float, 256> unit = [] {
        std::array<float, 256> t{};
        for (int i = 0; i < 256; ++i)
            t[size_t(i)] = float(i) / 255.0f;
        return t;
    }();
    return unit;
}

namespace bitmaprows {
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
// Eight opaque BGRA pixels at a time: each colour's code looked up in `table` by a gather
// (the same entries, so the same bits). Returns how many pixels it did.
__attribute__((target("avx2"))) int opaqueCodesToPlanesAvx2(const uint8_t *line, const float *table, float *red,
                                                            float *green, float *blue, int count)
{
    const __m256i low = _mm256_set1_epi32(0xff);
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(line + size_t(i) * 4));
        _mm256_storeu_ps(red + i, _mm256_i32gather_ps(table, _mm256_and_si256(_mm256_srli_epi32(v, 16), low), 4));
        _mm256_storeu_ps(green + i, _mm256_i32gather_ps(table, _mm256_and_si256(_mm256_srli_epi32(v, 8), low), 4));
        _mm256_storeu_ps(blue + i, _mm256_i32gather_ps(table, _mm256_and_si256(v, low), 4));
    }
    return i;
}
#endif

// The AND of `count` 32-bit words, read unaligned.
OMBREL_VECTOR_CLONES uint32_t andOfWords(const uint8_t *__restrict words, int count)
{
    uint32_t all = ~0u;
    for (int i = 0; i < count; ++i) {
        uint32_t v;
        std::memcpy(&v, words + size_t(i) * 4, 4);
        all &= v;
    }
    return all;
}

// The colours of `count` opaque BGRA pixels as planes, each code looked up in `table`.
void opaqueCodesToPlanes(const uint8_t *line, const float *table, float *red, float *green, float *blue, int count)
{
    int i = 0;
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
    if (processorHasAvx2())
        i = opaqueCodesToPlanesAvx2(line, table, red, green, blue, count);
#endif
    for (; i < count; ++i) {
        uint32_t v;
        std::memcpy(&v, line + size_t(i) * 4, 4);
        red[i] = table[(v >> 16) & 0xff];
        green[i] = table[(v >> 8) & 0xff];
        blue[i] = table[v & 0xff];
    }
}
} // namespace bitmaprows

class BitmapNode final : public ImageNode {
public:
    // `hold`: the picture is kept as it is rather than copied, when it is in a format read
    // directly.
    BitmapNode(const QImage &image, ColorSpaceRef space, bool hold = false)
        : ImageNode(QStringLiteral("Bitmap"), Rect(0, 0, image.width(), image.height())),
          m_width(image.width()), m_height(image.height()),
          m_grey(image.format() == QImage::Format_Grayscale8), m_space(std::move(space))
    {
        const bool direct = m_grey || image.format() == QImage::Format_ARGB32_Premultiplied;
        const size_t widthBytes = size_t(m_width) * (m_grey ? 1 : 4);
        if (hold && direct) {
            m_held = image;
            m_rows = m_held.constBits();
            m_rowBytes = size_t(m_held.bytesPerLine());
        } else {
            const QImage src = direct ? image : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
            // Left uninitialised: every row is copied over at once (a frame's worth of zeros
            // written first cost as much again as the copy).
            m_bytes.reset(new uint8_t[widthBytes * size_t(m_height)]);
            for (int y = 0; y < m_height; ++y)
                std::memcpy(m_bytes.get() + size_t(y) * widthBytes, src.constScanLine(y), widthBytes);
            m_rows = m_bytes.get();
            m_rowBytes = widthBytes;
        }
    }

    void collectColorSpaces(std::vector<ColorSpaceRef> &spaces) const override { spaces.push_back(m_space); }
    ColorSpaceRef colorSpace() const override { return m_space; }

    // A bitmap rendered again (a title or a picture that stands still through an export) is
    // converted once: from its second render on, its pixels are read from the floats the
    // first conversion into that working space made, the same bits the bytes would give.
    void prepare(RenderPass &pass) const override
    {
        if (size_t(m_width) * size_t(m_height) > kMostKeptPixels)
            return;
        std::shared_ptr<const ColorConverter> conv = pass.sharedConverterFrom(m_space);
        std::shared_ptr<const Floats> floats;
        {
            std::lock_guard guard(m_floatsLock);
            if (m_floats && m_floats->converter == conv)
                floats = m_floats;
            else if (++m_rendersUnkept < 2)
                return;
        }
        if (!floats) {
            auto made = std::make_shared<Floats>();
            made->rows.resize(size_t(m_width) * size_t(m_height) * 4);
            readRows(conv.get(), PixelRect{0, 0, m_width, m_height}, made->rows.data(), ptrdiff_t(m_width) * 4);
            made->converter = std::move(conv);
            floats = made;
            std::lock_guard guard(m_floatsLock);
            m_floats = floats;
            m_rendersUnkept = 0;
        }
        pass.setPrepared(this, floats);
    }

protected:
    void evaluateInside(RenderPass &pass, const PixelRect &r, float *dst, ptrdiff_t stride) const override
    {
        if (const auto *floats = static_cast<const Floats *>(pass.prepared(this))) {
            const ptrdiff_t rowFloats = ptrdiff_t(m_width) * 4;
            pixelrows::copy(floats->rows.data() + ptrdiff_t(r.y) * rowFloats + ptrdiff_t(r.x) * 4, rowFloats, dst, stride,
                            r.w, r.h);
            return;
        }
        readRows(pass.converterFrom(m_space), r, dst, stride);
    }

    // An opaque part of a bitmap (a video's frame) as planes: each colour the bits its
    // interleaved pixel holds, read from the converter's table of opaque codes or the kept
    // floats. A grey bitmap with a converter to go through goes the interleaved way. Whether
    // the part is opaque is read from its own rows as they are asked for, which then stay in
    // cache for the reading of their colours: a frame is not read once more as a whole where
    // the picture is made, on the thread that makes the frame's picture.
    bool evaluateOpaquePlanesInside(RenderPass &pass, const PixelRect &r, float *red, float *green, float *blue,
                                    ptrdiff_t stride) const override
    {
        if (!opaqueInside(r))
            return false;
        if (const auto *floats = static_cast<const Floats *>(pass.prepared(this))) {
            for (int j = 0; j < r.h; ++j) {
                const float *in = floats->rows.data() + (ptrdiff_t(r.y + j) * m_width + r.x) * 4;
                float *R = red + j * stride, *G = green + j * stride, *B = blue + j * stride;
                for (int i = 0; i < r.w; ++i) {
                    R[i] = in[4 * i];
                    G[i] = in[4 * i + 1];
                    B[i] = in[4 * i + 2];
                }
            }
            return true;
        }
        const ColorConverter *conv = pass.converterFrom(m_space);
        const float *table = conv ? (m_grey ? nullptr : conv->opaqueCodeTable()) : unitValues().data();
        if (!table)
            return false;
        for (int j = 0; j < r.h; ++j) {
            const uint8_t *line = m_rows + size_t(m_height - 1 - (r.y + j)) * m_rowBytes;
            float *R = red + j * stride, *G = green + j * stride, *B = blue + j * stride;
            if (m_grey) {
                for (int i = 0; i < r.w; ++i)
                    R[i] = G[i] = B[i] = table[line[r.x + i]];
                continue;
            }
            bitmaprows::opaqueCodesToPlanes(line + size_t(r.x) * 4, table, R, G, B, r.w);
        }
        return true;
    }

private:
    bool opaqueInside(const PixelRect &r) const
    {
        if (m_grey)
            return true;
        // The pixels' words ANDed together: their top bytes, the alphas, stay 255 only when
        // every alpha is.
        uint32_t all = ~0u;
        for (int j = 0; j < r.h; ++j) {
            const uint8_t *line = m_rows + size_t(m_height - 1 - (r.y + j)) * m_rowBytes + size_t(r.x) * 4;
            all &= bitmaprows::andOfWords(line, r.w);
        }
        return all >> 24 == 255;
    }

    // The most pixels whose floats are kept: a title or a picture, not a frame of 4K.
    static constexpr size_t kMostKeptPixels = size_t(1) << 22;

    // The whole bitmap in the working space, bottom row first, and the converter that made it.
    struct Floats {
        std::shared_ptr<const ColorConverter> converter;
        std::vector<float> rows;
    };

    void readRows(const ColorConverter *conv, const PixelRect &r, float *dst, ptrdiff_t stride) const
    {
        const std::array<float, 256> &unit = unitValues();
        const float *codes = conv && !m_grey ? conv->opaqueCodeTable() : nullptr;
        for (int j = 0; j < r.h; ++j) {
            const int memoryRow = m_height - 1 - (r.y + j);
            const uint8_t *line = m_rows + size_t(memoryRow) * m_rowBytes;
            float *out = dst + j * stride;
            if (m_grey) {
                for (int i = 0; i < r.w; ++i) {
                    const float g = unit[line[r.x + i]];
                    out[4 * i] = out[4 * i + 1] = out[4 * i + 2] = g;
                    out[4 * i + 3] = 1.0f;
                }
            } else if (codes) {
                readConverted(line + size_t(r.x) * 4, out, r.w, *conv, codes);
                continue;
            } else {
                for (int i = 0; i < r.w; ++i) {
                    uint32_t v;
                    std::memcpy(&v, line + size_t(r.x + i) * 4, 4);
                    out[4 * i] = unit[(v >> 16) & 0xff];
                    out[4 * i + 1] = unit[(v >> 8) & 0xff];
                    out[4 * i + 2] = unit[v & 0xff];
                    out[4 * i + 3] = unit[v >> 24];
                }
            }
            if (conv)
                conv->convertPremultiplied(out, size_t(r.w));
        }
    }

private:
    // One row of `count` BGRA pixels, converted: an opaque pixel's codes are looked up in
    // the converter's table, which holds exactly what the conversion makes of them; the
    // partly transparent ones go through the converter in runs, and the transparent ones
    // stay as they are, as the converter leaves them.
    static void readConverted(const uint8_t *line, float *out, int count, const ColorConverter &conv,
                              const float *codes)
    {
        const std::array<float, 256> &unit = unitValues();
        // One pass without branches (the table is chosen per pixel), noting whether any
        // pixel was partly transparent; only then a second pass converts their runs.
        bool partial = false;
        for (int i = 0; i < count; ++i) {
            uint32_t v;
            std::memcpy(&v, line + size_t(i) * 4, 4);
            const uint32_t a = v >> 24;
            const float *t = a == 255 ? codes : unit.data();
            float *o = out + 4 * i;
            o[0] = t[(v >> 16) & 0xff];
            o[1] = t[(v >> 8) & 0xff];
            o[2] = t[v & 0xff];
            o[3] = unit[a];
            partial |= a - 1 < 254;
        }
        if (!partial)
            return;
        int runStart = -1;
        for (int i = 0; i <= count; ++i) {
            uint32_t a = 0;
            if (i < count)
                a = line[size_t(i) * 4 + 3];
            const bool inRun = a - 1 < 254;
            if (inRun && runStart < 0)
                runStart = i;
            if (!inRun && runStart >= 0) {
                conv.convertPremultiplied(out + 4 * runStart, size_t(i - runStart));
                runStart = -1;
            }
        }
    }

private:
    int m_width, m_height;
    bool m_grey;
    ColorSpaceRef m_space;
    size_t m_rowBytes = 0;
    // The rows, top row first, m_rowBytes apart: a copy, or the picture held.
    std::unique_ptr<uint8_t[]> m_bytes;
    QImage m_held;
    const uint8_t *m_rows = nullptr;
    mutable std::mutex m_floatsLock;
    mutable std::shared_ptr<const Floats> m_floats;
    mutable int m_rendersUnkept = 0; // renders since the floats were last made, or ever
};

// --- Geometry --------------------------------------------------------------------------

class CropNode final : public ImageNode {
public:
    CropNode(NodeRef input, const Rect &rect)
        : ImageNode(QStringLiteral("Crop"), input->extent().intersected(rect), {input})
    {
        setDomain(PixelRect::centresIn(rect).intersected(input->domain()));
    }

    // Inside the crop, the input's.
    const ImageNode *bufferBeneath(const PixelRect &r, std::vector<Laid> &changed) const override
    {
        return r.intersected(domain()) == r ? inputs()[0]->bufferBeneath(r, changed) : nullptr;
    }
    const ImageNode *bufferShownOver(const PixelRect &r) const override
    {
        return r.intersected(domain()) == r ? inputs()[0]->bufferShownOver(r) : nullptr;
    }

protected:
    void evaluateInside(RenderPass &pass, const PixelRect &r, float *dst, ptrdiff_t stride) const override
    {
        inputs()[0]->evaluate(pass, r, dst, stride);
    }

    // Inside the crop the input's own planes (the blur of a frame cropped back to it).
    bool evaluatePremultipliedPlanesInside(RenderPass &pass, const PixelRect &r, float *red, float *green,
                                           float *blue, float *alpha, ptrdiff_t stride) const override
    {
        return inputs()[0]->evaluatePremultipliedPlanes(pass, r, red, green, blue, alpha, stride);
    }
};

class ClampNode final : public ImageNode {
public:
    explicit ClampNode(NodeRef input) : ImageNode(QStringLiteral("Clamp"), Rect::infinite(), {input})
    {
        setDomain(PixelRect::covering(Rect::infinite()));
    }

    const ImageNode *edgesRepeatedFrom() const override { return inputs()[0].get(); }

protected:
    void evaluateInside(RenderPass &pass, const PixelRect &r, float *dst, ptrdiff_t stride) const override
    {
        const PixelRect &src = inputs()[0]->domain();
        auto cx = [&](int x) { return std::clamp(x, src.x, src.maxX() - 1); };
        auto cy = [&](int y) { return std::clamp(y, src.y, src.maxY() - 1); };
        const PixelRect inside = r.intersected(src);
        if (!inside.isEmpty()) {
            // The inside straight into place (most of a frame's strips are all inside), then
            // the repeats from it: its edge columns sideways, its edge rows up and down.
            const auto at = [&](int x, int y) { return dst + (y - r.y) * stride + ptrdiff_t(x - r.x) * 4; };
            inputs()[0]->evaluate(pass, inside, at(inside.x, inside.y), stride);
            for (int y = inside.y; y < inside.maxY(); ++y) {
                for (int x = r.x; x < inside.x; ++x)
                    std::memcpy(at(x, y), at(inside.x, y), 4 * sizeof(float));
                for (int x = inside.maxX(); x < r.maxX(); ++x)
                    std::memcpy(at(x, y), at(inside.maxX() - 1, y), 4 * sizeof(float));
            }
            for (int y = r.y; y < r.maxY(); ++y)
                if (y < inside.y || y >= inside.maxY())
                    std::memcpy(at(r.x, y), at(r.x, cy(y)), size_t(r.w) * 4 * sizeof(float));
            return;
        }
        const PixelRect roi = PixelRect::fromEdges(cx(r.x), cy(r.y), int64_t(cx(r.maxX() - 1)) + 1, int64_t(cy(r.maxY() - 1)) + 1);
        RenderPass::Scratch s = pass.scratch(size_t(roi.area()) * 4);
        const ptrdiff_t sstride = ptrdiff_t(roi.w) * 4;
        inputs()[0]->evaluate(pass, roi, s.data(), sstride);
        // Columns: [left repeats][the inside, copied][right repeats].
        const int insideX0 = std::max(r.x, src.x), insideX1 = std::min(r.maxX(), src.maxX());
        for (int j = 0; j < r.h; ++j) {
            const float *line = s.data() + (cy(r.y + j) - roi.y) * sstride;
            float *out = dst + j * stride;
            for (int x = r.x; x < r.maxX(); ++x) {
                if (x == insideX0 && insideX1 > insideX0) {
                    std::memcpy(out + ptrdiff_t(x - r.x) * 4, line + ptrdiff_t(x - roi.x) * 4,
                                size_t(insideX1 - insideX0) * 4 * sizeof(float));
                    x = insideX1 - 1;
                    continue;
                }
                std::memcpy(out + ptrdiff_t(x - r.x) * 4, line + ptrdiff_t(cx(x) - roi.x) * 4, 4 * sizeof(float));
            }
        }
    }
};

// Whole-pixel moves need no resampling.
class ShiftNode final : public ImageNode {
public:
    ShiftNode(NodeRef input, int dx, int dy)
        : ImageNode(QStringLiteral("Transform"), input->extent().offsetBy(dx, dy), {input}), m_dx(dx), m_dy(dy)
    {
        const PixelRect &d = input->domain();
        setDomain(d.isHuge() ? d : PixelRect::fromEdges(int64_t(d.x) + dx, int64_t(d.y) + dy, int64_t(d.maxX()) + dx, int64_t(d.maxY()) + dy));
    }

    const ImageNode *bufferShownOver(const PixelRect &r) const override
    {
        return r.intersected(domain()) == r ? inputs()[0]->bufferShownOver({r.x - m_dx, r.y - m_dy, r.w, r.h}) : nullptr;
    }

protected:
    void evaluateInside(RenderPass &pass, const PixelRect &r, float *dst, ptrdiff_t stride) const override
    {
        inputs()[0]->evaluate(pass, {r.x - m_dx, r.y - m_dy, r.w, r.h}, dst, stride);
    }

    bool evaluateOpaquePlanesInside(RenderPass &pass, const PixelRect &r, float *red, float *green, float *blue,
                                    ptrdiff_t stride) const override
    {
        return inputs()[0]->evaluateOpaquePlanes(pass, {r.x - m_dx, r.y - m_dy, r.w, r.h}, red, green, blue, stride);
    }

private:
    int m_dx, m_dy;
};

namespace imagenodes {
// out = source + out · (1 − source alpha), a pixel's four channels at once.
OMBREL_VECTOR_CLONES void sourceOverRow(float *__restrict out, const float *__restrict source, size_t count)
{
    using F4 = float __attribute__((vector_size(16)));
    for (size_t i = 0; i < count; ++i) {
        F4 S, O;
        std::memcpy(&S, source + 4 * i, sizeof S);
        std::memcpy(&O, out + 4 * i, sizeof O);
        O = S + O * (1.0f - S[3]);
        std::memcpy(out + 4 * i, &O, sizeof O);
    }
}

// What sourceOverRow makes of the colours, over an opaque background held in planes.
OMBREL_VECTOR_CLONES void sourceOverPlanesRow(float *__restrict red, float *__restrict green, float *__restrict blue,
                                              const float *__restrict source, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        const float *S = source + 4 * i;
        const float k = 1.0f - S[3];
        red[i] = S[0] + red[i] * k;
        green[i] = S[1] + green[i] * k;
        blue[i] = S[2] + blue[i] * k;
    }
}

bool alphasWithinUnit(const float *source, size_t count)
{
    bool within = true;
    for (size_t i = 0; i < count; ++i)
        within &= source[4 * i + 3] >= 0.0f && source[4 * i + 3] <= 1.0f;
    return within;
}
} // namespace imagenodes

class OverNode final : public ImageNode {
public:
    OverNode(NodeRef source, NodeRef background)
        : ImageNode(QStringLiteral("Over"), source->extent().united(background->extent()), {source, background})
    {
        setDomain(source->domain().united(background->domain()));
    }

    // Outside the source's domain the source is transparent black, and the background comes
    // through bit for bit (b + 0 · … = b). Where the source is an opaque buffer's picture, it
    // hides the background: the result there is that picture.
    const ImageNode *bufferBeneath(const PixelRect &r, std::vector<Laid> &changed) const override
    {
        const ImageNode *beneath = inputs()[1]->bufferBeneath(r, changed);
        const PixelRect laid = r.intersected(inputs()[0]->domain());
        if (beneath && !laid.isEmpty())
            changed.push_back({laid, inputs()[0]->bufferShownOver(laid)});
        return beneath;
    }

protected:
    void evaluateInside(RenderPass &pass, const PixelRect &r, float *dst, ptrdiff_t stride) const override
    {
        inputs()[1]->evaluate(pass, r, dst, stride);
        const PixelRect fr = r.intersected(inputs()[0]->domain());
        if (fr.isEmpty())
            return;
        RenderPass::Scratch s = pass.scratch(size_t(fr.area()) * 4);
        const ptrdiff_t sstride = ptrdiff_t(fr.w) * 4;
        inputs()[0]->evaluate(pass, fr, s.data(), sstride);
        for (int j = 0; j < fr.h; ++j)
            imagenodes::sourceOverRow(dst + (fr.y - r.y + j) * stride + ptrdiff_t(fr.x - r.x) * 4,
                                      s.data() + j * sstride, size_t(fr.w));
    }

    // Over a background that gives opaque planes (a movie's frame, a run made opaque) the
    // result is opaque as well: a source alpha a in [0, 1] leaves a + (1 − a) = 1 exactly.
    // The source is laid over the background's planes with sourceOverRow's arithmetic, so the
    // colours are the bits the interleaved rows would hold, without reading the frame into
    // rows and spreading the result back into planes (a title or a layer over the export's
    // movie). A source with an alpha outside [0, 1] would leave the result not opaque: it
    // goes the interleaved way. A source that gives opaque planes itself (a video's frame laid
    // over the movie) hides the background: its planes go straight into place, the same bits
    // the blend would make of them, and the background is read only around it. Should the
    // background then refuse planes, the way below writes all of r again, or refuses too.
    bool evaluateOpaquePlanesInside(RenderPass &pass, const PixelRect &r, float *red, float *green, float *blue,
                                    ptrdiff_t stride) const override
    {
        const PixelRect fr = r.intersected(inputs()[0]->domain());
        const auto at = [&](const PixelRect &part) { return (part.y - r.y) * stride + (part.x - r.x); };
        if (!fr.isEmpty()
            && inputs()[0]->evaluateOpaquePlanes(pass, fr, red + at(fr), green + at(fr), blue + at(fr), stride)) {
            const PixelRect around[] = {{r.x, r.y, r.w, fr.y - r.y},
                                        {r.x, fr.maxY(), r.w, r.maxY() - fr.maxY()},
                                        {r.x, fr.y, fr.x - r.x, fr.h},
                                        {fr.maxX(), fr.y, r.maxX() - fr.maxX(), fr.h}};
            bool read = true;
            for (const PixelRect &part : around)
                read = read
                       && (part.isEmpty()
                           || inputs()[1]->evaluateOpaquePlanes(pass, part, red + at(part), green + at(part),
                                                                blue + at(part), stride));
            if (read)
                return true;
        }
        std::optional<RenderPass::Scratch> s;
        const ptrdiff_t sstride = ptrdiff_t(fr.w) * 4;
        if (!fr.isEmpty()) {
            s.emplace(pass.scratch(size_t(fr.area()) * 4));
            inputs()[0]->evaluate(pass, fr, s->data(), sstride);
            for (int j = 0; j < fr.h; ++j)
                if (!imagenodes::alphasWithinUnit(s->data() + j * sstride, size_t(fr.w)))
                    return false;
        }
        if (!inputs()[1]->evaluateOpaquePlanes(pass, r, red, green, blue, stride))
            return false;
        for (int j = 0; j < fr.h; ++j) {
            const ptrdiff_t at = (fr.y - r.y + j) * stride + (fr.x - r.x);
            imagenodes::sourceOverPlanesRow(red + at, green + at, blue + at, s->data() + j * sstride, size_t(fr.w));
        }
        return true;
    }
};

ColorSpaceRef colorSpaceOption(const QVariantMap &options, const PixelBuffer &buffer)
{
    static const QString key = QStringLiteral("kCIImageColorSpace");
    auto it = options.find(key);
    if (it == options.end())
        return ColorSpace::fromAttachments(buffer);
    if (!it->isValid() || it->isNull())
        return {};
    if (it->canConvert<ColorSpaceRef>())
        return it->value<ColorSpaceRef>();
    qWarning() << "Image: option kCIImageColorSpace is not a colour space; no colour management";
    return {};
}

} // namespace

Image Image::imageWithColor(const Color &color)
{
    return Image(std::make_shared<ColorNode>(color));
}

Image Image::emptyImage()
{
    static const NodeRef empty = std::make_shared<EmptyNode>();
    return Image(empty);
}

Image Image::imageWithPixelBuffer(PixelBufferRef buffer, const QVariantMap &options)
{
    if (!buffer || buffer->width() <= 0 || buffer->height() <= 0)
        return {};
    ColorSpaceRef space = colorSpaceOption(options, *buffer);
    return Image(std::make_shared<BufferNode>(std::move(buffer), std::move(space)));
}

Image Image::imageWithQImage(const QImage &image)
{
    return imageWithQImage(image, ColorSpace::named(ColorSpace::Name::GenericRGB));
}

Image Image::imageWithQImage(const QImage &image, ColorSpaceRef space)
{
    if (image.isNull())
        return {};
    if (image.width() <= 0 || image.height() <= 0)
        return emptyImage();
    return Image(std::make_shared<BitmapNode>(image, std::move(space)));
}

Image Image::imageHoldingQImage(const QImage &image, ColorSpaceRef space)
{
    if (image.isNull())
        return {};
    if (image.width() <= 0 || image.height() <= 0)
        return emptyImage();
    return Image(std::make_shared<BitmapNode>(image, std::move(space), true));
}

Rect Image::extent() const
{
    return m_node ? m_node->extent() : Rect();
}

ColorSpaceRef Image::colorSpace() const
{
    return m_node ? m_node->colorSpace() : nullptr;
}

PixelBufferRef Image::pixelBuffer() const
{
    return m_node ? m_node->pixelBuffer() : nullptr;
}

std::optional<Image::BufferBeneath> Image::bufferBeneath(const Rect &rect) const
{
    const PixelRect r = PixelRect::covering(rect);
    if (!m_node || r.isEmpty() || r.isHuge() || r.toRect() != rect)
        return std::nullopt;
    std::vector<ImageNode::Laid> changed;
    const ImageNode *beneath = m_node->bufferBeneath(r, changed);
    if (!beneath || !beneath->pixelBuffer())
        return std::nullopt;
    BufferBeneath found{beneath->pixelBuffer(), beneath->colorSpace(), {}, {}};
    for (const ImageNode::Laid &c : changed) {
        if (c.shown && c.shown->pixelBuffer())
            found.shown.append({c.rect.toRect(), c.shown->pixelBuffer(), c.shown->colorSpace()});
        else
            found.changed.append(c.rect.toRect());
    }
    return found;
}

Image Image::imageByCroppingToRect(const Rect &rect) const
{
    if (!m_node)
        return {};
    if (rect == Rect::infinite())
        return *this;
    if (rect.isEmpty() || m_node->extent().intersected(rect).isEmpty())
        return emptyImage();
    // A crop that keeps every pixel the image may have is the image itself. Leaving the node
    // out keeps a run of colour kernels on either side of it one fused run (the preview crops
    // after every effect of its chain).
    const PixelRect &domain = m_node->domain();
    const PixelRect kept = domain.intersected(PixelRect::centresIn(rect));
    if (rect.containsRect(m_node->extent()) && kept.x == domain.x && kept.y == domain.y && kept.w == domain.w
        && kept.h == domain.h)
        return *this;
    return Image(std::make_shared<CropNode>(m_node, rect));
}

Image Image::imageByClampingToExtent() const
{
    if (!m_node)
        return {};
    if (m_node->domain().isEmpty())
        return emptyImage();
    if (m_node->extent().isInfinite())
        return *this;
    return Image(std::make_shared<ClampNode>(m_node));
}

Image Image::imageByCompositingOverImage(const Image &background) const
{
    if (!m_node || !background.m_node)
        return {};
    if (m_node->domain().isEmpty())
        return background;
    if (background.m_node->domain().isEmpty())
        return *this;
    return Image(std::make_shared<OverNode>(m_node, background.m_node));
}

// Whole-pixel shifts are made here; resampling transforms live with the other
// neighbourhood operations.
Image imageByResamplingTransform(const NodeRef &node, const AffineTransform &t);

Image Image::imageByApplyingTransform(const AffineTransform &t) const
{
    if (!m_node)
        return {};
    if (t.isIdentity())
        return *this;
    if (!t.isInvertible())
        return emptyImage();
    if (m_node->domain().isEmpty())
        return emptyImage();
    if (t.isIntegerTranslation())
        return Image(std::make_shared<ShiftNode>(m_node, int(t.tx), int(t.ty)));
    return imageByResamplingTransform(m_node, t);
}
