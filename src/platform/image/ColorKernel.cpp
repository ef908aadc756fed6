#include "ColorKernel.h"

#include "ImageNode.h"
#include "RenderPass.h"

#include <algorithm>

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
// function overwrites them. Other samplers get a scratch block of the strip's size.
//
// A run of one-input colour kernels is fused: the run's first non-colour input fills the
// rows once, then every kernel of the run goes over one short piece of a row after another,
// so the piece stays in the first-level cache from the first kernel to the last instead of
// each kernel streaming the whole strip through memory. Pieces start at multiples of
// kPiece pixels from the rectangle's left edge and are whole multiples of any vector width,
// so a function's per-pixel code path does not change with the cut.
class ColorKernelNode final : public ImageNode {
public:
    ColorKernelNode(const QString &name, ColorKernel::Function function, const Rect &extent, QList<KernelArgument> args)
        : ImageNode(name, extent, samplerNodes(args)), m_function(std::move(function)), m_args(std::move(args))
    {
        for (int i = 0; i < m_args.size(); ++i)
            if (m_args[i].isSampler()) {
                if (m_samplers++ == 0)
                    m_firstSampler = i;
            }
    }

protected:
    void evaluateInside(RenderPass &pass, const PixelRect &r, float *dst, ptrdiff_t stride) const override
    {
        if (m_samplers == 1)
            evaluateChain(pass, r, dst, stride);
        else
            evaluateGeneral(pass, r, dst, stride);
    }

private:
    static constexpr int kPiece = 256;
    static constexpr int kMaxChain = 32;

    void evaluateChain(RenderPass &pass, const PixelRect &r, float *dst, ptrdiff_t stride) const
    {
        // Outermost first. An inner kernel joins only when r lies inside its domain, where
        // its evaluate() would have called evaluateInside() on r itself.
        const ColorKernelNode *chain[kMaxChain];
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
            pass.countPixels(inner, r.area());
            chain[depth++] = inner;
            base = inner->inputs()[0].get();
        }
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
        for (int j = 0; j < r.h; ++j) {
            float *row = dst + j * stride;
            for (int i0 = 0; i0 < r.w; i0 += kPiece) {
                float *out = row + ptrdiff_t(i0) * 4;
                for (int k = depth - 1; k >= 0; --k) {
                    KernelSpan &span = spans[k];
                    *samplerSlot[k] = out;
                    span.x = r.x + i0;
                    span.y = r.y + j;
                    span.count = std::min(kPiece, r.w - i0);
                    span.out = out;
                    chain[k]->m_function(span);
                }
            }
        }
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
    QList<KernelArgument> m_args;
    int m_samplers = 0;
    int m_firstSampler = -1;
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
