#include "RenderContext.h"

#include "ColorConverter.h"
#include "ColorSpace.h"
#include "ImageNode.h"
#include "PixelBuffer.h"
#include "PixelBufferIO.h"
#include "RenderPass.h"
#include "ScratchArenas.h"

#include <QDebug>
#include <QMutex>

// Qt's "emit" keyword macro collides with a member of oneTBB's headers.
#pragma push_macro("emit")
#undef emit
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>
#pragma pop_macro("emit")

#include <cmath>
#include <cstring>
#include <functional>
#include <map>

namespace {

const QString kWorkingSpaceKey = QStringLiteral("kCIContextWorkingColorSpace");
const QString kOutputSpaceKey = QStringLiteral("kCIContextOutputColorSpace");
const QString kStripHeightKey = QStringLiteral("OmbrelRenderStripHeight");
const QString kThreadCountKey = QStringLiteral("OmbrelRenderThreadCount");

// Present and null (or not a colour space) = no colour management; absent = fallback.
ColorSpaceRef spaceOption(const QVariantMap &options, const QString &key, ColorSpaceRef fallback, bool *present = nullptr)
{
    auto it = options.find(key);
    if (present)
        *present = it != options.end();
    if (it == options.end())
        return fallback;
    if (!it->isValid() || it->isNull() || !it->canConvert<ColorSpaceRef>())
        return {};
    return it->value<ColorSpaceRef>();
}

} // namespace

struct RenderContext::Impl {
    ColorSpaceRef working;
    ColorSpaceRef output;
    std::unique_ptr<tbb::task_arena> arena;
    ScratchArenas scratch;
    QMutex convertersMutex;
    std::map<std::pair<const ColorSpace *, const ColorSpace *>, std::shared_ptr<const ColorConverter>> converters;
    std::vector<ColorSpaceRef> keptSpaces;

    // Cached: converters may be costly to set up, and a preview renders every frame.
    std::shared_ptr<const ColorConverter> converter(const ColorSpaceRef &from, const ColorSpaceRef &to)
    {
        if (!from || !to)
            return nullptr;
        QMutexLocker lock(&convertersMutex);
        auto key = std::make_pair(from.get(), to.get());
        auto it = converters.find(key);
        if (it != converters.end())
            return it->second;
        auto conv = std::make_shared<const ColorConverter>(from, to);
        keptSpaces.push_back(from);
        keptSpaces.push_back(to);
        converters.emplace(key, conv);
        return conv;
    }

    // Evaluates `rect` of the root in strips of `stripHeight` rows and hands each strip to
    // `sink` as contiguous rows (top-down when `topDown`, else bottom-up), already converted
    // into `to`. `first` is the strip's first row counted from the top (topDown) or bottom.
    // Takes a strip as planes of opaque straight colour instead: rows as for a sink, each
    // `stride` floats after the one before.
    using PlaneSink = std::function<void(int first, int count, const float *red, const float *green,
                                         const float *blue, ptrdiff_t stride)>;

    // What a render may do besides handing interleaved strips to its sink.
    struct RunOptions {
        // 4:2:0 writes go by pairs of rows.
        bool evenRows = false;
        // Where a root can give its strips as opaque planes (and no conversion follows), they
        // go here rather than being packed into interleaved rows for the sink to spread apart.
        PlaneSink planes;
    };

