#pragma once

#include "platform/image/Filter.h"
#include "platform/image/Kernel.h"

#include <QStringList>

#include <functional>
#include <memory>

// What the kernel-based adjusters share: number inputs declared from a table (minimum,
// maximum, slider bounds equal to them, default, identity, scalar type, display name), the
// panel's input order, and one named kernel looked up once, when the effect is made. The
// kernel is applied with the first sampler's extent as its domain and no crop.
class KernelAdjusterFilter : public Filter {
    Q_OBJECT
public:
    struct Input
    {
        const char *key;
        const char *displayName;
        double minimum, maximum, defaultValue;
    };

    QStringList inputKeys() const override { return m_inputKeys; }

protected:
    KernelAdjusterFilter(const QString &className, const QString &kernelName, const QList<Input> &inputs,
                         const QStringList &inputKeys);
    static void registerAdjuster(const QString &className, const QString &displayName,
                                 std::function<std::unique_ptr<Filter>()> constructor);

    const std::shared_ptr<const ColorKernel> &kernel() const { return m_kernel; }
    double number(const char *key) const;

private:
    std::shared_ptr<const ColorKernel> m_kernel;
    QStringList m_inputKeys;
};
