/*
 * Draws a scene's triangles into a B, G, R, A pixel buffer on the processor, in stages that each
 * finish before the next begins. Vertices go to clip space, triangles are culled, clipped and
 * turned into integer edge functions, then sorted into screen tiles, and each tile is drawn by one
 * task. The stages hand data on through vectors in Impl, and later ones hold pointers into earlier
 * ones' storage, so those vectors must not change size until the tiles are done. Opaque triangles
 * come before blended ones in every list, which lets a tile find what is visible first and shade
 * afterwards.
 */
#include "Rasterizer.h"

#include "Geometry.h"
#include "Texture.h"

#include "platform/image/TransferFunction.h"

// Qt's "emit" keyword macro collides with a member of oneTBB's headers.
#pragma push_macro("emit")
#undef emit
#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>
#pragma pop_macro("emit")

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numeric>

namespace rasterizer {

// Vertices snap to 1/256 pixel: edge functions of a frame 16384 pixels wide with its guard
// band stay within 64-bit integers, and 8 bits leave no visible steps along edges.
constexpr int64_t kSubpixel = 256;
// Tiles of 64 × 64 pixels: with four samples their depth and colours (128 kB) stay in the
// second-level cache while their triangles are drawn.
constexpr int kTile = 64;
// Fixed pieces of work, so that what each piece does never depends on the thread count.
constexpr size_t kVertexBlock = 4096;
// Triangles are counted across all runs, so one chunk may cover several small draws or part of a
// large one.
constexpr size_t kTriangleChunk = 2048;
constexpr size_t kBinChunk = 4096;
// Triangles are clipped only against the near and far planes and a band eight times the
// view's size around it; the rasteriser's bounding boxes cut the rest.
constexpr float kGuardBand = 8;

// Must stay a plain row of floats: lerp walks it as an array, so a member of another type would be
// interpolated as if it were a float.
struct Vertex {
    float clip[4];
    float world[3];
    float normal[3];
    float uv[2];
    float color[3];
};
// 4 + 3 + 3 + 2 + 3 = 15 floats.
constexpr int kVertexFloats = sizeof(Vertex) / sizeof(float);

// Sample positions in 1/256 pixel from the pixel's lower-left corner: one at the centre, or
// the usual rotated patterns of two and four.
struct Pattern {
    int count;
    int x[4], y[4];
};
// A count other than 2 or at least 4 falls back to one sample, so 3 gives one and 8 gives four.
// Callers must size buffers by the returned count, not by the one they asked for.
const Pattern &pattern(int samples)
{
    static const Pattern one{1, {128}, {128}};
    static const Pattern two{2, {192, 64}, {192, 64}};
    static const Pattern four{4, {96, 224, 32, 160}, {32, 96, 160, 224}};
    return samples >= 4 ? four : samples == 2 ? two : one;
}

// A triangle ready to draw, with its corners reordered so that the area is positive. Edge k lies
// opposite corner k and its value there is twice the area (less the edge rule's 1), so edge k
// times invArea is the weight of corner k. The corner pointers refer to the frame's vertex array
// or to a chunk's clipped vertices and last no longer than those.
struct Triangle {
    int64_t a[3], b[3], c[3]; // edge k: a·X + b·Y + c ≥ 0 inside (X, Y in 1/256 pixel)
    int minX, minY, maxX, maxY; // pixels, inclusive, within the target
    float zb, zdx, zdy;         // depth = zb + zdx·(x − minX) + zdy·(y − minY), pixel units
    double invArea;             // 1 / (twice the area), in 1/256-pixel units
    // Reciprocal of each corner's clip w, in the same order as v; shade uses it to undo
    // perspective.
    float invW[3];
    const Vertex *v[3];
    uint32_t material;
    bool back;   // seen from behind: lit from the other side
    float depth; // mean depth, to order blended triangles
};

// Integer division in C++ truncates towards zero, which would put -1/256 in pixel 0. Here the
// quotient is 0 with a remainder, and a is negative, so the result is -1.
int64_t floorDiv(int64_t a, int64_t b) // b > 0
{
    const int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

// A piece of the triangle list set up by one task: its triangles, and the vertices that
// clipping made for them.
struct Chunk {
    std::vector<Triangle> triangles;
    std::vector<Vertex> extra;
    // Runs parallel to `triangles`; the offset of 1 leaves 0 free to mean a corner that still
    // points into the shared vertex array.
    std::vector<std::array<uint32_t, 3>> extraIndex; // per triangle: k-th vertex in `extra` + 1, or 0
};

// A run of triangles of one element of one draw.
struct Run {
    // `first` numbers triangles across all runs, not within the geometry; setUp uses it to find
    // the run of a given triangle.
    size_t first = 0, count = 0;
    const uint32_t *indices = nullptr;
    // Added to each index, since indices count from the start of their own geometry while all
    // draws share one vertex array.
    size_t vertexBase = 0;
    uint32_t material = 0;
    bool mirrored = false;
};

// Working memory of one thread, used again for tile after tile. Samples of a pixel lie side by
// side, and their contents are stale until `touched` is set for that pixel.
struct TileBuffer {
    std::vector<float> depth;
    std::vector<const Triangle *> visible; // per sample: the opaque surface seen there
    std::vector<uint32_t> color; // per sample: R, G, B, A bytes, premultiplied, encoded
    std::vector<uint8_t> touched;
};

// Linear light (0 … 1 in 4096 steps) → encoded, and encoded bytes → linear light.
struct Curves {
    // One entry more than the steps, so that an input of exactly 1 finds index 4096.
    float encode[4097];
    float decode[256];
    Curves()
    {
        for (int i = 0; i <= 4096; ++i)
            encode[i] = float(TransferFunction::srgbFromLinear(double(i) / 4096));
        for (int i = 0; i < 256; ++i)
            decode[i] = float(TransferFunction::srgbToLinear(double(i) / 255));
    }
};
// The tables are built on the first call; initialization of a local static is thread-safe, and
// later calls only read.
const Curves &curves()
{
    static const Curves c;
    return c;
}

// 2^x and log2 x to about five decimals, in plain float steps (the same on every machine
// and in every build), for the highlights' powers.
inline float fastExp2(float x)
{
    // Below this the biased exponent would fall under 1 and no longer describe a normal float.
    if (x < -126)
        return 0;
    // Splits x into a whole part, which goes straight into the float's exponent bits, and a
    // fraction for the polynomial. For x = -1.5 that is -2 and 0.5: 1.4142 · 0.25 = 0.3536. x must
    // stay below 128 or the exponent field overflows.
    const float fi = std::floor(x), f = x - fi;
    const float p = 1.0f + f * (0.6931472f + f * (0.2402265f + f * (0.05550411f + f * (0.009618129f + f * 0.001333355f))));
    const int32_t bits = int32_t(fi) + 127;
    float scale;
    const int32_t shifted = bits << 23;
    std::memcpy(&scale, &shifted, 4);
    return p * scale;
}
inline float fastLog2(float x)
{
    // Expects a positive, normal float: the sign bit is ignored. The exponent bits give the whole
    // part and the mantissa, rebuilt as m in [1, 2), the rest. For 0.75, e = -1 and m = 1.5, so t
    // = 0.2 and the result is -1 + 0.585 = -0.415.
    int32_t bits;
    std::memcpy(&bits, &x, 4);
    const float e = float(((bits >> 23) & 255) - 127);
    bits = (bits & 0x007FFFFF) | 0x3F800000;
    float m;
    std::memcpy(&m, &bits, 4);
    const float t = (m - 1) / (m + 1), t2 = t * t; // log2 m = 2/ln 2 · atanh t
    return e + t * (2.8853901f + t2 * (0.9617967f + t2 * (0.5770780f + t2 * 0.4121985f)));
}
inline float power(float x, float n)
{
    // Zero and negative bases are caught here because the logarithm cannot represent them.
    return x <= 0 ? 0 : fastExp2(n * fastLog2(x));
}

inline float dot3(const float *a, const float *b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
inline void normalize3(float *v)
{
    const float l = std::sqrt(dot3(v, v));
    // A zero vector is left as it is, which avoids dividing by zero.
    if (l > 0) {
        const float k = 1 / l;
        v[0] *= k, v[1] *= k, v[2] *= k;
    }
}

// Bilinear, repeating, in linear light; alpha straight.
void sampleTexture(const Texture &t, float u, float v, float out[4])
{
    const Curves &c = curves();
    // Converting a non-finite value to an integer is undefined, so such coordinates read the
    // texture's origin.
    if (!std::isfinite(u) || !std::isfinite(v))
        u = v = 0;
    // Texel centres lie at half-integers, so the shift makes x whole exactly on a centre. With
    // width 4 and u = 0, x = -0.5: the floor is -1, which wraps to column 3, and the sample is
    // half column 3 and half column 0.
    const float x = u * float(t.width()) - 0.5f, y = v * float(t.height()) - 0.5f;
    const float fx = std::floor(x), fy = std::floor(y);
    const float tx = x - fx, ty = y - fy;
    const auto wrap = [](float f, int size) {
        // The remainder is taken before the conversion so that a huge coordinate still fits the
        // integer. fmod keeps the sign of its first argument, hence the added size for negative
        // results.
        const int64_t i = int64_t(std::fmod(double(f), double(size)));
        return int(i < 0 ? i + size : i);
    };
    const int x0 = wrap(fx, t.width()), y0 = wrap(fy, t.height());
    const int x1 = x0 + 1 == t.width() ? 0 : x0 + 1, y1 = y0 + 1 == t.height() ? 0 : y0 + 1;
    const uint8_t *p = t.pixels();
    const size_t w = size_t(t.width());
    const uint8_t *q[4] = {p + (size_t(y0) * w + size_t(x0)) * 4, p + (size_t(y0) * w + size_t(x1)) * 4,
                           p + (size_t(y1) * w + size_t(x0)) * 4, p + (size_t(y1) * w + size_t(x1)) * 4};
    const float k[4] = {(1 - tx) * (1 - ty), tx * (1 - ty), (1 - tx) * ty, tx * ty};
    for (int ch = 0; ch < 3; ++ch)
        out[ch] = c.decode[q[0][ch]] * k[0] + c.decode[q[1][ch]] * k[1] + c.decode[q[2][ch]] * k[2] + c.decode[q[3][ch]] * k[3];
    // Alpha is not a light value, so it is averaged as stored and only scaled to 0 … 1.
    out[3] = (q[0][3] * k[0] + q[1][3] * k[1] + q[2][3] * k[2] + q[3][3] * k[3]) * (1.0f / 255);
}

// Shading for one call of draw. It holds references to the caller's scene and target, which must
// outlive it, and changes nothing, so all tile tasks share one instance.
class Frame {
public:
    Frame(const RasterScene &scene, const Rasterizer::Target &target) : m_scene(scene), m_target(target) {}

    const RasterScene &m_scene;
    const Rasterizer::Target &m_target;

    // Linear RGB and alpha of the surface of `t` at the centre of pixel (px, py).
    void shade(const Triangle &t, int px, int py, float out[4]) const
    {
        // The centre is used whatever the sample pattern, since one shaded colour serves every
        // sample of the pixel that sees this triangle.
        const int64_t X = int64_t(px) * kSubpixel + kSubpixel / 2, Y = int64_t(py) * kSubpixel + kSubpixel / 2;
        float l[3];
        float sum = 0;
        const float invArea = float(t.invArea);
        for (int k = 0; k < 3; ++k) {
            // The edge value is summed exactly in integers before it becomes a float. Divided by
            // the area it is the corner's weight on screen; times 1/w and renormalized below, it
            // is the weight on the surface. Halfway between corners with w = 1 and w = 4, the
            // products are 0.5 and 0.125, giving weights 0.8 and 0.2.
            const float e = float(t.a[k] * X + t.b[k] * Y + t.c[k]) * invArea;
            // Within the triangle: a pixel only partly covered takes its nearest inside point.
            l[k] = std::min(std::max(e, 0.0f), 1.0f) * t.invW[k];
            sum += l[k];
        }
        const float inv = sum > 0 ? 1 / sum : 0;
        for (float &w : l)
            w *= inv;
        const Vertex &v0 = *t.v[0], &v1 = *t.v[1], &v2 = *t.v[2];
        float p[3], n[3], rgb[3];
        for (int k = 0; k < 3; ++k) {
            p[k] = v0.world[k] * l[0] + v1.world[k] * l[1] + v2.world[k] * l[2];
            n[k] = v0.normal[k] * l[0] + v1.normal[k] * l[1] + v2.normal[k] * l[2];
            rgb[k] = v0.color[k] * l[0] + v1.color[k] * l[1] + v2.color[k] * l[2];
        }
        normalize3(n);
        // `back` already accounts for mirrored draws, so the flip turns the normal towards the
        // viewer's side of a double-sided surface.
        if (t.back)
            n[0] = -n[0], n[1] = -n[1], n[2] = -n[2];
        const RasterMaterial &m = m_scene.materials[t.material];
        float alpha = m.alpha;
        for (int k = 0; k < 3; ++k)
            rgb[k] *= m.diffuse[k];
        if (m.texture) {
            float tex[4];
            sampleTexture(*m.texture, v0.uv[0] * l[0] + v1.uv[0] * l[1] + v2.uv[0] * l[2],
                          v0.uv[1] * l[0] + v1.uv[1] * l[1] + v2.uv[1] * l[2], tex);
            rgb[0] *= tex[0], rgb[1] *= tex[1], rgb[2] *= tex[2];
            if (m.textureAlpha)
                alpha *= tex[3];
        }
        // Points from the surface to the viewer. In an orthographic view it is the same everywhere
        // and is taken from the scene without normalizing.
        float view[3];
        if (m_scene.orthographic) {
            view[0] = -m_scene.viewDirection[0], view[1] = -m_scene.viewDirection[1], view[2] = -m_scene.viewDirection[2];
        } else {
            view[0] = m_scene.eye[0] - p[0], view[1] = m_scene.eye[1] - p[1], view[2] = m_scene.eye[2] - p[2];
            normalize3(view);
        }
        // Emission is added as it stands, without the vertex colour or texture.
        float lit[3] = {m.emission[0], m.emission[1], m.emission[2]};
        for (const RasterLight &light : m_scene.lights) {
            if (light.type == RasterLight::Type::Ambient) {
                for (int k = 0; k < 3; ++k)
                    lit[k] += light.color[k] * rgb[k];
                continue;
            }
            float toLight[3];
            // Distance does not weaken a light; only a spot's cone lowers this.
            float strength = 1;
            if (light.type == RasterLight::Type::Directional) {
                toLight[0] = -light.direction[0], toLight[1] = -light.direction[1], toLight[2] = -light.direction[2];
            } else {
                toLight[0] = light.position[0] - p[0], toLight[1] = light.position[1] - p[1], toLight[2] = light.position[2] - p[2];
                normalize3(toLight);
                if (light.type == RasterLight::Type::Spot) {
                    // Cosine of the angle between the spot's axis and the ray to this point. It
                    // grows towards the axis, so values at or below cosOuter are outside the cone.
                    const float c = -dot3(toLight, light.direction);
                    if (c <= light.cosOuter)
                        continue;
                    // A smooth ramp between the two cones: with cosOuter 0.8, cosInner 0.9 and c =
                    // 0.825, f = 0.25 and the strength is 0.156. If the cones coincide, this
                    // branch is not reached, so the division cannot be by zero.
                    if (c < light.cosInner) {
                        const float f = (c - light.cosOuter) / (light.cosInner - light.cosOuter);
                        strength = f * f * (3 - 2 * f);
                    }
                }
            }
            const float diffuse = dot3(n, toLight);
            // A surface turned away from the light gets no highlight from it either.
            if (diffuse <= 0)
                continue;
            float highlight = 0;
            if (m.specular[0] > 0 || m.specular[1] > 0 || m.specular[2] > 0) {
                // The highlight comes from the angle between the normal and the direction halfway
                // between light and viewer.
                float half[3] = {toLight[0] + view[0], toLight[1] + view[1], toLight[2] + view[2]};
                normalize3(half);
                // Below 2^(−12/n) the highlight rounds to nothing.
                const float x = dot3(n, half);
                if (x > m.highlightFloor)
                    highlight = power(x, m.shininess);
            }
            for (int k = 0; k < 3; ++k)
                lit[k] += light.color[k] * strength * (rgb[k] * diffuse + m.specular[k] * highlight);
        }
        // Colour may exceed 1 here; pack clamps it. Alpha must be in range already, because pack
        // scales it straight to a byte.
        out[0] = lit[0], out[1] = lit[1], out[2] = lit[2], out[3] = std::clamp(alpha, 0.0f, 1.0f);
    }

    // Encoded, premultiplied bytes.
    static uint32_t pack(const float c[4])
    {
        // Red goes in the lowest byte and alpha in the highest. The colour is encoded first and
        // multiplied by alpha after, so blending and averaging work on encoded values. An encoded
        // 1 at alpha 0.5 becomes 128, as does the alpha.
        const Curves &curve = curves();
        const float a = c[3];
        uint32_t out = uint32_t(a * 255 + 0.5f) << 24;
        for (int k = 0; k < 3; ++k) {
            const float v = std::clamp(c[k], 0.0f, 1.0f);
            const float encoded = curve.encode[int(v * 4096 + 0.5f)];
            out |= uint32_t(encoded * a * 255 + 0.5f) << (8 * k);
        }
        return out;
    }
};

} // namespace rasterizer

using namespace rasterizer;

// Everything kept between stages and between frames. The vectors hold on to their memory so that
// later frames can reuse it, while their contents belong to the latest draw.
struct Rasterizer::Impl {
    std::unique_ptr<tbb::task_arena> arena;
    std::vector<Vertex> vertices;
    std::vector<Run> runs;
    std::vector<Chunk> chunks;
    // Points into the chunks' triangle vectors and fixes the drawing order: opaque first, then
    // blended from far to near.
    std::vector<const Triangle *> order;
    // counts and offsets hold one row of tiles per piece of `order`; tileStart has one entry per
    // tile and a closing one, marking each tile's range in bins.
    std::vector<uint32_t> counts, offsets, tileStart;
    std::vector<const Triangle *> bins;
    tbb::enumerable_thread_specific<TileBuffer> buffers;
    size_t triangles = 0;

    // Parallel loops started inside f run in the arena and so keep to its thread limit; without an
    // arena they use the caller's.
    template <class F>
    void run(F &&f)
    {
        if (arena)
            arena->execute(f);
        else
            f();
    }

    void transformVertices(const RasterScene &scene);
    void setUp(const RasterScene &scene, const Target &target);
    void setUpTriangle(const RasterScene &scene, const Target &target, const Run &r, size_t index, Chunk &out);
    void addTriangle(const Target &target, const Vertex *const v[3], const uint32_t extraIndex[3], const Run &r, bool doubleSided,
              Chunk &out);
    void bin(const Target &target, int tilesX, int tilesY);
    void drawTile(const Frame &frame, int tile, int tilesX);
};

Rasterizer::Rasterizer(int threadCount) : m(std::make_unique<Impl>())
{
    // Zero or a negative count leaves the choice of threads to TBB.
    if (threadCount > 0)
        m->arena = std::make_unique<tbb::task_arena>(threadCount);
}

Rasterizer::~Rasterizer() = default;

size_t Rasterizer::triangleCount() const
{
    // Counts what survived culling in the last draw. A clipped triangle counts once for each piece
    // it was cut into.
    return m->triangles;
}

// Fills the shared vertex array and then lists the runs of triangles that index it.
void Rasterizer::Impl::transformVertices(const RasterScene &scene)
{
    // Running sums of the vertex counts: draws with 100 and 50 vertices give 0, 100, 150, and the
    // last entry is the total.
    std::vector<size_t> base(scene.draws.size() + 1, 0);
    for (size_t d = 0; d < scene.draws.size(); ++d)
        base[d + 1] = base[d] + scene.draws[d].geometry->vertexCount();
    // Sized before the parallel loop, so each task writes its own slots and no pointer taken later
    // is moved by growth.
    vertices.resize(base.back());
    // Blocks of each draw's vertices.
    std::vector<std::pair<size_t, size_t>> blocks; // (draw, first vertex)
    // A block stays within one draw: 10000 vertices give blocks at 0, 4096 and 8192, the last one
    // short.
    for (size_t d = 0; d < scene.draws.size(); ++d)
        for (size_t v = 0; v < scene.draws[d].geometry->vertexCount(); v += kVertexBlock)
            blocks.emplace_back(d, v);
    const float *vp = scene.viewProjection;
    tbb::parallel_for(tbb::blocked_range<size_t>(0, blocks.size(), 1), [&](const tbb::blocked_range<size_t> &range) {
        for (size_t b = range.begin(); b != range.end(); ++b) {
            const RasterDraw &draw = scene.draws[blocks[b].first];
            const GeometrySources &s = draw.geometry->sources();
            const size_t first = blocks[b].second, last = std::min(first + kVertexBlock, draw.geometry->vertexCount());
            // Both matrices are stored column by column: 4 × 4 for positions, 3 × 3 for normals.
            const float *mm = draw.model, *nm = draw.normal;
            for (size_t i = first; i < last; ++i) {
                Vertex &out = vertices[base[blocks[b].first] + i];
                const float *p = s.positions.data() + 3 * i;
                for (int r = 0; r < 3; ++r)
                    out.world[r] = mm[r] * p[0] + mm[4 + r] * p[1] + mm[8 + r] * p[2] + mm[12 + r];
                for (int r = 0; r < 4; ++r)
                    out.clip[r] = vp[r] * out.world[0] + vp[4 + r] * out.world[1] + vp[8 + r] * out.world[2] + vp[12 + r];
                const float *n = s.normals.data() + 3 * i;
                for (int r = 0; r < 3; ++r)
                    out.normal[r] = nm[r] * n[0] + nm[3 + r] * n[1] + nm[6 + r] * n[2];
                normalize3(out.normal);
                if (!s.texcoords.empty())
                    out.uv[0] = s.texcoords[2 * i], out.uv[1] = s.texcoords[2 * i + 1];
                else
                    out.uv[0] = out.uv[1] = 0;
                // White leaves the material's diffuse colour as it is when the geometry has no
                // colours. A fourth component is stepped over but not read.
                if (!s.colors.empty())
                    out.color[0] = s.colors[4 * i], out.color[1] = s.colors[4 * i + 1], out.color[2] = s.colors[4 * i + 2];
                else
                    out.color[0] = out.color[1] = out.color[2] = 1;
            }
        }
    });
    runs.clear();
    size_t first = 0;
    for (size_t d = 0; d < scene.draws.size(); ++d) {
        const RasterDraw &draw = scene.draws[d];
        const auto &elements = draw.geometry->elements();
        for (size_t e = 0; e < elements.size(); ++e) {
            const size_t count = elements[e].indices.size() / 3;
            // Skipped elements do not advance `first`, so the runs follow each other without gaps
            // and none is empty. setUp's search relies on that.
            if (count == 0 || e >= draw.materials.size())
                continue;
            runs.push_back({first, count, elements[e].indices.data(), base[d], draw.materials[e], draw.mirrored});
            first += count;
        }
    }
}

namespace rasterizer {

// Signed distance of a clip-space vertex to clipping plane p (inside ≥ 0): near, far, then
// the guard band's left, right, bottom, top.
inline float planeDistance(const Vertex &v, int p)
{
    // Visible depth runs from z = 0 to z = w, so z/w is 0 at the near plane and 1 at the far one.
    // For the sides, with w = 2 a vertex at x = -15 gives -15 + 16 = 1 and is inside, although it
    // lies well off screen.
    const float *c = v.clip;
    switch (p) {
    case 0: return c[2];
    case 1: return c[3] - c[2];
    case 2: return c[0] + kGuardBand * c[3];
    case 3: return kGuardBand * c[3] - c[0];
    case 4: return c[1] + kGuardBand * c[3];
    default: return kGuardBand * c[3] - c[1];
    }
}

Vertex lerp(const Vertex &a, const Vertex &b, float t)
{
    // Mixes all attributes in clip space, before the division by w, where they vary linearly along
    // an edge. The normal may come out shorter than 1; shade normalizes it.
    Vertex r;
    const float *pa = reinterpret_cast<const float *>(&a), *pb = reinterpret_cast<const float *>(&b);
    float *pr = reinterpret_cast<float *>(&r);
    for (int i = 0; i < kVertexFloats; ++i)
        pr[i] = pa[i] + (pb[i] - pa[i]) * t;
    return r;
}

} // namespace rasterizer

// Projects and snaps three corners, drops the triangle if it cannot show, and otherwise stores its
// edge functions and depth plane. The corners may be temporary copies, provided extraIndex names
// where setUp finds the lasting ones.
void Rasterizer::Impl::addTriangle(const Target &target, const Vertex *const v[3], const uint32_t extraIndex[3], const Run &r,
                            bool doubleSided, Chunk &out)
{
    int64_t X[3], Y[3];
    float z[3];
    for (int k = 0; k < 3; ++k) {
        const float w = v[k]->clip[3];
        // Written as a negation so that NaN is refused too.
        if (!(w > 0) || !std::isfinite(w))
            return;
        const double iw = 1.0 / double(w);
        // Maps -1 … 1 to 0 … width in 1/256 pixel: on a target 800 pixels wide, x/w = 0 lands at
        // 400 · 256 = 102400.
        const double sx = (double(v[k]->clip[0]) * iw * 0.5 + 0.5) * target.width * double(kSubpixel);
        const double sy = (double(v[k]->clip[1]) * iw * 0.5 + 0.5) * target.height * double(kSubpixel);
        // Keeps the rounding below within what a 64-bit integer holds, and drops NaN as well.
        if (!(std::fabs(sx) < 1e12 && std::fabs(sy) < 1e12))
            return;
        X[k] = std::llround(sx), Y[k] = std::llround(sy);
        z[k] = float(double(v[k]->clip[2]) * iw);
    }
    // Twice the signed area, positive when the corners run counterclockwise with Y upwards. It
    // uses the snapped corners, so a sliver that collapses in snapping is dropped here, before
    // anything divides by the area.
    int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]) - (X[2] - X[0]) * (Y[1] - Y[0]);
    if (area == 0)
        return;
    bool front = area > 0;
    // A mirroring transform reverses the winding of every triangle in the draw, so the test is
    // reversed with it.
    if (r.mirrored)
        front = !front;
    if (!front && !doubleSided)
        return;
    // Swapping two corners makes the area positive, so that inside means ≥ 0 on all three edges.
    // `front` has to be settled before this, as the swap hides the original winding.
    int o[3] = {0, 1, 2};
    if (area < 0) {
        std::swap(o[1], o[2]);
        area = -area;
    }
    Triangle t;
    int64_t minX = INT64_MAX, minY = INT64_MAX, maxX = INT64_MIN, maxY = INT64_MIN;
    for (int k = 0; k < 3; ++k) {
        const int i1 = o[(k + 1) % 3], i2 = o[(k + 2) % 3];
        t.a[k] = Y[i1] - Y[i2];
        t.b[k] = X[i2] - X[i1];
        t.c[k] = X[i1] * Y[i2] - X[i2] * Y[i1];
        // Top-left rule: samples exactly on an edge belong to the triangle on its left or
        // top side only.
        const bool topLeft = t.a[k] > 0 || (t.a[k] == 0 && t.b[k] < 0);
        // In integers, taking 1 away turns "≥ 0" into "> 0". For corners (0, 0), (256, 0), (0,
        // 256) the slanted edge is 0 at the centre (128, 128) and becomes -1, so the sample is
        // left out; a neighbour sharing that edge has a = 256 there, keeps its 0 and takes it. No
        // sample is drawn twice or missed.
        if (!topLeft)
            t.c[k] -= 1;
        minX = std::min(minX, X[k]), maxX = std::max(maxX, X[k]);
        minY = std::min(minY, Y[k]), maxY = std::max(maxY, Y[k]);
    }
    // Limits the box to the target; what the guard band let through beyond the view ends here.
    t.minX = int(std::max<int64_t>(floorDiv(minX, kSubpixel), 0));
    t.minY = int(std::max<int64_t>(floorDiv(minY, kSubpixel), 0));
    t.maxX = int(std::min<int64_t>(floorDiv(maxX, kSubpixel), target.width - 1));
    t.maxY = int(std::min<int64_t>(floorDiv(maxY, kSubpixel), target.height - 1));
    if (t.minX > t.maxX || t.minY > t.maxY)
        return;
    t.invArea = 1.0 / double(area);
    // Depth as a plane over pixels, from the corner of the box so that its floats stay small.
    const double z0 = z[o[0]], dz1 = double(z[o[1]]) - z0, dz2 = double(z[o[2]]) - z0;
    const double bx = double(t.minX) * kSubpixel, by = double(t.minY) * kSubpixel;
    // The constant is worked out again because t.c may carry the edge rule's 1, which would shift
    // the depth slightly.
    const double e1 = double(t.a[1]) * bx + double(t.b[1]) * by + double(X[o[2]] * Y[o[0]] - X[o[0]] * Y[o[2]]);
    const double e2 = double(t.a[2]) * bx + double(t.b[2]) * by + double(X[o[0]] * Y[o[1]] - X[o[1]] * Y[o[0]]);
    t.zb = float(z0 + (dz1 * e1 + dz2 * e2) * t.invArea);
    // An edge value changes by a for each 1/256 pixel in x, and by b in y; kSubpixel turns that
    // into a step per pixel. z/w is linear on screen, so a plane describes it without perspective
    // correction.
    t.zdx = float((dz1 * double(t.a[1]) + dz2 * double(t.a[2])) * t.invArea * kSubpixel);
    t.zdy = float((dz1 * double(t.b[1]) + dz2 * double(t.b[2])) * t.invArea * kSubpixel);
    for (int k = 0; k < 3; ++k) {
        t.invW[k] = 1.0f / v[o[k]]->clip[3];
        t.v[k] = v[o[k]];
    }
    t.material = r.material;
    t.back = !front;
    t.depth = (z[0] + z[1] + z[2]) / 3;
    // Both vectors grow together, so the same index refers to the same triangle in each.
    out.triangles.push_back(t);
    out.extraIndex.push_back({extraIndex[o[0]], extraIndex[o[1]], extraIndex[o[2]]});
}

