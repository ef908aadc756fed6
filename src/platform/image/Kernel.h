#pragma once

#include "Geometry.h"
#include "Image.h"
#include "KernelArgument.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>

// Base of the three kernel kinds. A kernel is a C++ function over spans of pixels plus the
// rules for what it reads; applying it makes a lazy image, nothing runs until rendering.
//
// Region-of-interest callback: (argument index, output rectangle) → the rectangle of that
// sampler argument the kernel reads to make the output rectangle.
using ROICallback = std::function<Rect(int index, const Rect &destRect)>;

class Kernel {
public:
    enum class Kind { Color, Warp, General };
    virtual ~Kernel();

    const QString &name() const { return m_name; }
    Kind kind() const { return m_kind; }
    // Expected argument types, in order; empty means unchecked.
    const QList<KernelArgument::Type> &signature() const { return m_signature; }

    // A lazy image over `extent` (the domain of definition: transparent outside it).
    // Colour kernels ignore `roi`; a warp kernel's first argument is its input image and
    // its default ROI is the output rectangle grown by one pixel; a general kernel's
    // default ROI is the output rectangle. Null image when the arguments do not match the
    // signature, a sampler argument is null, or the extent is empty (the last: an empty
    // image, not null).
    virtual Image applyWithExtent(const Rect &extent, const QList<KernelArgument> &arguments,
                                  const ROICallback &roi = {}) const = 0;

protected:
    Kernel(Kind kind, QString name, QList<KernelArgument::Type> signature)
        : m_kind(kind), m_name(std::move(name)), m_signature(std::move(signature)) {}
    // Warns and returns false when the arguments do not fit.
    bool checkArguments(const QList<KernelArgument> &arguments) const;

private:
    Kind m_kind;
    QString m_name;
    QList<KernelArgument::Type> m_signature;
};

using KernelRef = std::shared_ptr<const Kernel>;

#include "ColorKernel.h"
#include "GeneralKernel.h"
#include "KernelRegistry.h"
#include "WarpKernel.h"
