// The Gaussian blur's two passes alone, on one core: processor time per frame of the blur of a
// frame of opaque planes (as a movie's frame reaches it through colour adjustments), handed on
// as premultiplied planes with their alpha (as the export's run after it takes them), and of
// the same frame in interleaved rows (as a picture that cannot give planes reaches it). The
// frame is cut into strips as a render on two threads cuts it. What reading the input costs
// (a copy of the padded strip's planes or rows, measured on its own) is taken off, so the
// figures are those of the passes.
//
// Usage: bench_gaussian_blur [--cpus 0] [--sizes 1080,2160] [--sigmas 2,4,8,16] [--ways planes,rows]
//                            [--frames N] [--strip rows]

#include "ProcessBench.h"

#include "platform/image/Image.h"
#include "platform/image/ImageNode.h"
#include "platform/image/RenderPass.h"
#include "platform/image/ScratchArenas.h"

#include <QCoreApplication>

#include <time.h>

#include <cstdio>
#include <random>
#include <vector>

namespace {

// A frame of noise held as three planes, given as opaque planes or interleaved opaque rows.
class PlaneFrame final : public ImageNode {
public:
    PlaneFrame(int w, int h, bool givesPlanes)
        : ImageNode(QStringLiteral("PlaneFrame"), Rect(0, 0, w, h)), m_w(w), m_givesPlanes(givesPlanes)
    {
        std::mt19937 random(7);
        std::uniform_real_distribution<float> value(0, 1);
        for (auto &p : m_planes) {
            p.resize(size_t(w) * size_t(h));
            for (float &v : p)
                v = value(random);
        }
    }

protected:
    void evaluateInside(RenderPass &, const PixelRect &r, float *dst, ptrdiff_t stride) const override
    {
        for (int j = 0; j < r.h; ++j) {
            const size_t at = size_t(r.y + j) * size_t(m_w) + size_t(r.x);
            float *row = dst + j * stride;
            for (int i = 0; i < r.w; ++i) {
                for (int c = 0; c < 3; ++c)
                    row[4 * i + c] = m_planes[size_t(c)][at + size_t(i)];
                row[4 * i + 3] = 1;
            }
        }
    }
    bool evaluateOpaquePlanesInside(RenderPass &, const PixelRect &r, float *red, float *green, float *blue,
                                    ptrdiff_t stride) const override
    {
        if (!m_givesPlanes)
            return false;
        float *out[3] = {red, green, blue};
        for (int c = 0; c < 3; ++c)
            for (int j = 0; j < r.h; ++j)
                std::memcpy(out[c] + j * stride, m_planes[size_t(c)].data() + size_t(r.y + j) * size_t(m_w) + size_t(r.x),
                            size_t(r.w) * sizeof(float));
        return true;
    }

private:
    int m_w;
    bool m_givesPlanes;
    std::vector<float> m_planes[3];
};

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// The strip height a render of `h` rows on two threads takes (see RenderContext).
int stripHeight(int h)
{
    const int threads = 2, rounds = std::max(1, (h + 64 * threads - 1) / (64 * threads));
    const int strips = rounds * threads;
    return std::max(16, (h + strips - 1) / strips);
}

// The fastest of `frames` renders of the whole frame, strip by strip, in processor seconds.
double fastest(int frames, const std::function<void()> &frame)
{
    double best = 1e9;
    for (int i = 0; i < frames; ++i) {
        const double start = threadCpuSeconds();
        frame();
        best = std::min(best, threadCpuSeconds() - start);
    }
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString cpus = procbench::option(args, QStringLiteral("--cpus"), QStringLiteral("0"));
    if (!procbench::pinProcess(cpus))
        return 1;
    const int frames = std::max(1, procbench::option(args, QStringLiteral("--frames"), QStringLiteral("10")).toInt());
    const QStringList sizes = procbench::option(args, QStringLiteral("--sizes"), QStringLiteral("1080,2160")).split(',');
    const QStringList sigmas = procbench::option(args, QStringLiteral("--sigmas"), QStringLiteral("2,4,8,16")).split(',');
    std::printf("core %s, load %s; ms of processor time per frame for the passes (input read taken off)\n",
                qPrintable(cpus), qPrintable(procbench::loadAverage()));
    ScratchArenas arenas;
    for (const QString &size : sizes) {
        const int h = size.toInt(), w = h * 16 / 9;
        const int asked = procbench::option(args, QStringLiteral("--strip"), QStringLiteral("0")).toInt();
        const int strip = asked > 0 ? asked : stripHeight(h);
        const QString ways = procbench::option(args, QStringLiteral("--ways"), QStringLiteral("planes,rows"));
        for (const bool planes : {true, false}) {
            if (!ways.contains(planes ? QStringLiteral("planes") : QStringLiteral("rows")))
                continue;
            const auto frame = std::make_shared<PlaneFrame>(w, h, planes);
            std::vector<float> out(size_t(w) * size_t(strip) * 4);
            for (const QString &s : sigmas) {
                const double sigma = s.toDouble();
                const Image blurred = Image(frame).imageByApplyingGaussianBlur(sigma);
                const int radius = int(std::ceil(3 * sigma));
                RenderPass pass(arenas, *blurred.node(), [](const ColorSpaceRef &) { return nullptr; });
                const auto strips = [&](const std::function<void(const PixelRect &)> &each) {
                    for (int y = 0; y < h; y += strip)
                        each(PixelRect{0, y, w, std::min(strip, h - y)});
                };
                const double blur = fastest(frames, [&] {
                    strips([&](const PixelRect &r) {
                        const ptrdiff_t n = ptrdiff_t(w) * r.h;
                        float *p = out.data();
                        if (planes)
                            blurred.node()->evaluatePremultipliedPlanes(pass, r, p, p + n, p + 2 * n, p + 3 * n, w);
                        else
                            blurred.node()->evaluate(pass, r, p, ptrdiff_t(w) * 4);
                    });
                });
                std::vector<float> in(size_t(w + 2 * radius) * size_t(strip + 2 * radius) * 4);
                const double read = fastest(frames, [&] {
                    strips([&](const PixelRect &r) {
                        const PixelRect padded = r.grownBy(radius, radius).intersected(frame->domain());
                        const ptrdiff_t pw = w + 2 * radius, n = pw * (strip + 2 * radius);
                        float *p = in.data();
                        if (planes)
                            frame->evaluateOpaquePlanes(pass, padded, p, p + n, p + 2 * n, pw);
                        else
                            frame->evaluate(pass, padded, p, pw * 4);
                    });
                });
                std::printf("  %dp %-6s sigma %5.1f: %6.2f ms (blur %6.2f, read %5.2f)\n", h, planes ? "planes" : "rows",
                            sigma, 1e3 * (blur - read), 1e3 * blur, 1e3 * read);
            }
        }
    }
    return 0;
}