    template <typename Sink>
    RenderStatistics run(const ImageNode &root, const PixelRect &rect, bool topDown, int stripHeight,
                         const ColorSpaceRef &to, Sink &&sink, bool *failed, const RunOptions &options = {})
    {
        RenderPass pass(scratch, root, [&](const ColorSpaceRef &space) {
            return working ? converter(space, working) : nullptr;
        });
        const std::shared_ptr<const ColorConverter> out = working ? converter(working, to) : nullptr;
        const ColorConverter *outConv = out && !out->isIdentity() ? out.get() : nullptr;
        if (stripHeight <= 0) {
            // Tall strips keep the padding neighbourhood nodes re-render small; a whole
            // number of rounds of strips per thread, at most 64 rows each, keeps every
            // thread busy to the end (17 strips on 2 threads leave one thread idle for the
            // last strip, 18 slightly shorter ones do not).
            const int threads = std::max(1, arena ? arena->max_concurrency() : tbb::this_task_arena::max_concurrency());
            const int rounds = std::max(1, (rect.h + 64 * threads - 1) / (64 * threads));
            const int strips = rounds * threads;
            stripHeight = std::max(16, (rect.h + strips - 1) / strips);
        }
        if (options.evenRows)
            stripHeight += stripHeight % 2;
        const bool tryPlanes = options.planes && !outConv;
        const int strips = (rect.h + stripHeight - 1) / stripHeight;
        const ptrdiff_t rowFloats = ptrdiff_t(rect.w) * 4;
        auto body = [&](const tbb::blocked_range<int> &range) {
            for (int s = range.begin(); s != range.end(); ++s) {
                const int first = s * stripHeight;
                const int count = std::min(stripHeight, rect.h - first);
                const PixelRect strip = topDown ? PixelRect{rect.x, rect.maxY() - first - count, rect.w, count}
                                                : PixelRect{rect.x, rect.y + first, rect.w, count};
                if (tryPlanes && stripAsPlanes(pass, root, strip, topDown, first, options.planes)) {
                    pass.addStrip();
                    continue;
                }
                RenderPass::Scratch block = pass.scratch(size_t(rowFloats) * size_t(count));
                float *data = block.data();
                if (topDown) {
                    // Strip rows counted from the top: image rows maxY − 1 − first … downwards.
                    const PixelRect r{rect.x, rect.maxY() - first - count, rect.w, count};
                    root.evaluate(pass, r, data + (count - 1) * rowFloats, -rowFloats);
                } else {
                    root.evaluate(pass, {rect.x, rect.y + first, rect.w, count}, data, rowFloats);
                }
                if (outConv)
                    outConv->convertPremultiplied(data, size_t(rect.w) * size_t(count));
                sink(first, count, data);
                pass.addStrip();
            }
        };
        auto loop = [&] {
            pass.prepareNodes();
            tbb::parallel_for(tbb::blocked_range<int>(0, strips, 1), body);
        };
        // Library failures (an allocation, a kernel function that throws) end the render
        // here; the caller reports it as a failed render.
        try {
            if (arena)
                arena->execute(loop);
            else
                loop();
        } catch (const std::exception &e) {
            qWarning() << "RenderContext: render failed:" << e.what();
            if (failed)
                *failed = true;
        } catch (...) {
            qWarning() << "RenderContext: render failed";
            if (failed)
                *failed = true;
        }
        return pass.statistics();
    }

    // Evaluates `strip` of the root as opaque planes and hands them to `sink`; false, with
    // nothing handed over, when the root cannot give planes. A root evaluated pixel by pixel
    // goes in bands of a few rows (an even count, as 4:2:0 writes take them), each handed
    // over while it is still in the first levels of cache: the frame's memory is read and
    // written once, and no strip of planes makes its way to the outer caches and back.
    static bool stripAsPlanes(RenderPass &pass, const ImageNode &root, const PixelRect &strip, bool topDown,
                              int first, const PlaneSink &sink)
    {
        constexpr int kBandRows = 8;
        if (strip.h > kBandRows && root.evaluatesPixelByPixel()) {
            // A band that gives no planes has the whole strip rendered the other way, the
            // bands handed over already written again with the same values.
            for (int done = 0; done < strip.h; done += kBandRows) {
                const int n = std::min(kBandRows, strip.h - done);
                const PixelRect band = topDown ? PixelRect{strip.x, strip.maxY() - done - n, strip.w, n}
                                               : PixelRect{strip.x, strip.y + done, strip.w, n};
                if (!stripAsPlanes(pass, root, band, topDown, first + done, sink))
                    return false;
            }
            return true;
        }
        const size_t area = size_t(strip.area());
        RenderPass::Scratch block = pass.scratch(3 * area);
        float *red = block.data(), *green = red + area, *blue = green + area;
        if (!root.evaluateOpaquePlanes(pass, strip, red, green, blue, strip.w))
            return false;
        // The planes run bottom-up: top-down rows start at their last row.
        const ptrdiff_t last = ptrdiff_t(strip.h - 1) * strip.w;
        if (topDown)
            sink(first, strip.h, red + last, green + last, blue + last, -ptrdiff_t(strip.w));
        else
            sink(first, strip.h, red, green, blue, strip.w);
        return true;
    }

    static bool usable(const Image &image, const PixelRect &r)
    {
        return !image.isNull() && !r.isEmpty() && !r.isHuge() && r.area() <= (int64_t(1) << 26);
    }
};

RenderContext::RenderContext(const QVariantMap &options) : m_impl(std::make_unique<Impl>()), m_options(options)
{
    const ColorSpaceRef generic = ColorSpace::named(ColorSpace::Name::GenericRGB);
    m_impl->working = spaceOption(options, kWorkingSpaceKey, generic);
    m_impl->output = spaceOption(options, kOutputSpaceKey, generic);
    bool ok = false;
    const int strip = options.value(kStripHeightKey).toInt(&ok);
    if (ok && strip > 0)
        m_stripHeight = std::min(strip, 4096);
    const int threads = options.value(kThreadCountKey).toInt(&ok);
    if (ok && threads > 0)
        m_impl->arena = std::make_unique<tbb::task_arena>(threads);
}

