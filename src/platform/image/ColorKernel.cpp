#include "ColorKernel.h"

#include "ImageNode.h"
#include "KernelMath.h"
#include "RenderPass.h"
#include "WideFloats.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace {

std::vector<NodeRef> samplerNodes(const QList<KernelArgument> &args)
{
    std::vector<NodeRef> nodes;
    for (const KernelArgument &a : args)
        if (a.isSampler())
            nodes.push_back(a.sampler()->image().node());
    return nodes;
}

constexpr int kPiece = 512;

// The planes of one piece of a row, straight colours: those of a PlaneStore, or of a frame
// read into planes.
struct Planes {
    float *r, *g, *b, *a;
    // The same planes from pixel i on.
    Planes from(int i) const { return {r + i, g + i, b + i, a + i}; }
};

struct PlaneStore {
    alignas(64) float r[kPiece];
    alignas(64) float g[kPiece];
    alignas(64) float b[kPiece];
    alignas(64) float a[kPiece];
    Planes planes() { return {r, g, b, a}; }
};

// Interleaved premultiplied → straight planes, alpha clamped to [0, 1] (what a colour
// operation's premultiply would clamp it to); transparent pixels give black. An opaque piece
// (every picture read from a movie) is only spread into the planes: a colour over an alpha
// of one is itself, bit for bit, and the division is most of the work. The spreading comes
// first and notes on the way whether a pixel is not opaque, so an opaque piece is read once.
// True when every pixel of the piece is opaque.
bool unpackStraight(const float *__restrict in, Planes p, int n)
{
    float *__restrict r = p.r, *__restrict g = p.g, *__restrict b = p.b, *__restrict a = p.a;
    // Four pixels at a time through a 4 × 4 transpose (see packPremultiplied); the bits of
    // every alpha against those of 1.0f, or-ed, tell an opaque piece.
    uint32_t notOne = 0;
    int i = 0;
#if defined(__SSE2__)
    const __m128i one = _mm_set1_epi32(0x3f800000);
    __m128i notOnes = _mm_setzero_si128();
    for (; i + 4 <= n; i += 4) {
        __m128 p0 = _mm_loadu_ps(in + 4 * i), p1 = _mm_loadu_ps(in + 4 * i + 4);
        __m128 p2 = _mm_loadu_ps(in + 4 * i + 8), p3 = _mm_loadu_ps(in + 4 * i + 12);
        _MM_TRANSPOSE4_PS(p0, p1, p2, p3);
        _mm_storeu_ps(r + i, p0);
        _mm_storeu_ps(g + i, p1);
        _mm_storeu_ps(b + i, p2);
        _mm_storeu_ps(a + i, p3);
        notOnes = _mm_or_si128(notOnes, _mm_xor_si128(_mm_castps_si128(p3), one));
    }
    notOne = _mm_movemask_epi8(_mm_cmpeq_epi32(notOnes, _mm_setzero_si128())) == 0xffff ? 0 : 1;
#endif
    for (; i < n; ++i) {
        r[i] = in[4 * i];
        g[i] = in[4 * i + 1];
        b[i] = in[4 * i + 2];
        a[i] = in[4 * i + 3];
        uint32_t bits;
        std::memcpy(&bits, in + 4 * i + 3, sizeof bits);
        notOne |= bits ^ 0x3f800000u;
    }
    if (notOne == 0)
        return true;
    for (int i = 0; i < n; ++i) {
        const float v = in[4 * i + 3];
        const bool visible = v > 0;
        // Divides by a harmless value where the result is not used, so the loop needs no branch.
        const float inverse = 1.0f / (visible ? v : 1.0f);
        const float k = visible ? inverse : 0.0f;
        r[i] = in[4 * i] * k;
        g[i] = in[4 * i + 1] * k;
        b[i] = in[4 * i + 2] * k;
        a[i] = v < 0 ? 0.0f : (v > 1 ? 1.0f : v);
    }
    return false;
}

// The pixels of a piece whose alpha is not exactly one lie in [first, last), empty for an
// opaque piece. Those outside are left as they are, bit for bit, by making colours straight
// (a division by one) and by normaliseAlpha, which therefore need not go over them.
struct NotOpaque {
    int first = 0, last = 0;
    bool empty() const { return first >= last; }
};