// Rejects a triangle wholly off one side, passes it on unchanged when it needs no clipping, and
// otherwise cuts it and passes on the pieces.
void Rasterizer::Impl::setUpTriangle(const RasterScene &scene, const Target &target, const Run &r, size_t index, Chunk &out)
{
    const uint32_t *idx = r.indices + 3 * index;
    const Vertex *v[3] = {&vertices[r.vertexBase + idx[0]], &vertices[r.vertexBase + idx[1]], &vertices[r.vertexBase + idx[2]]};
    const bool doubleSided = scene.materials[r.material].doubleSided;
    // Outside one side of the view: nothing to draw. Not finite: nothing either.
    uint32_t outside = 0x3F, clip = 0;
    for (const Vertex *p : v) {
        const float *c = p->clip;
        if (!(std::isfinite(c[0]) && std::isfinite(c[1]) && std::isfinite(c[2]) && std::isfinite(c[3])))
            return;
        // These tests use the view itself while planeDistance uses the guard band, so a triangle
        // that only sticks out a little at the sides is not clipped.
        const uint32_t bits = (c[2] < 0 ? 1u : 0u) | (c[2] > c[3] ? 2u : 0u) | (c[0] < -c[3] ? 4u : 0u) | (c[0] > c[3] ? 8u : 0u)
            | (c[1] < -c[3] ? 16u : 0u) | (c[1] > c[3] ? 32u : 0u);
        outside &= bits;
        for (int p2 = 0; p2 < 6; ++p2)
            if (planeDistance(*p, p2) < 0)
                clip |= 1u << p2;
    }
    if (outside)
        return;
    const uint32_t none[3] = {0, 0, 0};
    if (!clip) {
        addTriangle(target, v, none, r, doubleSided, out);
        return;
    }
    // Clipped against each plane it crosses; the polygon is fanned into triangles whose new
    // corners are kept with the chunk.
    Vertex poly[2][9];
    // The two buffers take turns as input and output. Cutting a convex polygon with a plane adds
    // at most one corner, so six planes make at most 3 + 6 = 9.
    int n = 3;
    for (int k = 0; k < 3; ++k)
        poly[0][k] = *v[k];
    int cur = 0;
    for (int plane = 0; plane < 6 && n >= 3; ++plane) {
        if (!(clip & (1u << plane)))
            continue;
        int m = 0;
        for (int i = 0; i < n; ++i) {
            const Vertex &a = poly[cur][i], &b = poly[cur][(i + 1) % n];
            const float da = planeDistance(a, plane), db = planeDistance(b, plane);
            if (da >= 0 && m < 9)
                poly[1 - cur][m++] = a;
            // The edge crosses the plane, so da and db lie on different sides and their difference
            // is not zero. With da = 3 and db = -1 the new corner lies at t = 0.75.
            if ((da >= 0) != (db >= 0) && m < 9)
                poly[1 - cur][m++] = lerp(a, b, da / (da - db));
        }
        cur = 1 - cur;
        n = m;
    }
    if (n < 3)
        return;
    const size_t firstExtra = out.extra.size();
    for (int i = 0; i < n; ++i)
        out.extra.push_back(poly[cur][i]);
    for (int i = 1; i + 1 < n; ++i) {
        // With firstExtra = 10 and four corners, the fan is {11, 12, 13} and {11, 13, 14}, each
        // one more than the position in `extra`.
        const uint32_t e[3] = {uint32_t(firstExtra + 1), uint32_t(firstExtra + size_t(i) + 1), uint32_t(firstExtra + size_t(i) + 2)};
        // Pointers into `extra` are set once the chunk is done (it may still grow).
        const Vertex *corners[3] = {&poly[cur][0], &poly[cur][i], &poly[cur][i + 1]};
        addTriangle(target, corners, e, r, doubleSided, out);
    }
}

