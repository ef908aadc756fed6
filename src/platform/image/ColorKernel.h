#pragma once

#include "Kernel.h"
#include "KernelSpan.h"
#include "PlanarSpan.h"

// A per-pixel kernel: every sampler argument is read at the output position only. Chains
// of colour kernels are evaluated in place, strip by strip, with no intermediate image.
// Functions receive premultiplied pixels; a colour operation unpremultiplies, computes and
// premultiplies again itself (see KernelMath.h).
//
// A planar kernel (createPlanar) has exactly one sampler and works on straight colours in
// planes (see PlanarSpan.h); a run of them in a chain shares one unpremultiply on entry and
// one premultiply on exit. Between planar kernels of a run the colours stay straight, which
// gives what premultiplying and unpremultiplying again would (up to rounding): a kernel
// that changes alpha declares it, and its result has alpha clamped to [0, 1] and colour
// zeroed where alpha is 0, as a premultiplied pixel would hold. One that sets every alpha to
// one (Alpha::MadeOpaque) leaves nothing to clamp or zero.
class ColorKernel : public Kernel {
public:
    using Function = std::function<void(const KernelSpan &)>;
    using PlanarFunction = std::function<void(const PlanarSpan &)>;
    enum class Alpha { Kept, Changed, MadeOpaque };

    ColorKernel(QString name, Function function, QList<KernelArgument::Type> signature = {});
    ColorKernel(QString name, PlanarFunction function, Alpha alpha, QList<KernelArgument::Type> signature = {});
    static std::shared_ptr<ColorKernel> create(QString name, Function function,
                                               QList<KernelArgument::Type> signature = {})
    {
        return std::make_shared<ColorKernel>(std::move(name), std::move(function), std::move(signature));
    }
    static std::shared_ptr<ColorKernel> createPlanar(QString name, PlanarFunction function, Alpha alpha = Alpha::Kept,
                                                     QList<KernelArgument::Type> signature = {})
    {
        return std::make_shared<ColorKernel>(std::move(name), std::move(function), alpha, std::move(signature));
    }

    // The planar kernel of a picture laid over opaque black: colour times alpha, alpha one.
    // A run leaves it out wherever its pixels are opaque already, where it would change
    // nothing.
    static std::shared_ptr<ColorKernel> overOpaqueBlack();

    Image applyWithExtent(const Rect &extent, const QList<KernelArgument> &arguments,
                          const ROICallback &roi = {}) const override;
    // For a planar kernel: its function wrapped to take premultiplied spans.
    const Function &function() const { return m_function; }
    // Null for a kernel made by create().
    const PlanarFunction &planarFunction() const { return m_planar; }
    bool changesAlpha() const { return m_alpha != Alpha::Kept; }
    bool makesOpaque() const { return m_alpha == Alpha::MadeOpaque; }
    // True for overOpaqueBlack() alone.
    bool keepsOpaquePixels() const { return m_keepsOpaque; }

private:
    Function m_function;
    PlanarFunction m_planar;
    Alpha m_alpha = Alpha::Changed;
    bool m_keepsOpaque = false;
};
