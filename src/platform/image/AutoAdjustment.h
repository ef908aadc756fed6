#pragma once

#include <QList>
#include <QVariantMap>
#include <memory>

class Filter;
class Image;

// The automatic adjustment of an image: its extent is rendered at up to 256 pixels on the
// long side with a private context and analysed; the answer is filters made by name, at
// their defaults except for the values found, with no input image set (the caller chains
// them):
//  - CIToneCurve stretching the 0.5 % and 99.5 % luma percentiles lo, hi to 0 and 1
//    (x = lo + q·(hi − lo), y = q for q = 0, ¼, ½, ¾, 1; the inner y raised to
//    γ = clamp(log 0.5 / log m, 0.8, 1.25), m the stretched median luma),
//  - CIVibrance with amount clamp(2·(0.25 − mean chroma), 0, 0.5), chroma = max − min of
//    the pixel's components.
// Options: "kCIImageAutoAdjustEnhance" (default true; false gives no filters),
// "kCIImageAutoAdjustRedEye" accepted and ignored. A null image, an empty or infinite
// extent, no opaque-enough pixels or a flat frame (hi − lo < 0.05) give an empty list.
QList<std::shared_ptr<Filter>> autoAdjustmentFilters(const Image &image, const QVariantMap &options = {});
