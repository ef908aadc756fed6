#pragma once

#include "Kernel.h"
#include "KernelSpan.h"

// A per-pixel kernel: every sampler argument is read at the output position only. Chains
// of colour kernels are evaluated in place, strip by strip, with no intermediate image.
// Functions receive premultiplied pixels; a colour operation unpremultiplies, computes and
// premultiplies again itself (see KernelMath.h).
class ColorKernel : public Kernel {
public:
    using Function = std::function<void(const KernelSpan &)>;

    ColorKernel(QString name, Function function, QList<KernelArgument::Type> signature = {});
    static std::shared_ptr<ColorKernel> create(QString name, Function function,
                                               QList<KernelArgument::Type> signature = {})
    {
        return std::make_shared<ColorKernel>(std::move(name), std::move(function), std::move(signature));
    }

    Image applyWithExtent(const Rect &extent, const QList<KernelArgument> &arguments,
                          const ROICallback &roi = {}) const override;
    const Function &function() const { return m_function; }

private:
    Function m_function;
};
