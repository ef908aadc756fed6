/*
 * Blends two images by per-pixel weights while evaluating each image only where it contributes.
 * The factory function checks its arguments and wraps both images' nodes and the coverage in one
 * node, and the pixel work happens when that node is evaluated. Row by row, the node fetches the
 * weights, sorts pixels into outside, inside or mixed, merges short runs into the mix and then
 * evaluates run by run.
 */
#include "CoverageBlend.h"

#include "ImageNode.h"
#include "RenderPass.h"

#include <algorithm>
#include <cstring>

namespace coverageblend {

// inside · w + outside · (1 − w), the same operations as the mask blends' kernel.
void blendRow(float *__restrict out, const float *__restrict outside, const float *__restrict w, int count)
{
    for (int i = 0; i < count; ++i)
        for (int k = 0; k < 4; ++k)
            out[4 * i + k] = out[4 * i + k] * w[i] + outside[4 * i + k] * (1 - w[i]);
}

// Runs of one image shorter than this are blended instead: a run costs a call into each
// image it evaluates, which a few pixels do not repay.
constexpr int kShortestRun = 16;

class CoverageBlendNode final : public ImageNode {
public:
    CoverageBlendNode(NodeRef inside, NodeRef outside, const Rect &extent, std::shared_ptr<const Coverage> coverage)
        : ImageNode(QStringLiteral("CoverageBlend"), extent, {std::move(inside), std::move(outside)}),
          m_coverage(std::move(coverage))
    {
    }

protected:
    void evaluateInside(RenderPass &pass, const PixelRect &r, float *dst, ptrdiff_t stride) const override
    {
        const ImageNode &inside = *inputs()[0], &outside = *inputs()[1];
        // Both buffers hold one full row of the rectangle, so any run within it fits.
        RenderPass::Scratch weights = pass.scratch(size_t(r.w));
        RenderPass::Scratch under = pass.scratch(size_t(r.w) * 4);
        float *w = weights.data();
        // 0: outside only, 1: inside only, 2: both.
        std::vector<uint8_t> kind(size_t(r.w));
        for (int j = 0; j < r.h; ++j) {
            const int y = r.y + j;
            float *out = dst + j * stride;
            m_coverage->row(r.x, y, r.w, w);
            for (int i = 0; i < r.w; ++i) {
                // Clamping comes before the exact comparisons, so a weight of 1.2 counts as inside
                // only.
                w[i] = std::clamp(w[i], 0.0f, 1.0f);
                kind[size_t(i)] = w[i] == 0 ? 0 : (w[i] == 1 ? 1 : 2);
            }
            // Short runs of one image join the blend around them.
            for (int i = 0; i < r.w;) {
                int end = i + 1;
                while (end < r.w && kind[size_t(end)] == kind[size_t(i)])
                    ++end;
                // A run that fills the whole row has no neighbours to join and stays as it is. In
                // a row of 40 with 10 outside, 5 mixed and 25 inside pixels, the first 10 turn
                // mixed, leaving a blend of 15 and an inside run of 25.
                if (kind[size_t(i)] != 2 && end - i < kShortestRun && (i > 0 || end < r.w))
                    std::fill(kind.begin() + i, kind.begin() + end, uint8_t(2));
                i = end;
            }
            for (int i = 0; i < r.w;) {
                int end = i + 1;
                while (end < r.w && kind[size_t(end)] == kind[size_t(i)])
                    ++end;
                const PixelRect run{r.x + i, y, end - i, 1};
                float *at = out + ptrdiff_t(i) * 4;
                if (kind[size_t(i)] == 0) {
                    outside.evaluate(pass, run, at, stride);
                } else if (kind[size_t(i)] == 1) {
                    inside.evaluate(pass, run, at, stride);
                } else {
                    // The inside image goes straight into the destination and the outside one into
                    // scratch; blendRow() then mixes in place, so both must be complete before it
                    // runs.
                    inside.evaluate(pass, run, at, stride);
                    outside.evaluate(pass, run, under.data(), ptrdiff_t(run.w) * 4);
                    blendRow(at, under.data(), w + i, run.w);
                }
                i = end;
            }
        }
    }

private:
    // Shared ownership keeps the row function alive as long as the node, but whatever that
    // function captured by reference must live that long too.
    std::shared_ptr<const Coverage> m_coverage;
};

} // namespace coverageblend

Image imageByBlendingWithCoverage(const Image &inside, const Image &outside, const Rect &extent,
                                  std::shared_ptr<const Coverage> coverage)
{
    if (inside.isNull() || outside.isNull() || !coverage || !coverage->row)
        return {};
    // Tested after the null checks, so a missing image gives a null result even when the extent is
    // empty.
    if (extent.isEmpty())
        return Image::emptyImage();
    return Image(std::make_shared<coverageblend::CoverageBlendNode>(inside.node(), outside.node(), extent, std::move(coverage)));
}
