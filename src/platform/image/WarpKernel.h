#pragma once

#include "Kernel.h"
#include "WarpSpan.h"

// A geometric kernel: maps each output position to a source position of its input image
// (the first argument), which the engine samples bilinearly. The function must be a pure
// function of the position and the arguments: a warp that reads far (each output row from
// much of its input) renders its input once per render and keeps its last map of source
// positions for the next render with the same arguments and output.
class WarpKernel : public Kernel {
public:
    using Function = std::function<void(const WarpSpan &)>;

    WarpKernel(QString name, Function function, QList<KernelArgument::Type> signature = {});
    static std::shared_ptr<WarpKernel> create(QString name, Function function,
                                              QList<KernelArgument::Type> signature = {})
    {
        return std::make_shared<WarpKernel>(std::move(name), std::move(function), std::move(signature));
    }

    // The platform's form: the input image separately from the other arguments.
    Image applyWithExtent(const Rect &extent, const ROICallback &roi, const Image &input,
                          const QList<KernelArgument> &arguments) const;
    Image applyWithExtent(const Rect &extent, const QList<KernelArgument> &arguments,
                          const ROICallback &roi = {}) const override;
    const Function &function() const { return m_function; }
    ~WarpKernel() override;

    // What a kernel keeps between renders (the last source map of a far-reaching warp).
    struct MapCache;

private:
    Function m_function;
    std::shared_ptr<MapCache> m_mapCache;
};