RenderContext::~RenderContext() = default;

ColorSpaceRef RenderContext::workingColorSpace() const
{
    return m_impl->working;
}

bool RenderContext::render(const Image &image, PixelBuffer &buffer, const Rect &bounds, ColorSpaceRef colorSpace,
                           RenderStatistics *statistics) const
{
    if (image.isNull() || bounds.isEmpty() || bounds.isInfinite())
        return false;
    const int64_t x0 = PixelRect::clampEdge(std::floor(bounds.x)), y0 = PixelRect::clampEdge(std::floor(bounds.y));
    const int64_t w = std::min<int64_t>(PixelRect::clampEdge(std::round(bounds.width)), buffer.width());
    const int64_t h = std::min<int64_t>(PixelRect::clampEdge(std::round(bounds.height)), buffer.height());
    const PixelRect rect = PixelRect::fromEdges(x0, y0, x0 + w, y0 + h);
    if (!Impl::usable(image, rect))
        return false;
    const PixelBuffer::FormatDescription *desc = PixelBuffer::formatDescription(buffer.pixelFormatType());
    Impl::RunOptions options;
    options.evenRows = desc && desc->chromaShift > 0;
    std::atomic<bool> ok{true};
    // A Y'CbCr buffer is written from planes; an opaque root that holds its pixels in planes
    // hands them over without the interleaved rows between.
    if (desc && desc->yCbCr)
        options.planes = [&](int first, int count, const float *red, const float *green, const float *blue,
                             ptrdiff_t stride) {
            if (!PixelBufferIO::writeRowsPlanes(buffer, first, count, red, green, blue, stride))
                ok = false;
        };
    bool failed = false;
    RenderStatistics stats = m_impl->run(*image.node(), rect, true, m_stripHeight, colorSpace,
                                         [&](int first, int count, const float *data) {
                                             if (!PixelBufferIO::writeRows(buffer, first, count, data, size_t(rect.w) * 4))
                                                 ok = false;
                                         },
                                         &failed, options);
    if (statistics)
        *statistics = stats;
    return ok && !failed;
}

QImage RenderContext::createQImage(const Image &image, const Rect &rect) const
{
    return createQImage(image, rect, m_impl->output);
}

QImage RenderContext::createQImage(const Image &image, const Rect &rect, ColorSpaceRef colorSpace,
                                   RenderStatistics *statistics) const
{
    if (rect.isInfinite())
        return {};
    const PixelRect r = PixelRect::covering(rect);
    if (!Impl::usable(image, r))
        return {};
    QImage out(r.w, r.h, QImage::Format_ARGB32_Premultiplied);
    if (out.isNull())
        return {};
    uchar *bits = out.bits();
    bool failed = false;
    const qsizetype bpl = out.bytesPerLine();
    RenderStatistics stats = m_impl->run(*image.node(), r, true, m_stripHeight, colorSpace,
                                         [&](int first, int count, const float *data) {
        // NaN counts as 0, like anything below the range.
        auto byte = [](float v) { return uint32_t(std::lrint((v > 0 ? (v < 1 ? v : 1.0f) : 0.0f) * 255.0f)); };
        for (int j = 0; j < count; ++j) {
            uint32_t *line = reinterpret_cast<uint32_t *>(bits + (first + j) * bpl);
            const float *src = data + size_t(j) * size_t(r.w) * 4;
            for (int i = 0; i < r.w; ++i) {
                const uint32_t a = byte(src[4 * i + 3]);
                // A premultiplied bitmap must not hold colour above its alpha.
                const uint32_t red = std::min(byte(src[4 * i]), a), green = std::min(byte(src[4 * i + 1]), a),
                               blue = std::min(byte(src[4 * i + 2]), a);
                line[i] = (a << 24) | (red << 16) | (green << 8) | blue;
            }
        }
    }, &failed);
    if (statistics)
        *statistics = stats;
    return failed ? QImage() : out;
}

std::vector<float> RenderContext::renderToFloat(const Image &image, const Rect &rect, ColorSpaceRef colorSpace,
                                                RenderStatistics *statistics) const
{
    if (rect.isInfinite())
        return {};
    const PixelRect r = PixelRect::covering(rect);
    if (!Impl::usable(image, r))
        return {};
    std::vector<float> out(size_t(r.area()) * 4);
    bool failed = false;
    RenderStatistics stats = m_impl->run(*image.node(), r, false, m_stripHeight, colorSpace,
                                         [&](int first, int count, const float *data) {
                                             std::memcpy(out.data() + size_t(first) * size_t(r.w) * 4, data,
                                                         size_t(count) * size_t(r.w) * 4 * sizeof(float));
                                         }, &failed);
    if (statistics)
        *statistics = stats;
    if (failed)
        return {};
    return out;
}
