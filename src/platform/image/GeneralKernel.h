#pragma once

#include "Kernel.h"
#include "KernelSpan.h"

// A kernel that may read its samplers anywhere inside their regions of interest (given by
// the ROI callback per sampler argument, default the output rectangle).
class GeneralKernel : public Kernel {
public:
    using Function = std::function<void(const KernelSpan &)>;

    GeneralKernel(QString name, Function function, QList<KernelArgument::Type> signature = {});
    static std::shared_ptr<GeneralKernel> create(QString name, Function function,
                                                 QList<KernelArgument::Type> signature = {})
    {
        return std::make_shared<GeneralKernel>(std::move(name), std::move(function), std::move(signature));
    }

    Image applyWithExtent(const Rect &extent, const QList<KernelArgument> &arguments,
                          const ROICallback &roi = {}) const override;
    const Function &function() const { return m_function; }

private:
    Function m_function;
};
