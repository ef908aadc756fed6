#include "ColorKernel.h"

#include "ImageNode.h"
#include "RenderPass.h"

namespace {

std::vector<NodeRef> samplerNodes(const QList<KernelArgument> &args)
{
    std::vector<NodeRef> nodes;
    for (const KernelArgument &a : args)
        if (a.isSampler())
            nodes.push_back(a.sampler()->image().node());
    return nodes;
}

// Evaluates in place: the first sampler is rendered straight into the output rows and the
// function overwrites them, so a chain of colour kernels passes one strip through every
// kernel while it is in cache, with no intermediate image. Other samplers get a scratch
// block of the strip's size.
class ColorKernelNode final : public ImageNode {
public:
    ColorKernelNode(const QString &name, ColorKernel::Function function, const Rect &extent, QList<KernelArgument> args)
        : ImageNode(name, extent, samplerNodes(args)), m_function(std::move(function)), m_args(std::move(args))
    {
    }

protected:
    void evaluateInside(RenderPass &pass, const PixelRect &r, float *dst, ptrdiff_t stride) const override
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

private:
    ColorKernel::Function m_function;
    QList<KernelArgument> m_args;
};

} // namespace

ColorKernel::ColorKernel(QString name, Function function, QList<KernelArgument::Type> signature)
    : Kernel(Kind::Color, std::move(name), std::move(signature)), m_function(std::move(function))
{
}

Image ColorKernel::applyWithExtent(const Rect &extent, const QList<KernelArgument> &arguments, const ROICallback &) const
{
    if (!m_function || !checkArguments(arguments))
        return {};
    if (extent.isEmpty())
        return Image::emptyImage();
    return Image(std::make_shared<ColorKernelNode>(name(), m_function, extent, arguments));
}
