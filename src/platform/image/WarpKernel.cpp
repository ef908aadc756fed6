#include "WarpKernel.h"

#include "ImageNode.h"
#include "RenderPass.h"
#include "SamplerView.h"

// Qt's "emit" keyword macro collides with a member of oneTBB's headers.
#pragma push_macro("emit")
#undef emit
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#pragma pop_macro("emit")

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace {

// The most input pixels a warp holds for a whole render (a 4K frame and its border).
constexpr int64_t kMostHeld = int64_t(1) << 24;
// A warp whose one output row reads more than this many times its own pixels reads far
// (a projection of the whole frame, as the little planet): its input is rendered once per
// render and held, rather than once per strip.
constexpr int64_t kFarReach = 16;

} // namespace

// The source positions of a far-reaching warp over its whole output, kept by its kernel for
// the next render with the same arguments and output (a warp function is a pure function of
// the pixel and its arguments): played frames of a little planet map every frame alike, so
// the map is worked out once and each frame only samples.
struct WarpKernel::MapCache {
    std::mutex mutex;
    std::vector<double> key; // the output rectangle, then every number and vector component
    std::shared_ptr<const std::vector<float>> positions; // (x, y) per output pixel, rows bottom-up
};

namespace {

// The key of a map: the output rectangle and the arguments after the input; empty when an
// argument is neither a number nor a vector (no map is kept then).
std::vector<double> mapKey(const PixelRect &out, const QList<KernelArgument> &args)
{
    std::vector<double> key{double(out.x), double(out.y), double(out.w), double(out.h)};
    for (qsizetype i = 1; i < args.size(); ++i) {
        const KernelArgument &a = args[i];
        if (a.type() == KernelArgument::Type::Number) {
            key.push_back(a.number());
        } else if (a.type() == KernelArgument::Type::Vector) {
            const Vector v = a.vector();
            key.push_back(double(v.count()));
            for (int k = 0; k < v.count(); ++k)
                key.push_back(v.valueAtIndex(k));
        } else {
            return {};
        }
    }
    return key;
}

// The input of a far-reaching warp, rendered once for a whole render.
struct HeldInput {
    PixelRect rect;
    // Every pixel is written before it is read: no zeroing.
    std::unique_ptr<float[]> pixels;
    // The warp's source positions over the node's domain, null when not kept.
    std::shared_ptr<const std::vector<float>> positions;
};

class WarpKernelNode final : public ImageNode {
public:
    WarpKernelNode(const QString &name, WarpKernel::Function function, const Rect &extent, ROICallback roi,
                   QList<KernelArgument> args, std::shared_ptr<WarpKernel::MapCache> cache)
        : ImageNode(name, extent, {args[0].sampler()->image().node()}), m_function(std::move(function)),
          m_roi(std::move(roi)), m_args(std::move(args)), m_cache(std::move(cache))
    {
    }

    void prepare(RenderPass &pass) const override
    {
        const PixelRect out = domain();
        if (!m_roi || out.isEmpty())
            return;
        const PixelRect row{out.x, out.y, out.w, 1};
        if (readRegion(row).area() <= kFarReach * row.area())
            return;
        const PixelRect roi = readRegion(out);
        if (roi.isEmpty() || roi.area() > kMostHeld)
            return;
        auto held = std::make_shared<HeldInput>();
        held->rect = roi;
        held->pixels.reset(new float[size_t(roi.area()) * 4]);
        const NodeRef &input = inputs()[0];
        constexpr int kBand = 32;
        tbb::parallel_for(tbb::blocked_range<int>(0, (roi.h + kBand - 1) / kBand, 1),
                          [&](const tbb::blocked_range<int> &bands) {
                              for (int b = bands.begin(); b != bands.end(); ++b) {
                                  const int y = roi.y + b * kBand, h = std::min(kBand, roi.maxY() - y);
                                  input->evaluate(pass, {roi.x, y, roi.w, h},
                                                  held->pixels.get() + size_t(y - roi.y) * size_t(roi.w) * 4,
                                                  ptrdiff_t(roi.w) * 4);
                              }
                          });
        held->positions = positionMap(out);
        pass.setPrepared(this, std::move(held));
    }

protected:
    void evaluateInside(RenderPass &pass, const PixelRect &r, float *dst, ptrdiff_t stride) const override
    {
        const NodeRef &input = inputs()[0];
        const PixelRect roi = readRegion(r);
        if (roi.isEmpty()) {
            pixelrows::zero(dst, stride, r.w, r.h);
            return;
        }
        const auto *held = static_cast<const HeldInput *>(pass.prepared(this));
        std::optional<RenderPass::Scratch> block;
        SamplerView view;
        if (held && roi.x >= held->rect.x && roi.y >= held->rect.y && roi.maxX() <= held->rect.maxX()
            && roi.maxY() <= held->rect.maxY()) {
            view = {held->pixels.get(), ptrdiff_t(held->rect.w) * 4, held->rect.x, held->rect.y, held->rect.w,
                    held->rect.h};
        } else {
            block.emplace(pass.scratch(size_t(roi.area()) * 4));
            input->evaluate(pass, roi, block->data(), ptrdiff_t(roi.w) * 4);
            view = {block->data(), ptrdiff_t(roi.w) * 4, roi.x, roi.y, roi.w, roi.h};
        }
        std::vector<double> positions(size_t(r.w) * 2);
        const std::vector<float> *map = held && held->positions ? held->positions.get() : nullptr;
        const PixelRect out = domain();
        for (int j = 0; j < r.h; ++j) {
            const int y = r.y + j;
            if (map) {
                const float *row = map->data() + (size_t(y - out.y) * size_t(out.w) + size_t(r.x - out.x)) * 2;
                for (int i = 0; i < 2 * r.w; ++i)
                    positions[size_t(i)] = row[i];
            } else {
                sourcePositions(positions, r.x, y, r.w);
            }
            float *out = dst + j * stride;
            for (int i = 0; i < r.w; ++i)
                view.sample(positions[2 * size_t(i)], positions[2 * size_t(i) + 1], out + 4 * i);
        }
    }

private:
    // The source positions of pixels x … x + count − 1 of row y, into `positions`.
    void sourcePositions(std::vector<double> &positions, int x, int y, int count) const
    {
        WarpSpan span;
        span.x = x;
        span.y = y;
        span.count = count;
        span.positions = positions.data();
        span.arguments = m_args.constData();
        span.argumentCount = int(m_args.size());
        for (int i = 0; i < count; ++i) {
            positions[2 * size_t(i)] = x + i + 0.5;
            positions[2 * size_t(i) + 1] = y + 0.5;
        }
        m_function(span);
    }