// Builds the triangles of each chunk in parallel, then joins them into one drawing order on the
// calling thread.
void Rasterizer::Impl::setUp(const RasterScene &scene, const Target &target)
{
    const size_t total = runs.empty() ? 0 : runs.back().first + runs.back().count;
    // Rounded up: 5000 triangles make chunks of 2048, 2048 and 904.
    const size_t chunkCount = (total + kTriangleChunk - 1) / kTriangleChunk;
    // The vector does not shrink, so chunks past chunkCount may hold triangles of an earlier frame
    // and must not be read.
    if (chunks.size() < chunkCount)
        chunks.resize(chunkCount);
    tbb::parallel_for(tbb::blocked_range<size_t>(0, chunkCount, 1), [&](const tbb::blocked_range<size_t> &range) {
        for (size_t c = range.begin(); c != range.end(); ++c) {
            Chunk &out = chunks[c];
            out.triangles.clear();
            out.extra.clear();
            out.extraIndex.clear();
            const size_t first = c * kTriangleChunk, last = std::min(first + kTriangleChunk, total);
            // Finds the first run that starts after this triangle and steps back one. With runs
            // starting at 0 and 3000, chunk 1 starts at 2048 and gets the first run. The first run
            // starts at 0, so there is always one to step back to.
            auto run = std::upper_bound(runs.begin(), runs.end(), first, [](size_t i, const Run &r) { return i < r.first; }) - 1;
            for (size_t i = first; i < last; ++i) {
                while (i >= run->first + run->count)
                    ++run;
                setUpTriangle(scene, target, *run, i - run->first, out);
            }
            // Only now has `extra` stopped growing, so the addresses of its elements will hold.
            for (size_t t = 0; t < out.triangles.size(); ++t)
                for (int k = 0; k < 3; ++k)
                    if (const uint32_t e = out.extraIndex[t][size_t(k)])
                        out.triangles[t].v[k] = &out.extra[e - 1];
        }
    });
    // Chunks are read in sequence rather than as they finish, so the order does not depend on
    // thread timing.
    order.clear();
    std::vector<const Triangle *> blended;
    for (size_t c = 0; c < chunkCount; ++c)
        for (const Triangle &t : chunks[c].triangles)
            (scene.materials[t.material].blended ? blended : order).push_back(&t);
    // Blended surfaces from the farthest, each over what lies behind it.
    std::stable_sort(blended.begin(), blended.end(), [](const Triangle *a, const Triangle *b) { return a->depth > b->depth; });
    // Blended triangles must follow all opaque ones: drawTile stops collecting visible surfaces at
    // the first blended triangle. Those of equal depth keep the order in which the scene gave
    // them.
    order.insert(order.end(), blended.begin(), blended.end());
    triangles = order.size();
}

