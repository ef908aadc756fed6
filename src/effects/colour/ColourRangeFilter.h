#pragma once

#include "platform/image/Filter.h"
#include "platform/image/Kernel.h"

#include <functional>
#include <memory>

// What the colour-range effects share: the "csub" selection mask of the source colour's
// range, a picture of the changed colours, a Gaussian blur ("Smoothing") of one of the two,
// and "CIBlendWithMask" laying the picture over the unfiltered frame through the mask.
class ColourRangeFilter : public Filter {
    Q_OBJECT
public:
    QStringList inputKeys() const override { return m_inputKeys; }

protected:
    ColourRangeFilter(const QString &className, const QList<FilterInput> &extraInputs, const QStringList &inputKeys);
    static void registerRange(const QString &className, const QString &displayName,
                              std::function<std::unique_ptr<Filter>()> constructor);
    static FilterInput percent(const char *key, const char *displayName);
    static FilterInput number(const char *key, const char *displayName, double minimum, double maximum, double value);

    // The selection mask of the input (null without a kernel).
    Image selectionMask(const Image &input) const;
    // The image blurred by "Smoothing" (edges repeated) and cropped to the input's extent.
    Image smoothed(const Image &image, const Image &input) const;
    // picture over input through mask.
    static Image blend(const Image &input, const Image &picture, const Image &mask);
    Color colour(const char *key) const;
    double value(const char *key) const { return numberForKey(QString::fromLatin1(key)); }

private:
    std::shared_ptr<const ColorKernel> m_maskKernel;
    QStringList m_inputKeys;
};
