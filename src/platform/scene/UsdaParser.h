#pragma once

#include "UsdaLayer.h"

#include <QByteArray>
#include <QString>

// Reads the text form of a USD layer ("#usda 1.0") into a UsdaLayer. The whole text is
// tokenised and parsed; prims of any type are kept with every attribute and relationship,
// values flattened (see UsdaValue); dictionaries, time samples, variant sets and list
// edits are read past and left out. Strict, as for any outside input: the text must be
// well formed, and the limits below are refusals, not truncations.
//
// Refusals name the line: "line 12: a string does not end".
class UsdaParser {
public:
    static constexpr qint64 kMaximumBytes = qint64(256) << 20;
    static constexpr int kMaximumPrimDepth = 64;
    static constexpr int kMaximumValueDepth = 8;
    static constexpr size_t kMaximumPrims = 100000;
    static constexpr size_t kMaximumProperties = 1000000;
    static constexpr size_t kMaximumNumbers = size_t(32) << 20;
    static constexpr size_t kMaximumStrings = 1000000;

    // Whether the bytes begin as a binary layer does ("PXR-USDC").
    static bool isBinaryLayer(const QByteArray &bytes);
    // False, with the reason, when the text is not a layer this reader takes.
    static bool parse(const QByteArray &text, UsdaLayer *layer, QString *error);
};
