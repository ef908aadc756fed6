#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QVariantMap>

class Image;

// Registers "MaskFilter", "ChromaKeyVideoFilter" and "FaceDetector" with their display names, and makes the colour keys creatable by their
// class names ("ChromaKeyImageFilter", "ColorAccent", "GSChromaKeyFilter"), as the add-effect
// pop-ups and the panel builder create them. `ChromaKeyHSVFilter` is not among them: only its own filterWithName makes it.
// Safe to call any number of times.
void registerKeyingEffects();

// (class name, direct superclass name) of every class registerKeyingEffects() makes.
QList<QPair<QString, QString>> keyingEffectSuperclasses();

namespace KeyingEffects {

// The built-in `name` at its defaults with `values` set and `image` as its input image;
// its output, after which it holds no image. Null when the filter is unknown.
Image run(const QString &name, const QVariantMap &values, const Image &image);
// The built-in blend `name` of `image` over `background` through `mask` (null mask: a
// two-image filter); afterwards it holds no image.
Image blend(const QString &name, const Image &image, const Image &background, const Image &mask = {});

} // namespace KeyingEffects
