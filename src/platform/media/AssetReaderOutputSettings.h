#pragma once

// Keys of the output-settings dictionaries (QVariantMap) of reader outputs. Video outputs
// take the pixel-buffer attribute keys of PixelBufferAttributes.h (format, width, height)
// plus the colour keys below; audio outputs take the linear-PCM keys. Decoded audio is
// always 32-bit float, non-interleaved, little-endian: other sample layouts asked for are
// refused by the output.

// Video: a map of the three colour tags ("ITU_R_709_2", "ITU_R_2020", "ITU_R_2100_HLG" …)
// the pictures are converted to; absent → the source's own colour.
inline constexpr const char *VideoColorPropertiesKey = "VideoColorPropertiesKey";
inline constexpr const char *VideoColorPrimariesKey = "VideoColorPrimariesKey";
inline constexpr const char *VideoTransferFunctionKey = "VideoTransferFunctionKey";
inline constexpr const char *VideoYCbCrMatrixKey = "VideoYCbCrMatrixKey";
// True: the pictures keep the source's tags (wide colour and HDR included).
inline constexpr const char *VideoAllowWideColorKey = "VideoAllowWideColorKey";

// Audio.
inline constexpr const char *FormatIDKey = "FormatIDKey";                    // 'lpcm' only
inline constexpr const char *SampleRateKey = "SampleRateKey";                // Hz; absent → the source's
inline constexpr const char *NumberOfChannelsKey = "NumberOfChannelsKey";    // absent → the source's
inline constexpr const char *ChannelLayoutKey = "ChannelLayoutKey";          // accepted (stereo layout)
inline constexpr const char *LinearPCMBitDepthKey = "LinearPCMBitDepthKey";  // 32 only
inline constexpr const char *LinearPCMIsFloatKey = "LinearPCMIsFloatKey";    // true only
inline constexpr const char *LinearPCMIsNonInterleavedKey = "LinearPCMIsNonInterleaved"; // true only
inline constexpr const char *LinearPCMIsBigEndianKey = "LinearPCMIsBigEndianKey";        // false only

#include "platform/image/ColorSpace.h"
#include "platform/image/PixelBuffer.h"

#include <QVariantMap>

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