// Sorts `order` into one list per tile in two passes, counting first and then filling, without
// locks.
void Rasterizer::Impl::bin(const Target &target, int tilesX, int tilesY)
{
    const size_t tiles = size_t(tilesX) * size_t(tilesY);
    const size_t chunkCount = (order.size() + kBinChunk - 1) / kBinChunk;
    // Each chunk has its own row of counters, so tasks do not write to the same one.
    counts.assign(chunkCount * tiles, 0);
    // Goes by the bounding box: x from 60 to 130 visits tile columns 0, 1 and 2. A tile may thus
    // list a triangle that covers none of its samples.
    const auto forTiles = [&](const Triangle &t, auto &&f) {
        for (int ty = t.minY / kTile; ty <= t.maxY / kTile; ++ty)
            for (int tx = t.minX / kTile; tx <= t.maxX / kTile; ++tx)
                f(size_t(ty) * size_t(tilesX) + size_t(tx));
    };
    tbb::parallel_for(tbb::blocked_range<size_t>(0, chunkCount, 1), [&](const tbb::blocked_range<size_t> &range) {
        for (size_t c = range.begin(); c != range.end(); ++c) {
            uint32_t *count = counts.data() + c * tiles;
            for (size_t i = c * kBinChunk; i < std::min(order.size(), (c + 1) * kBinChunk); ++i)
                forTiles(*order[i], [&](size_t tile) { ++count[tile]; });
        }
    });
    // Each tile's list: its triangles of every chunk, in order.
    offsets.resize(chunkCount * tiles);
    tileStart.resize(tiles + 1);
    // If two chunks count 3 and 2 for tile 0 and 1 and 4 for tile 1, the offsets are 0 and 3, then
    // 5 and 6, and tileStart is 0, 5, 10. Lower chunks come first, which keeps the drawing order
    // within a tile.
    uint32_t running = 0;
    for (size_t tile = 0; tile < tiles; ++tile) {
        tileStart[tile] = running;
        for (size_t c = 0; c < chunkCount; ++c) {
            offsets[c * tiles + tile] = running;
            running += counts[c * tiles + tile];
        }
    }
    tileStart[tiles] = running;
    bins.resize(running);
    // Each chunk fills ranges of its own. The offsets move on as it writes and no longer mark the
    // starts afterwards, so drawTile reads tileStart instead. The walk must match the counting
    // pass exactly.
    tbb::parallel_for(tbb::blocked_range<size_t>(0, chunkCount, 1), [&](const tbb::blocked_range<size_t> &range) {
        for (size_t c = range.begin(); c != range.end(); ++c) {
            uint32_t *offset = offsets.data() + c * tiles;
            for (size_t i = c * kBinChunk; i < std::min(order.size(), (c + 1) * kBinChunk); ++i)
                forTiles(*order[i], [&](size_t tile) { bins[offset[tile]++] = order[i]; });
        }
    });
    (void)target;
}