constexpr uint32_t kOneBits = 0x3f800000u;

// Whether any of sixteen alphas is not one: their bits against those of 1.0f, or-ed.
inline bool anyNotOne(const float *a)
{
#if defined(__SSE2__)
    const __m128i one = _mm_set1_epi32(int(kOneBits));
    __m128i notOnes = _mm_setzero_si128();
    for (int k = 0; k < 16; k += 4)
        notOnes = _mm_or_si128(notOnes, _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(a + k)), one));
    return _mm_movemask_epi8(_mm_cmpeq_epi32(notOnes, _mm_setzero_si128())) != 0xffff;
#else
    uint32_t notOne = 0;
    for (int k = 0; k < 16; ++k)
        notOne |= std::bit_cast<uint32_t>(a[k]) ^ kOneBits;
    return notOne != 0;
#endif
}

#if defined(OMBREL_HAVE_WIDE_FLOATS)
// The alphas of a block of sixteen from `i` (those before n) that are not one, as a mask.
[[gnu::target("avx512f"), gnu::always_inline]] inline unsigned notOneMask(const float *a, int i, int n)
{
    const __mmask16 lanes = n - i >= 16 ? __mmask16(0xFFFF) : __mmask16((1u << (n - i)) - 1);
    return _mm512_mask_cmpneq_epi32_mask(lanes, _mm512_maskz_loadu_epi32(lanes, a + i),
                                         _mm512_set1_epi32(int(kOneBits)));
}

// notOpaqueRange by whole blocks, the last one masked.
[[gnu::target("avx512f")]] NotOpaque notOpaqueRangeWide(const float *a, int n)
{
    unsigned mask = 0;
    int first = 0;
    for (; first < n; first += 16)
        if ((mask = notOneMask(a, first, n)) != 0)
            break;
    if (first >= n)
        return {n, n};
    first += __builtin_ctz(mask);
    // Down from the block the last pixel is in, to first's at the latest.
    int last = (n - 1) & ~15;
    while ((mask = notOneMask(a, last, n)) == 0)
        last -= 16;
    return {first, last + 32 - __builtin_clz(mask)};
}
#endif

// Sixteen alphas at a time from the front, then from the back down to the first that is
// not one: a blurred frame's piece is opaque but for the few pixels near the frame's edge.
NotOpaque notOpaqueRange(const float *a, int n)
{
#if defined(OMBREL_HAVE_WIDE_FLOATS)
    if (wide::available())
        return notOpaqueRangeWide(a, n);
#endif
    int first = 0;
    while (first + 16 <= n && !anyNotOne(a + first))
        first += 16;
    while (first < n && std::bit_cast<uint32_t>(a[first]) == kOneBits)
        ++first;
    if (first == n)
        return {n, n};
    int last = n;
    while (last - 16 >= first && !anyNotOne(a + last - 16))
        last -= 16;
    while (std::bit_cast<uint32_t>(a[last - 1]) == kOneBits)
        --last;
    return {first, last};
}

// Premultiplied colours made straight, with unpackStraight's arithmetic: divided by alpha,
// alpha clamped to [0, 1].
OMBREL_VECTOR_CLONES void straighten(Planes p, int n)
{
    float *__restrict r = p.r, *__restrict g = p.g, *__restrict b = p.b, *__restrict a = p.a;
    for (int i = 0; i < n; ++i) {
        const float v = a[i];
        const bool visible = v > 0;
        const float inverse = 1.0f / (visible ? v : 1.0f);
        const float k = visible ? inverse : 0.0f;
        r[i] *= k;
        g[i] *= k;
        b[i] *= k;
        a[i] = v < 0 ? 0.0f : (v > 1 ? 1.0f : v);
    }
}

// Premultiplied planes made straight in place: the part of the piece that is not opaque
// (returned) has its colours divided by alpha and alpha clamped, the rest is left as it is.
NotOpaque straightenInPlace(Planes p, int n)
{
    const NotOpaque varied = notOpaqueRange(p.a, n);
    if (!varied.empty())
        straighten(p.from(varied.first), varied.last - varied.first);
    return varied;
}

