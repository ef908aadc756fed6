#pragma once

// Reader output settings. The keys shared with the writer (format, rate, channels, colour
// properties) are those of AVSettings.h; the linear-PCM layout keys and the wide-colour key
// are the reader's own. Video outputs also take the pixel-buffer attribute keys of
// PixelBufferAttributes.h (format, width, height). Decoded audio is always 32-bit float,
// non-interleaved, little-endian: other layouts asked for are refused.

#include "platform/media/AVSettings.h"

#include "platform/image/ColorSpace.h"
#include "platform/image/PixelBuffer.h"

#include <QVariantMap>

inline const QString LinearPCMBitDepthKey = QStringLiteral("AVLinearPCMBitDepthKey");   // 32 only
inline const QString LinearPCMIsFloatKey = QStringLiteral("AVLinearPCMIsFloatKey");     // true only
inline const QString LinearPCMIsNonInterleaved = QStringLiteral("AVLinearPCMIsNonInterleaved"); // true only
inline const QString LinearPCMIsBigEndianKey = QStringLiteral("AVLinearPCMIsBigEndianKey");     // false only
// True: pictures keep the source's colour tags (wide colour and HDR included) instead of
// being converted to the colour properties.
inline const QString VideoAllowWideColorKey = QStringLiteral("AVVideoAllowWideColorKey");

// The settings of a reader output, read once when the output is made.
class AssetReaderOutputSettings
{
public:
    struct Video
    {
        OSType pixelFormat = 0;  // 0: the output's default
        int width = 0;           // <= 0: natural or render size
        int height = 0;
        ColorSpaceRef colorSpace; // null: the source's colour kept
    };
    struct Audio
    {
        double sampleRate = 0; // 0: the source's
        int channels = 0;      // 0: the source's
    };

    // False for a format no decoder output has, sizes out of range or colour tags that name
    // no colour space.
    static bool parseVideo(const QVariantMap &settings, Video *video);
    // False for anything but float32, non-interleaved, little-endian LPCM, for rates
    // outside 8 kHz–384 kHz and for more than 8 channels.
    static bool parseAudio(const QVariantMap &settings, Audio *audio);
};