    // The source positions over `out`, from the kernel's map when its key matches, else
    // worked out here (rows in parallel) and kept for the next render. Single precision is
    // ample: a position is off by at most a ten-thousandth of a pixel in a 4K frame.
    std::shared_ptr<const std::vector<float>> positionMap(const PixelRect &out) const
    {
        if (!m_cache || out.area() > kMostHeld)
            return {};
        std::vector<double> key = mapKey(out, m_args);
        if (key.empty())
            return {};
        {
            std::lock_guard lock(m_cache->mutex);
            if (m_cache->positions && m_cache->key == key)
                return m_cache->positions;
        }
        auto map = std::make_shared<std::vector<float>>(size_t(out.area()) * 2);
        tbb::parallel_for(tbb::blocked_range<int>(0, out.h, 8), [&](const tbb::blocked_range<int> &rows) {
            std::vector<double> positions(size_t(out.w) * 2);
            for (int j = rows.begin(); j != rows.end(); ++j) {
                sourcePositions(positions, out.x, out.y + j, out.w);
                float *row = map->data() + size_t(j) * size_t(out.w) * 2;
                for (size_t i = 0; i < positions.size(); ++i)
                    row[i] = float(positions[i]);
            }
        });
        std::lock_guard lock(m_cache->mutex);
        m_cache->key = std::move(key);
        m_cache->positions = map;
        return map;
    }

    // The part of the input the output rectangle `r` reads (the kernel's region of interest,
    // or `r` and its neighbours), within the input; a region too large to read falls back to
    // the neighbourhood.
    PixelRect readRegion(const PixelRect &r) const
    {
        const NodeRef &input = inputs()[0];
        PixelRect roi = r.grownBy(1, 1);
        if (m_roi) {
            const Rect asked = m_roi(0, r.toRect());
            roi = asked.isInfinite() ? r.grownBy(1, 1) : PixelRect::covering(asked);
        }
        roi = roi.intersected(input->domain());
        if (roi.area() > (int64_t(1) << 25))
            roi = r.grownBy(1, 1).intersected(input->domain());
        return roi;
    }

    WarpKernel::Function m_function;
    ROICallback m_roi;
    QList<KernelArgument> m_args;
    std::shared_ptr<WarpKernel::MapCache> m_cache;
};

} // namespace

WarpKernel::WarpKernel(QString name, Function function, QList<KernelArgument::Type> signature)
    : Kernel(Kind::Warp, std::move(name), std::move(signature)), m_function(std::move(function)),
      m_mapCache(std::make_shared<MapCache>())
{
}

WarpKernel::~WarpKernel() = default;

Image WarpKernel::applyWithExtent(const Rect &extent, const ROICallback &roi, const Image &input,
                                  const QList<KernelArgument> &arguments) const
{
    QList<KernelArgument> all = arguments;
    all.prepend(Sampler(input));
    return applyWithExtent(extent, all, roi);
}

Image WarpKernel::applyWithExtent(const Rect &extent, const QList<KernelArgument> &arguments, const ROICallback &roi) const
{
    if (!m_function || arguments.isEmpty() || !arguments[0].isSampler() || !checkArguments(arguments))
        return {};
    if (extent.isEmpty())
        return Image::emptyImage();
    return Image(std::make_shared<WarpKernelNode>(name(), m_function, extent, roi, arguments, m_mapCache));
}