// Four pixels at a time go through a 4 × 4 transpose: left to itself the compiler stores
// every float of the interleaved rows on its own, which cost more than the kernels.
void packPremultiplied(Planes p, float *__restrict out, int n)
{
    const float *__restrict r = p.r, *__restrict g = p.g, *__restrict b = p.b, *__restrict a = p.a;
    int i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= n; i += 4) {
        __m128 va = _mm_loadu_ps(a + i);
        __m128 vr = _mm_mul_ps(_mm_loadu_ps(r + i), va);
        __m128 vg = _mm_mul_ps(_mm_loadu_ps(g + i), va);
        __m128 vb = _mm_mul_ps(_mm_loadu_ps(b + i), va);
        _MM_TRANSPOSE4_PS(vr, vg, vb, va);
        _mm_storeu_ps(out + 4 * i, vr);
        _mm_storeu_ps(out + 4 * i + 4, vg);
        _mm_storeu_ps(out + 4 * i + 8, vb);
        _mm_storeu_ps(out + 4 * i + 12, va);
    }
#endif
    for (; i < n; ++i) {
        out[4 * i] = r[i] * a[i];
        out[4 * i + 1] = g[i] * a[i];
        out[4 * i + 2] = b[i] * a[i];
        out[4 * i + 3] = a[i];
    }
}

// The state a premultiplied pixel would give the next kernel: alpha in [0, 1], no colour
// without alpha.
OMBREL_VECTOR_CLONES void normaliseAlpha(Planes p, int n)
{
    float *__restrict r = p.r, *__restrict g = p.g, *__restrict b = p.b, *__restrict a = p.a;
    for (int i = 0; i < n; ++i) {
        const float v = a[i];
        const float clamped = v < 0 ? 0.0f : (v > 1 ? 1.0f : v);
        const bool visible = clamped > 0;
        a[i] = clamped;
        r[i] = visible ? r[i] : 0.0f;
        g[i] = visible ? g[i] : 0.0f;
        b[i] = visible ? b[i] : 0.0f;
    }
}

PlanarSpan planarSpanOf(Planes p, const KernelArgument *arguments, int argumentCount)
{
    PlanarSpan s;
    s.r = p.r, s.g = p.g, s.b = p.b, s.a = p.a;
    s.arguments = arguments;
    s.argumentCount = argumentCount;
    return s;
}

// A planar function taking premultiplied spans: its first sampler argument is the input.
ColorKernel::Function premultipliedAdapter(ColorKernel::PlanarFunction planar, bool changesAlpha, bool makesOpaque)
{
    return [planar = std::move(planar), changesAlpha, makesOpaque](const KernelSpan &s) {
        int input = 0;
        while (input < s.argumentCount && !s.arguments[input].isSampler())
            ++input;
        if (input >= s.argumentCount || !s.inputs[input])
            return;
        PlaneStore store;
        const Planes p = store.planes();
        PlanarSpan span = planarSpanOf(p, s.arguments, s.argumentCount);
        span.y = s.y;
        for (int i0 = 0; i0 < s.count; i0 += kPiece) {
            const int n = std::min(kPiece, s.count - i0);
            unpackStraight(s.inputs[input] + ptrdiff_t(i0) * 4, p, n);
            span.x = s.x + i0;
            span.count = n;
            planar(span);
            if (changesAlpha && !makesOpaque)
                normaliseAlpha(p, n);
            packPremultiplied(p, s.out + ptrdiff_t(i0) * 4, n);
        }
    };
}

