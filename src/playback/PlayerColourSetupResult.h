#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

#include "platform/image/PixelBuffer.h"

class ColorSpace;

// The colour decisions of a player set-up, made by PlayerColourSetup and adopted whole by
// the playback; the default is a new window's: 8-bit BGRA, no conversion, no tags.
struct PlayerColourSetupResult
{
    // The working pixel formats, the first the preview's.
    QList<OSType> pixelFormatType{kCVPixelFormatType_32BGRA};
    // Keys VideoColorPrimariesKey, VideoTransferFunctionKey, VideoYCbCrMatrixKey; none: the
    // output allows wide colour and converts nothing.
    std::optional<QVariantMap> colorProperties;
    // The medium's colour tags as the first frame or the drawing buffer gave them, and the
    // colour space the first frame brought (the drawing buffer's set-up takes it once).
    QString videoBaseColorPrimaries, videoBaseTransferFunction, videoBaseYCbCrMatrix;
    std::shared_ptr<const ColorSpace> videoBaseCGColorSpace;
    // An HDR source shown in an 8-bit space; a deep source with unknown tags (the half-float
    // compositor).
    bool needsConversionFromHDRTo8Bit = false;
    bool needsProResCompositor = false;
};
