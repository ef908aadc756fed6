/*
 * Renders a frame through one named colour kernel whose numbers come from declared inputs. A
 * static table describes the adjusters; registration turns each row into a factory, and the
 * constructor declares the row's inputs and looks up its kernel. Two orders are kept apart: the
 * declaration order feeds the kernel, while the other is only what the panel lists.
 */
#include "effects/colour/KernelAdjusterFilter.h"

#include "effects/colour/ColourEffects.h"

#include "platform/image/ColourEffectKernels.h"
#include "platform/image/FilterAttributes.h"

KernelAdjusterFilter::KernelAdjusterFilter(const QString &className, const QString &kernelName,
                                           const QList<Input> &inputs, const QStringList &inputKeys)
    : m_inputKeys(inputKeys)
{
    setName(className);
    // The kernels are registered before the lookup by name that follows, which depends on them.
    registerColourEffectKernels();
    m_kernel = KernelRegistry::colorKernelWithName(kernelName);
    declareInput(FilterInput::image(kCIInputImageKey));
    for (const Input &in : inputs) {
        declareInput(colourEffectNumber(in.key, in.displayName, in.minimum, in.maximum, in.defaultValue)
                         .identity(in.defaultValue));
        // Appended in declaration order, which must match the kernel's parameters after the image;
        // reordering a row's inputs would swap arguments without an error here.
        m_kernelKeys << QString::fromLatin1(in.key);
    }
}

namespace kerneladjusterfilter {

struct Adjuster
{
    const char *className;
    const char *displayName;
    const char *kernelName;
    QList<KernelAdjusterFilter::Input> inputs;
    QStringList inputKeys;
};

// The table is built on the first call and lives until the program ends, so the factories may hold
// references to its rows.
const QList<Adjuster> &adjusters()
{
    static const QList<Adjuster> table{
        // Saturation and lightness in L*a*b*.
        {"LabFilter", "Saturation & Lightness", "lab",
         {{"inputSaturation", "Saturation", 0, 2, 1}, {"inputLuminosity", "Lightness", 0.1, 2, 1}},
         {"inputLuminosity", "inputSaturation"}},
        // Cyan, magenta, yellow and black levels.
        {"CMYKFilter", "CMYK Adjust", "CMYKKernel",
         {{"inputCyan", "Cyan Level", -1, 1, 0},
          {"inputMagenta", "Magenta Level", -1, 1, 0},
          {"inputYellow", "Yellow Level", -1, 1, 0},
          {"inputBlack", "Black Level", -1, 1, 0}},
         {"inputBlack", "inputYellow", "inputMagenta", "inputCyan"}},
    };
    return table;
}

} // namespace kerneladjusterfilter

void KernelAdjusterFilter::registerAdjusters()
{
    for (const kerneladjusterfilter::Adjuster &row : kerneladjusterfilter::adjusters()) {
        const QString className = QString::fromLatin1(row.className);
        registerAdjuster(className, QString::fromUtf8(row.displayName), [&row, className] {
            return std::make_unique<KernelAdjusterFilter>(className, QString::fromLatin1(row.kernelName), row.inputs,
                                                          row.inputKeys);
        });
    }
}

Image KernelAdjusterFilter::outputImage() const
{
    // A missing frame and a missing kernel share one exit: the input goes back as it came, null
    // included.
    const Image input = imageForKey(kCIInputImageKey);
    if (input.isNull() || !kernel())
        return input;
    QList<KernelArgument> arguments{input};
    // For "LabFilter" this gives image, saturation, lightness, although the panel order names
    // lightness first.
    for (const QString &key : m_kernelKeys)
        arguments << numberForKey(key);
    const Image out = kernel()->applyWithExtent(input.extent(), arguments);
    return out.isNull() ? input : out;
}

void KernelAdjusterFilter::registerAdjuster(const QString &className, const QString &displayName,
                                            std::function<std::unique_ptr<Filter>()> constructor)
{
    // Subclasses register through here too, so their factories take the same route as the table's.
    registerColourEffectClass(className, displayName, std::move(constructor));
}

double KernelAdjusterFilter::number(const char *key) const
{
    return numberForKey(QString::fromLatin1(key));
}