// Evaluates in place: the first sampler is rendered straight into the output rows and the
// function overwrites them. Other samplers get a scratch block of the strip's size.
//
// A run of one-input colour kernels is fused: the run's first non-colour input fills the
// rows once, then every kernel of the run goes over one short piece of a row after another,
// so the piece stays in the first-level cache from the first kernel to the last instead of
// each kernel streaming the whole strip through memory. Pieces start at multiples of
// kPiece pixels from the rectangle's left edge and are whole multiples of any vector width,
// so a function's per-pixel code path does not change with the cut. Consecutive planar
// kernels of a run share one conversion into straight planes and one back. While a piece is
// known to be opaque (every frame read from a movie, until a kernel changes its alpha) the
// planes already hold what a premultiplied pixel would give, and the passes that bring
// them there are left out. A run that starts with a planar kernel over a movie's frame in the
// working space reads the frame straight into planes, without the interleaved rows between.
class ColorKernelNode final : public ImageNode {
public:
    ColorKernelNode(const QString &name, const ColorKernel &kernel, const Rect &extent, QList<KernelArgument> args)
        : ImageNode(name, extent, samplerNodes(args)), m_function(kernel.function()), m_planar(kernel.planarFunction()),
          m_changesAlpha(kernel.changesAlpha()), m_makesOpaque(kernel.makesOpaque()),
          m_keepsOpaque(kernel.keepsOpaquePixels()), m_args(std::move(args))
    {
        for (int i = 0; i < m_args.size(); ++i)
            if (m_args[i].isSampler()) {
                if (m_samplers++ == 0)
                    m_firstSampler = i;
            }
    }

    bool evaluatesPixelByPixel() const override
    {
        return std::all_of(inputs().begin(), inputs().end(),
                           [](const NodeRef &input) { return input && input->evaluatesPixelByPixel(); });
    }

protected:
    void evaluateInside(RenderPass &pass, const PixelRect &r, float *dst, ptrdiff_t stride) const override
    {
        if (m_samplers == 1)
            evaluateChain(pass, r, dst, stride, {});
        else
            evaluateGeneral(pass, r, dst, stride);
    }

    // A run whose last kernel makes every pixel opaque ends with its pieces straight and
    // opaque in planes, which is what a writer of planes takes: they are handed over as they
    // are, where packing them into premultiplied pixels would only have them spread apart
    // again.
    //
    // A run of planar kernels that all keep alpha, over an input that gives opaque planes (a
    // movie's frame through colour adjustments), is opaque as well: its kernels go over the
    // input's planes in place, and a reader that takes planes (a blur) gets them without the
    // interleaved rows between. Its input is asked first, and nothing is written when it
    // cannot give planes.
    bool evaluateOpaquePlanesInside(RenderPass &pass, const PixelRect &r, float *red, float *green, float *blue,
                                    ptrdiff_t stride) const override
    {
        if (m_samplers != 1 || !m_planar)
            return false;
        if (m_makesOpaque) {
            evaluateChain(pass, r, nullptr, 0, {red, green, blue, stride});
            return true;
        }
        const ImageNode *base = nullptr;
        if (!keepsOpaquePlanes(r, &base) || !base->evaluateOpaquePlanes(pass, r, red, green, blue, stride))
            return false;
        evaluateChain(pass, r, nullptr, 0, {red, green, blue, stride}, true);
        return true;
    }

private:
    // The most kernels fused into one run: between runs a piece is packed into interleaved
    // pixels and spread into planes again, which a chain of thousands of colour effects did
    // every 32 kernels.
    static constexpr int kMaxChain = 128;

    // Where a run leaves its result as planes rather than interleaved rows.
    struct PlaneTarget {
        float *r = nullptr, *g = nullptr, *b = nullptr;
        ptrdiff_t stride = 0;
    };

    // The run of kernels evaluateChain fuses for `r`, outermost first, and the node below it.
    // An inner kernel joins only when r lies inside its domain, where its evaluate() would
    // have called evaluateInside() on r itself.
    int runFor(const PixelRect &r, const ColorKernelNode **chain, const ImageNode **below) const
    {
        int depth = 0;
        chain[depth++] = this;
        const ImageNode *base = inputs()[0].get();
        while (depth < kMaxChain) {
            const auto *inner = dynamic_cast<const ColorKernelNode *>(base);
            if (!inner || inner->m_samplers != 1)
                break;
            const PixelRect inside = r.intersected(inner->domain());
            if (inside.x != r.x || inside.y != r.y || inside.w != r.w || inside.h != r.h)
                break;
            chain[depth++] = inner;
            base = inner->inputs()[0].get();
        }
        *below = base;
        return depth;
    }

