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
//
// As it stands the class is "Saturation & Lightness" ("LabFilter", kernel "lab") and "CMYK
// Adjust" ("CMYKFilter", kernel "CMYKKernel"), rows of one table: the kernel takes the
// image and then every number in the order the inputs are declared, and runs even when
// they are at their defaults.
class KernelAdjusterFilter : public Filter {
    Q_OBJECT
public:
    struct Input
    {
        const char *key;
        const char *displayName;
        double minimum, maximum, defaultValue;
    };

    KernelAdjusterFilter(const QString &className, const QString &kernelName, const QList<Input> &inputs,
                         const QStringList &inputKeys);

    // Registers the rows of the table under their names with their display names.
    static void registerAdjusters();

    QStringList inputKeys() const override { return m_inputKeys; }
    Image outputImage() const override;

protected:
    static void registerAdjuster(const QString &className, const QString &displayName,
                                 std::function<std::unique_ptr<Filter>()> constructor);

    const std::shared_ptr<const ColorKernel> &kernel() const { return m_kernel; }
    double number(const char *key) const;

private:
    std::shared_ptr<const ColorKernel> m_kernel;
    QStringList m_inputKeys;
    QStringList m_kernelKeys; // the number inputs in declaration order
};
