#include "WarpKernel.h"

#include "ImageNode.h"
#include "RenderPass.h"
#include "SamplerView.h"

#include <cmath>

namespace {

class WarpKernelNode final : public ImageNode {
public:
    WarpKernelNode(const QString &name, WarpKernel::Function function, const Rect &extent, ROICallback roi,
                   QList<KernelArgument> args)
        : ImageNode(name, extent, {args[0].sampler()->image().node()}), m_function(std::move(function)),
          m_roi(std::move(roi)), m_args(std::move(args))
    {
    }

protected:
    void evaluateInside(RenderPass &pass, const PixelRect &r, float *dst, ptrdiff_t stride) const override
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
        if (roi.isEmpty()) {
            pixelrows::zero(dst, stride, r.w, r.h);
            return;
        }
        RenderPass::Scratch block = pass.scratch(size_t(roi.area()) * 4);
        input->evaluate(pass, roi, block.data(), ptrdiff_t(roi.w) * 4);
        const SamplerView view{block.data(), ptrdiff_t(roi.w) * 4, roi.x, roi.y, roi.w, roi.h};
        std::vector<double> positions(size_t(r.w) * 2);
        WarpSpan span;
        span.x = r.x;
        span.count = r.w;
        span.positions = positions.data();
        span.arguments = m_args.constData();
        span.argumentCount = int(m_args.size());
        for (int j = 0; j < r.h; ++j) {
            span.y = r.y + j;
            for (int i = 0; i < r.w; ++i) {
                positions[2 * size_t(i)] = r.x + i + 0.5;
                positions[2 * size_t(i) + 1] = span.y + 0.5;
            }
            m_function(span);
            float *out = dst + j * stride;
            for (int i = 0; i < r.w; ++i)
                view.sample(positions[2 * size_t(i)], positions[2 * size_t(i) + 1], out + 4 * i);
        }
    }

private:
    WarpKernel::Function m_function;
    ROICallback m_roi;
    QList<KernelArgument> m_args;
};

} // namespace

WarpKernel::WarpKernel(QString name, Function function, QList<KernelArgument::Type> signature)
    : Kernel(Kind::Warp, std::move(name), std::move(signature)), m_function(std::move(function))
{
}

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
    return Image(std::make_shared<WarpKernelNode>(name(), m_function, extent, roi, arguments));
}