    // Whether the run for `r` is all planar kernels that keep alpha (its node below then
    // decides whether the result is opaque).
    bool keepsOpaquePlanes(const PixelRect &r, const ImageNode **below) const
    {
        const ColorKernelNode *chain[kMaxChain];
        const int depth = runFor(r, chain, below);
        for (int k = 0; k < depth; ++k)
            if (!chain[k]->m_planar || chain[k]->m_changesAlpha)
                return false;
        return true;
    }

    // Into `dst` (rows `stride` floats apart), or, when `target` has planes (the outermost
    // kernel being planar and making the pixels opaque), into those. `targetFilled`: the
    // node below the run has already put its opaque planes into the target.
    void evaluateChain(RenderPass &pass, const PixelRect &r, float *dst, ptrdiff_t stride,
                       const PlaneTarget &target, bool targetFilled = false) const
    {
        const ColorKernelNode *chain[kMaxChain];
        const ImageNode *base = nullptr;
        const int depth = runFor(r, chain, &base);
        for (int k = 1; k < depth; ++k)
            pass.countPixels(chain[k], r.area());
        // The frame's planes when the run's first kernel takes planes and its input gives them:
        // read into the target's own planes when there are those.
        std::optional<RenderPass::Scratch> framePlanes;
        float *red = nullptr, *green = nullptr, *blue = nullptr;
        ptrdiff_t planeStride = r.w;
        if (targetFilled) {
            red = target.r, green = target.g, blue = target.b, planeStride = target.stride;
        } else if (chain[depth - 1]->m_planar) {
            if (target.r) {
                if (base->evaluateOpaquePlanes(pass, r, target.r, target.g, target.b, target.stride))
                    red = target.r, green = target.g, blue = target.b, planeStride = target.stride;
            } else {
                const size_t area = size_t(r.w) * size_t(r.h);
                framePlanes.emplace(pass.scratch(3 * area));
                float *p = framePlanes->data();
                if (base->evaluateOpaquePlanes(pass, r, p, p + area, p + 2 * area, r.w))
                    red = p, green = p + area, blue = p + 2 * area;
                else
                    framePlanes.reset();
            }
        }
        // Or premultiplied planes with their alpha (a blur of a frame), made straight piece by
        // piece below as unpackStraight would make the interleaved pixels.
        std::optional<RenderPass::Scratch> premultiplied;
        float *alphaPlane = nullptr;
        if (!red && !targetFilled && chain[depth - 1]->m_planar) {
            const size_t area = size_t(r.w) * size_t(r.h);
            premultiplied.emplace(pass.scratch((target.r ? 1 : 4) * area));
            float *p = premultiplied->data();
            float *const into[4] = {target.r ? target.r : p + area, target.r ? target.g : p + 2 * area,
                                    target.r ? target.b : p + 3 * area, p};
            const ptrdiff_t intoStride = target.r ? target.stride : r.w;
            if (base->evaluatePremultipliedPlanes(pass, r, into[0], into[1], into[2], into[3], intoStride)) {
                red = into[0], green = into[1], blue = into[2], planeStride = intoStride;
                alphaPlane = p;
            } else {
                premultiplied.reset();
            }
        }
        bool allPlanar = true;
        for (int k = 0; k < depth; ++k)
            allPlanar = allPlanar && chain[k]->m_planar;
        // Interleaved rows for the input and the kernels that take them, when the result
        // goes to planes.
        std::optional<RenderPass::Scratch> rows;
        if (target.r && !(red && allPlanar)) {
            rows.emplace(pass.scratch(size_t(r.w) * size_t(r.h) * 4));
            dst = rows->data();
            stride = ptrdiff_t(r.w) * 4;
        }
        if (!red)
            base->evaluate(pass, r, dst, stride);

        size_t slotCount = 0;
        for (int k = 0; k < depth; ++k)
            slotCount += size_t(chain[k]->m_args.size());
        std::vector<const float *> rowInputs(std::max<size_t>(slotCount, 1), nullptr);
        KernelSpan spans[kMaxChain];
        const float **samplerSlot[kMaxChain];
        size_t at = 0;
        for (int k = 0; k < depth; ++k) {
            KernelSpan &span = spans[k];
            span.inputs = rowInputs.data() + at;
            samplerSlot[k] = rowInputs.data() + at + chain[k]->m_firstSampler;
            span.arguments = chain[k]->m_args.constData();
            span.argumentCount = int(chain[k]->m_args.size());
            at += size_t(chain[k]->m_args.size());
        }
        PlaneStore store;
        // Whether the store's alpha may differ from one: a kernel of the last piece wrote it.
        // Kernels that keep alpha over opaque planes (the usual run over a frame) leave it
        // as it is, and it is not filled again for every piece.
        bool alphaWritten = false;
        if (red)
            std::fill(store.a, store.a + kPiece, 1.0f);
        for (int j = 0; j < r.h; ++j) {
            float *row = dst ? dst + j * stride : nullptr;
            for (int i0 = 0; i0 < r.w; i0 += kPiece) {
                float *out = row ? row + ptrdiff_t(i0) * 4 : nullptr;
                const int n = std::min(kPiece, r.w - i0);
                Planes planes = store.planes();
                if (target.r) {
                    // The pieces are spread straight into the target's planes.
                    const ptrdiff_t at = ptrdiff_t(j) * target.stride + i0;
                    planes.r = target.r + at, planes.g = target.g + at, planes.b = target.b + at;
                }
                bool straight = false; // the piece is in `planes`, not in `out`
                bool opaque = false;   // every alpha of the piece in `planes` is one
                NotOpaque varied{0, n}; // where an alpha in `planes` may not be one
                if (alphaPlane) {
                    const ptrdiff_t at = ptrdiff_t(j) * planeStride + i0;
                    planes.r = red + at, planes.g = green + at, planes.b = blue + at;
                    planes.a = alphaPlane + ptrdiff_t(j) * r.w + i0;
                    varied = straightenInPlace(planes, n);
                    opaque = varied.empty();
                    straight = true;
                } else if (red) {
                    const ptrdiff_t at = ptrdiff_t(j) * planeStride + i0;
                    planes.r = red + at, planes.g = green + at, planes.b = blue + at;
                    if (alphaWritten)
                        std::fill(store.a, store.a + kPiece, 1.0f);
                    alphaWritten = false;
                    straight = opaque = true;
                }
                for (int k = depth - 1; k >= 0; --k) {
                    const ColorKernelNode &node = *chain[k];
                    if (node.m_planar) {
                        if (!straight) {
                            opaque = unpackStraight(out, planes, n);
                            varied = {0, n};
                            alphaWritten = true;
                        } else if (node.m_changesAlpha && !opaque) {
                            normaliseAlpha(planes.from(varied.first), varied.last - varied.first);
                            alphaWritten = true;
                        }
                        straight = true;
                        if (opaque && node.m_keepsOpaque)
                            continue;
                        alphaWritten = alphaWritten || node.m_changesAlpha;
                        // One that keeps opaque pixels (laying over black: a product for each
                        // value, the same bits wherever its span starts) goes over the part
                        // that is not opaque alone (a blurred frame's piece near its edge).
                        const int from = node.m_keepsOpaque ? varied.first : 0;
                        PlanarSpan span =
                            planarSpanOf(planes.from(from), node.m_args.constData(), int(node.m_args.size()));
                        span.x = r.x + i0 + from;
                        span.y = r.y + j;
                        span.count = node.m_keepsOpaque ? varied.last - from : n;
                        node.m_planar(span);
                        if (node.m_makesOpaque) {
                            opaque = true;
                        } else if (node.m_changesAlpha) {
                            normaliseAlpha(planes, n);
                            opaque = false;
                            varied = {0, n};
                        }
                        continue;
                    }
                    if (straight)
                        packPremultiplied(planes, out, n);
                    straight = false;
                    KernelSpan &span = spans[k];
                    *samplerSlot[k] = out;
                    span.x = r.x + i0;
                    span.y = r.y + j;
                    span.count = n;
                    span.out = out;
                    node.m_function(span);
                }
                // With a target, the piece ends straight and opaque in its planes: the result.
                if (straight && !target.r)
                    packPremultiplied(planes, out, n);
            }
        }
        // Scratch blocks go back in reverse order of taking.
        rows.reset();
    }

