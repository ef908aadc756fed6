#pragma once

#include <QString>
#include <QVariantMap>

#include "platform/image/Color.h"
#include "platform/image/FilterInput.h"
#include "platform/image/Image.h"

class Filter;

// Registers every geometry and motion effect class of this library with the filter registry
// under its name, with its display name and the categories colour adjustment, video and
// still image. Safe to call any number of times.
void registerGeometryEffects();

// What the classes of this library share when they declare their inputs and build their
// graphs.
namespace GeometryEffects {

// A number input whose slider spans its range; with an identity when `identity` is set.
FilterInput number(const char *key, const char *displayName, double minimum, double maximum, double value,
                   const char *type = kCIAttributeTypeScalar, bool identity = false);
// An opaque colour input, black by default.
FilterInput opaqueBlack(const char *key, const char *displayName);

// The built-in `name` at its defaults but for `values`, given `image`; its output, after
// which it holds no frame. Null when the built-in is unknown.
Image run(const QString &name, const QVariantMap &values, const Image &image);
// `image` over a constant `colour` cut to `extent` (source-over compositing), cut to `extent`.
Image over(const Image &image, const Color &colour, const Rect &extent);
// The crops' ending: `output` moved so that its centre lands on the centre of a frame of
// `input`'s size (origin (0, 0)), over `colour`, cut to `input`.
Image centredOver(const Image &output, const Rect &input, const Color &colour);

} // namespace GeometryEffects