// Draws one tile from start to finish: depth and visibility for opaque triangles, shading,
// blending, then the mean of the samples. It writes target pixels of its own tile only.
void Rasterizer::Impl::drawTile(const Frame &frame, int tile, int tilesX)
{
    const uint32_t first = tileStart[size_t(tile)], last = tileStart[size_t(tile) + 1];
    const Target &target = frame.m_target;
    const RasterScene &scene = frame.m_scene;
    const Pattern &pat = pattern(target.samples);
    const int S = pat.count;
    // Tile rows count from the bottom of the view, as pixel rows do here; inclusive ends are cut
    // at the target's edge.
    const int tx0 = (tile % tilesX) * kTile, ty0 = (tile / tilesX) * kTile;
    const int tx1 = std::min(tx0 + kTile, target.width) - 1, ty1 = std::min(ty0 + kTile, target.height) - 1;
    if (first == last) {
        // Nothing here: transparent.
        for (int py = ty0; py <= ty1; ++py)
            std::memset(target.pixels + size_t(target.height - 1 - py) * target.bytesPerRow + size_t(tx0) * 4, 0,
                        size_t(tx1 - tx0 + 1) * 4);
        return;
    }
    // Belongs to the running thread. Nothing below starts parallel work, so no other tile can take
    // the buffer over midway.
    TileBuffer &buffer = buffers.local();
    buffer.depth.resize(size_t(kTile * kTile * S));
    buffer.visible.resize(size_t(kTile * kTile * S));
    buffer.color.resize(size_t(kTile * kTile * S));
    // Only these flags are cleared per tile; the larger arrays are set pixel by pixel at first
    // touch.
    buffer.touched.assign(size_t(kTile * kTile), 0);
    float *depth = buffer.depth.data();
    const Triangle **visible = buffer.visible.data();
    uint32_t *color = buffer.color.data();
    uint8_t *touched = buffer.touched.data();

    // Opaque surfaces first leave only which triangle each sample sees; each pixel is then
    // shaded once per triangle seen in it, so hidden surfaces cost no shading. Blended
    // surfaces, which come after them, are shaded as they are drawn.
    bool shaded = false;
    const auto shadeVisible = [&] {
        for (int py = ty0; py <= ty1; ++py)
            for (int px = tx0; px <= tx1; ++px) {
                const size_t p = size_t(py - ty0) * kTile + size_t(px - tx0);
                if (!touched[p])
                    continue;
                const Triangle **v = visible + p * size_t(S);
                uint32_t *c = color + p * size_t(S);
                for (int s = 0; s < S; ++s) {
                    if (!v[s]) {
                        c[s] = 0;
                        continue;
                    }
                    // Looks for the first sample with the same triangle; the search ends at s at
                    // the latest. Samples that see A, A, B, A are shaded at 0 and 2, and the
                    // others copy.
                    int same = 0;
                    while (v[same] != v[s])
                        ++same;
                    if (same < s) {
                        c[s] = c[same];
                        continue;
                    }
                    float rgba[4];
                    frame.shade(*v[s], px, py, rgba);
                    c[s] = Frame::pack(rgba);
                }
            }
        shaded = true;
    };

    for (uint32_t i = first; i < last; ++i) {
        const Triangle &t = *bins[i];
        const bool blended = scene.materials[t.material].blended;
        // Blending needs the finished colours of what lies behind, so the opaque surfaces are
        // shaded just before the first blended triangle.
        if (blended && !shaded)
            shadeVisible();
        const int x0 = std::max(t.minX, tx0), x1 = std::min(t.maxX, tx1);
        const int y0 = std::max(t.minY, ty0), y1 = std::min(t.maxY, ty1);
        if (x0 > x1 || y0 > y1)
            continue;
        // What each sample's position adds to an edge value taken at the pixel's corner, and the
        // largest of these per edge, which lets a row be narrowed without missing a sample.
        int64_t off[3][4], maxOff[3];
        float zoff[4];
        for (int k = 0; k < 3; ++k) {
            maxOff[k] = INT64_MIN;
            for (int s = 0; s < S; ++s) {
                off[k][s] = t.a[k] * pat.x[s] + t.b[k] * pat.y[s];
                maxOff[k] = std::max(maxOff[k], off[k][s]);
            }
        }
        for (int s = 0; s < S; ++s)
            zoff[s] = t.zdx * float(pat.x[s]) / kSubpixel + t.zdy * float(pat.y[s]) / kSubpixel;
        for (int py = y0; py <= y1; ++py) {
            const int64_t Y = int64_t(py) * kSubpixel, X0 = int64_t(x0) * kSubpixel;
            int64_t row[3];
            int64_t xl = x0, xr = x1;
            for (int k = 0; k < 3; ++k) {
                row[k] = t.a[k] * X0 + t.b[k] * Y + t.c[k];
                // The pixels where some sample can be inside this edge.
                const int64_t best = row[k] + maxOff[k], step = t.a[k] * kSubpixel;
                // The edge value is the same along the whole row, so the row is either unaffected
                // or, with xl past its end, empty.
                if (step == 0) {
                    if (best < 0)
                        xl = x1 + 1;
                } else if (step > 0) {
                    // Rounds up to the first pixel that can reach 0: with best = -300 and step =
                    // 256, (300 + 255) / 256 = 2, and -300 + 512 is the first value not negative.
                    if (best < 0)
                        xl = std::max(xl, x0 + floorDiv(-best + step - 1, step));
                } else {
                    // Rounds down to the last such pixel: best = 600 and step = -256 give 2, as
                    // 600 - 512 = 88 but one more step is negative. A negative best gives a value
                    // before x0 and empties the row.
                    xr = std::min(xr, x0 + floorDiv(best, -step));
                }
            }
            const float zrow = t.zb + t.zdy * float(py - t.minY);
            // The limits are brought within the box before they are narrowed to int.
            for (int px = int(std::min<int64_t>(xl, x1 + 1)); px <= int(std::min<int64_t>(xr, x1)); ++px) {
                const int64_t dx = int64_t(px - x0) * kSubpixel;
                const int64_t e0 = row[0] + t.a[0] * dx, e1 = row[1] + t.a[1] * dx, e2 = row[2] + t.a[2] * dx;
                unsigned covered = 0;
                for (int s = 0; s < S; ++s)
                    covered |= unsigned((e0 + off[0][s]) >= 0 && (e1 + off[1][s]) >= 0 && (e2 + off[2][s]) >= 0) << s;
                if (!covered)
                    continue;
                const size_t p = size_t(py - ty0) * kTile + size_t(px - tx0);
                float *d = depth + p * size_t(S);
                const Triangle **v = visible + p * size_t(S);
                uint32_t *c = color + p * size_t(S);
                // First contact with this pixel in this tile: its samples start at the far plane,
                // with no surface and transparent.
                if (!touched[p]) {
                    touched[p] = 1;
                    for (int s = 0; s < S; ++s)
                        d[s] = 1.0f, v[s] = nullptr, c[s] = 0;
                }
                const float zpix = zrow + t.zdx * float(px - t.minX);
                unsigned pass = 0;
                for (int s = 0; s < S; ++s)
                    if ((covered >> s) & 1u) {
                        const float z = zpix + zoff[s];
                        // At equal depth the triangle drawn earlier stays, and a depth of exactly
                        // 1 does not pass against the cleared value.
                        if (z < d[s] && z >= 0)
                            pass |= 1u << s;
                    }
                if (!pass)
                    continue;
                if (!blended) {
                    for (int s = 0; s < S; ++s)
                        if ((pass >> s) & 1u)
                            v[s] = &t, d[s] = zpix + zoff[s];
                    continue;
                }
                // Blended triangles are tested against depth but do not write it, so they do not
                // hide one another. One shaded colour serves all samples that passed.
                float rgba[4];
                frame.shade(t, px, py, rgba);
                const uint32_t packed = Frame::pack(rgba);
                // The source is already multiplied by its alpha, so only the destination is
                // scaled. With a source of 100 at alpha 128, keep is 0.498 and a destination of
                // 200 becomes 100 + 99.6, stored as 200. Alpha is combined the same way.
                const float keep = 1 - float(packed >> 24) / 255;
                for (int s = 0; s < S; ++s)
                    if ((pass >> s) & 1u) {
                        uint32_t out = 0;
                        for (int k = 0; k < 4; ++k) {
                            const float src = float((packed >> (8 * k)) & 255), dst = float((c[s] >> (8 * k)) & 255);
                            out |= uint32_t(std::min(255.0f, src + dst * keep + 0.5f)) << (8 * k);
                        }
                        c[s] = out;
                    }
            }
        }
    }
    // Reached without shading when the tile has no blended triangles.
    if (!shaded)
        shadeVisible();
    // The samples' mean, written out as B, G, R, A.
    for (int py = ty0; py <= ty1; ++py) {
        // Rows in memory run from the top, pixel rows here from the bottom: with height 100, py =
        // 0 is written to row 99.
        uint8_t *out = target.pixels + size_t(target.height - 1 - py) * target.bytesPerRow + size_t(tx0) * 4;
        for (int px = tx0; px <= tx1; ++px, out += 4) {
            const size_t p = size_t(py - ty0) * kTile + size_t(px - tx0);
            if (!touched[p]) {
                std::memset(out, 0, 4);
                continue;
            }
            const uint32_t *c = color + p * size_t(S);
            uint32_t sum[4] = {0, 0, 0, 0};
            for (int s = 0; s < S; ++s)
                for (int k = 0; k < 4; ++k)
                    sum[k] += (c[s] >> (8 * k)) & 255;
            // Half the count is added so that the division rounds to nearest: 255, 255, 0, 0 gives
            // (510 + 2) / 4 = 128. The packed colour has red lowest, so blue comes from byte 2.
            out[0] = uint8_t((sum[2] + uint32_t(S / 2)) / uint32_t(S));
            out[1] = uint8_t((sum[1] + uint32_t(S / 2)) / uint32_t(S));
            out[2] = uint8_t((sum[0] + uint32_t(S / 2)) / uint32_t(S));
            out[3] = uint8_t((sum[3] + uint32_t(S / 2)) / uint32_t(S));
        }
    }
}

void Rasterizer::draw(const RasterScene &scene, const Target &target)
{
    // Reset first, so that a call that returns early reports no triangles.
    m->triangles = 0;
    if (target.width <= 0 || target.height <= 0 || !target.pixels)
        return;
    // Rounded up, so a width of 100 pixels takes two tiles, the second one partly used.
    const int tilesX = (target.width + kTile - 1) / kTile, tilesY = (target.height + kTile - 1) / kTile;
    const Frame frame(scene, target);
    // Builds the tables before the tile tasks need them.
    curves();
    // The order is fixed: setUp reads the transformed vertices and runs, bin reads setUp's order,
    // and the tiles read the bins. Each stage waits for its own tasks before returning.
    m->run([&] {
        m->transformVertices(scene);
        m->setUp(scene, target);
        m->bin(target, tilesX, tilesY);
        // Tiles do not overlap and the earlier stages' results are only read, so the tasks need no
        // locks and may run in any order.
        tbb::parallel_for(tbb::blocked_range<int>(0, tilesX * tilesY, 1), [&](const tbb::blocked_range<int> &range) {
            for (int tile = range.begin(); tile != range.end(); ++tile)
                m->drawTile(frame, tile, tilesX);
        });
    });
}