    void evaluateGeneral(RenderPass &pass, const PixelRect &r, float *dst, ptrdiff_t stride) const
    {
        const int n = int(m_args.size());
        std::vector<RenderPass::Scratch> blocks;
        std::vector<const float *> bases(size_t(n), nullptr);
        std::vector<ptrdiff_t> strides(size_t(n), 0);
        bool first = true;
        size_t node = 0;
        blocks.reserve(size_t(n));
        for (int i = 0; i < n; ++i) {
            if (!m_args[i].isSampler())
                continue;
            const NodeRef &input = inputs()[node++];
            if (first) {
                input->evaluate(pass, r, dst, stride);
                bases[size_t(i)] = dst, strides[size_t(i)] = stride;
                first = false;
            } else {
                blocks.push_back(pass.scratch(size_t(r.area()) * 4));
                input->evaluate(pass, r, blocks.back().data(), ptrdiff_t(r.w) * 4);
                bases[size_t(i)] = blocks.back().data(), strides[size_t(i)] = ptrdiff_t(r.w) * 4;
            }
        }
        std::vector<const float *> rowInputs(size_t(n), nullptr);
        KernelSpan span;
        span.x = r.x;
        span.count = r.w;
        span.inputs = rowInputs.data();
        span.arguments = m_args.constData();
        span.argumentCount = n;
        for (int j = 0; j < r.h; ++j) {
            for (int i = 0; i < n; ++i)
                rowInputs[size_t(i)] = bases[size_t(i)] ? bases[size_t(i)] + j * strides[size_t(i)] : nullptr;
            span.y = r.y + j;
            span.out = dst + j * stride;
            m_function(span);
        }
        // Scratch blocks must go back in reverse order of taking.
        while (!blocks.empty())
            blocks.pop_back();
    }

