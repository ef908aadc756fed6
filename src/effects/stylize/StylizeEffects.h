#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>

#include "platform/image/FilterInput.h"

class Filter;
class Image;

// Registers every stylize, light and generator effect class of this library with the filter
// registry under its class name, with its display name and the categories colour
// adjustment, video and still image. Safe to call any number of times.
void registerStylizeEffects();

// (class name, direct superclass name) of every class registerStylizeEffects() registers,
// for the chain's class-membership tests.
QList<QPair<QString, QString>> stylizeEffectSuperclasses();

// What the classes of this library share when they declare their inputs and build their
// graphs.
namespace StylizeEffects {

void registerClass(const QString &className, const QString &displayName,
                   std::function<std::unique_ptr<Filter>()> constructor);

// A number input with all six bounds, in double precision.
FilterInput number(const char *key, const char *displayName, double minimum, double maximum, double sliderMinimum,
                   double sliderMaximum, double value, const char *type = nullptr);
// The same values held as single-precision numbers, as the classes that publish floats
// store them (0.1 is then 0.100000001…).
FilterInput singleNumber(const char *key, const char *displayName, double minimum, double maximum,
                         double sliderMinimum, double sliderMaximum, double value, const char *type = nullptr);
// An opaque colour input with its default.
FilterInput opaqueColour(const char *key, const char *displayName, double r, double g, double b);
// The declaration whose attribute dictionary is `attributes`, under `key`.
FilterInput inputFromAttributes(const QString &key, const QVariantMap &attributes);

// The attribute dictionary of a fresh instance of the built-in `name` (empty when unknown).
QVariantMap builtinAttributes(const QString &name);

// `name` made by name, reset to its defaults unless `reset` is false, given `values` and
// `image` as its input image (a generator gets a null image and none is set); its output,
// after which it holds no frame. Null when the filter is unknown.
Image run(const QString &name, const QVariantMap &values, const Image &image, bool reset = true);
// The two-image built-in `name` (reset unless `reset` is false) with `image` over
// `background`; after it, it holds no image. Null when the filter is unknown.
Image composite(const QString &name, const Image &image, const Image &background, bool reset = true);
// `image` over `background` with the platform's source-over compositing.
Image over(const Image &image, const Image &background);

} // namespace StylizeEffects
