#pragma once

#include "platform/image/FilterInput.h"

#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <memory>

class Filter;

// Registers every colour and tone effect class of this library with the filter registry
// under its class name, with its display name and the categories colour adjustment, video
// and still image, and registers their named kernels. The tone curves are not registered:
// they are made by makeToneCurve. Safe to call any number of times.
void registerColourEffects();

// (class name, direct superclass name) of every class registerColourEffects() registers,
// for the chain's class-membership tests.
QList<QPair<QString, QString>> colourEffectSuperclasses();

// Registers one effect class under its name with its display name and the categories every
// class of this library is listed under: colour adjustment, video and still image.
void registerColourEffectClass(const QString &className, const QString &displayName,
                               std::function<std::unique_ptr<Filter>()> constructor);

// The intensity of a look over the unfiltered frame ("inputIntensity", "Intensity", 0.1 to
// 1.0; default and identity 1.0), shared by the look packs and the user look-up table.
FilterInput colourEffectIntensity();

// A number input of an effect's panel whose slider range is its range, starting at `value`
// (scalar unless `type` is given). The callers whose neutral setting is the default add
// `.identity(value)` themselves.
FilterInput colourEffectNumber(const char *key, const char *displayName, double minimum, double maximum,
                               double value, const char *type = nullptr);
