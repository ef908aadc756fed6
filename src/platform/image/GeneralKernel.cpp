/*
 * Applies a function that reads its samplers freely within a region, row by row. applyWithExtent
 * checks the arguments and wraps them in a node without computing pixels; when the node is
 * evaluated, it renders each sampler's region into scratch memory and calls the function once per
 * output row.
 */
#include "GeneralKernel.h"

#include "ImageNode.h"
#include "RenderPass.h"

namespace {

// Keeps argument order, on which evaluateInside relies to match inputs to sampler arguments.
std::vector<NodeRef> generalSamplerNodes(const QList<KernelArgument> &args)
{
    std::vector<NodeRef> nodes;
    for (const KernelArgument &a : args)
        if (a.isSampler())
            nodes.push_back(a.sampler()->image().node());
    return nodes;
}

// Each sampler's region of interest is rendered into a scratch block; the function reads
// the blocks through SamplerViews.
class GeneralKernelNode final : public ImageNode {
public:
    GeneralKernelNode(const QString &name, GeneralKernel::Function function, const Rect &extent,
                      ROICallback roi, QList<KernelArgument> args)
        : ImageNode(name, extent, generalSamplerNodes(args)), m_function(std::move(function)), m_roi(std::move(roi)),
          m_args(std::move(args))
    {
    }

protected:
    void evaluateInside(RenderPass &pass, const PixelRect &r, float *dst, ptrdiff_t stride) const override
    {
        const int n = int(m_args.size());
        std::vector<RenderPass::Scratch> blocks;
        // At most one block per argument is added, so push_back never reallocates while the views
        // point into the blocks.
        blocks.reserve(size_t(n));
        std::vector<SamplerView> views(static_cast<size_t>(n));
        std::vector<const SamplerView *> viewPointers(size_t(n), nullptr);
        size_t node = 0;
        for (int i = 0; i < n; ++i) {
            if (!m_args[i].isSampler())
                continue;
            // Counts samplers only: with arguments (number, sampler, sampler), i = 1 takes
            // inputs()[0] and i = 2 takes inputs()[1].
            const NodeRef &input = inputs()[node++];
            PixelRect roi = r;
            if (m_roi) {
                // The callback receives the index in the whole argument list, not the count among
                // samplers.
                const Rect asked = m_roi(i, r.toRect());
                // An unbounded request is read as "what the output needs": the output rect.
                roi = asked.isInfinite() ? r : PixelRect::covering(asked);
            }
            roi = roi.intersected(input->domain());
            // Caps a request at 33,554,432 pixels, which at four floats each is 512 MiB; a larger
            // one falls back to the output rectangle.
            if (roi.area() > (int64_t(1) << 25))
                roi = r.intersected(input->domain());
            SamplerView &v = views[size_t(i)];
            // Set before the empty check, so each sampler argument has a view; entries for other
            // arguments stay null.
            viewPointers[size_t(i)] = &v;
            if (roi.isEmpty())
                continue; // an empty view reads transparent everywhere
            blocks.push_back(pass.scratch(size_t(roi.area()) * 4));
            input->evaluate(pass, roi, blocks.back().data(), ptrdiff_t(roi.w) * 4);
            v = SamplerView{blocks.back().data(), ptrdiff_t(roi.w) * 4, roi.x, roi.y, roi.w, roi.h};
        }
        KernelSpan span;
        span.x = r.x;
        span.count = r.w;
        span.samplers = viewPointers.data();
        span.arguments = m_args.constData();
        span.argumentCount = n;
        for (int j = 0; j < r.h; ++j) {
            span.y = r.y + j;
            span.out = dst + j * stride;
            m_function(span);
        }
        // Releases the last block first, an order the vector's own destructor does not promise.
        while (!blocks.empty())
            blocks.pop_back();
    }

private:
    GeneralKernel::Function m_function;
    ROICallback m_roi;
    QList<KernelArgument> m_args;
};

} // namespace

GeneralKernel::GeneralKernel(QString name, Function function, QList<KernelArgument::Type> signature)
    : Kernel(Kind::General, std::move(name), std::move(signature)), m_function(std::move(function))
{
}

Image GeneralKernel::applyWithExtent(const Rect &extent, const QList<KernelArgument> &arguments, const ROICallback &roi) const
{
    // Refused arguments give a null image, whereas an empty extent gives the empty image.
    if (!m_function || !checkArguments(arguments))
        return {};
    if (extent.isEmpty())
        return Image::emptyImage();
    return Image(std::make_shared<GeneralKernelNode>(name(), m_function, extent, roi, arguments));
}
