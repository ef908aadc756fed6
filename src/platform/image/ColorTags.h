#pragma once

// Mapping between the buffer attachment strings and FFmpeg's colour enums. Unknown values
// map to an empty string and to FFmpeg's "unspecified".

extern "C" {
#include <libavutil/pixfmt.h>
}

#include "PixelBuffer.h"

#include <QString>

class ColorTags
{
public:
    static QString primariesFromAV(AVColorPrimaries primaries);
    static QString transferFromAV(AVColorTransferCharacteristic transfer);
    static QString matrixFromAV(AVColorSpace matrix);

    static AVColorPrimaries primariesToAV(const QString &primaries);
    static AVColorTransferCharacteristic transferToAV(const QString &transfer);
    static AVColorSpace matrixToAV(const QString &matrix);

    // Attaches the three tags a frame declares (propagating), removing those it leaves
    // unspecified; then attaches the colour space made from them, or removes it.
    static void attachToPixelBuffer(PixelBuffer &buffer, AVColorPrimaries primaries,
                                    AVColorTransferCharacteristic transfer, AVColorSpace matrix);
};