    ColorKernel::Function m_function;
    ColorKernel::PlanarFunction m_planar;
    bool m_changesAlpha = true;
    bool m_makesOpaque = false;
    bool m_keepsOpaque = false;
    QList<KernelArgument> m_args;
    int m_samplers = 0;
    int m_firstSampler = -1;
};

} // namespace

ColorKernel::ColorKernel(QString name, Function function, QList<KernelArgument::Type> signature)
    : Kernel(Kind::Color, std::move(name), std::move(signature)), m_function(std::move(function))
{
}

ColorKernel::ColorKernel(QString name, PlanarFunction function, Alpha alpha, QList<KernelArgument::Type> signature)
    : Kernel(Kind::Color, std::move(name), std::move(signature)), m_planar(std::move(function)), m_alpha(alpha)
{
    if (m_planar)
        m_function = premultipliedAdapter(m_planar, changesAlpha(), makesOpaque());
}

namespace {

OMBREL_VECTOR_CLONES void layOverOpaqueBlack(float *__restrict r, float *__restrict g, float *__restrict b,
                                             float *__restrict a, int n)
{
    for (int i = 0; i < n; ++i) {
        r[i] *= a[i];
        g[i] *= a[i];
        b[i] *= a[i];
        a[i] = 1.0f;
    }
}

} // namespace

std::shared_ptr<ColorKernel> ColorKernel::overOpaqueBlack()
{
    static const std::shared_ptr<ColorKernel> kernel = [] {
        auto made = createPlanar(
            QStringLiteral("OverOpaqueBlack"),
            [](const PlanarSpan &s) { layOverOpaqueBlack(s.r, s.g, s.b, s.a, s.count); }, Alpha::MadeOpaque);
        made->m_keepsOpaque = true;
        return made;
    }();
    return kernel;
}

Image ColorKernel::applyWithExtent(const Rect &extent, const QList<KernelArgument> &arguments, const ROICallback &) const
{
    if (!m_function || !checkArguments(arguments))
        return {};
    if (extent.isEmpty())
        return Image::emptyImage();
    return Image(std::make_shared<ColorKernelNode>(name(), *this, extent, arguments));
}
