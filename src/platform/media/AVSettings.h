#pragma once

// Keys and values of the writer's output settings and the file types it writes. The
// settings are QVariantMaps keyed by these strings, so presets and export code spell them
// exactly as the platform does.

#include "platform/image/PixelBuffer.h"
#include "platform/media/MediaFormat.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstring>

// --- file types ---------------------------------------------------------------------------
using FileType = QString;
inline const FileType FileTypeQuickTimeMovie = QStringLiteral("com.apple.quicktime-movie");
inline const FileType FileTypeMPEG4 = QStringLiteral("public.mpeg-4");
inline const FileType FileTypeM4V = QStringLiteral("com.apple.m4v-video");
inline const FileType FileTypeM4A = QStringLiteral("com.apple.m4a-audio");

// --- video --------------------------------------------------------------------------------
inline const QString VideoCodecKey = QStringLiteral("AVVideoCodecKey");
inline const QString VideoCodecH264 = QStringLiteral("avc1");
inline const QString VideoCodecHEVC = QStringLiteral("hvc1");
inline const QString VideoCodecTypeProRes422HQ = QStringLiteral("apch");

inline const QString VideoWidthKey = QStringLiteral("AVVideoWidthKey");
inline const QString VideoHeightKey = QStringLiteral("AVVideoHeightKey");

inline const QString VideoCompressionPropertiesKey = QStringLiteral("AVVideoCompressionPropertiesKey");
inline const QString VideoAverageBitRateKey = QStringLiteral("AverageBitRate");
// 0.0 (smallest file) … 1.0 (best picture).
inline const QString VideoQualityKey = QStringLiteral("Quality");
inline const QString VideoProfileLevelKey = QStringLiteral("ProfileLevel");
inline const QString ProfileLevel_HEVC_Main_AutoLevel = QStringLiteral("HEVC_Main_AutoLevel");
inline const QString ProfileLevel_HEVC_Main10_AutoLevel = QStringLiteral("HEVC_Main10_AutoLevel");

// A map of the three keys below; the values are the pixel-buffer tag strings.
inline const QString VideoColorPropertiesKey = QStringLiteral("AVVideoColorPropertiesKey");
inline const QString VideoColorPrimariesKey = QStringLiteral("ColorPrimaries");
inline const QString VideoTransferFunctionKey = QStringLiteral("TransferFunction");
inline const QString VideoYCbCrMatrixKey = QStringLiteral("YCbCrMatrix");

inline const QString VideoColorPrimaries_ITU_R_709_2 = QString::fromLatin1(kCVImageBufferColorPrimaries_ITU_R_709_2);
inline const QString VideoColorPrimaries_ITU_R_2020 = QString::fromLatin1(kCVImageBufferColorPrimaries_ITU_R_2020);
inline const QString VideoColorPrimaries_P3_D65 = QString::fromLatin1(kCVImageBufferColorPrimaries_P3_D65);
inline const QString VideoTransferFunction_ITU_R_709_2 =
    QString::fromLatin1(kCVImageBufferTransferFunction_ITU_R_709_2);
inline const QString VideoTransferFunction_ITU_R_2100_HLG =
    QString::fromLatin1(kCVImageBufferTransferFunction_ITU_R_2100_HLG);
inline const QString VideoTransferFunction_SMPTE_ST_2084_PQ =
    QString::fromLatin1(kCVImageBufferTransferFunction_SMPTE_ST_2084_PQ);
inline const QString VideoYCbCrMatrix_ITU_R_709_2 = QString::fromLatin1(kCVImageBufferYCbCrMatrix_ITU_R_709_2);
inline const QString VideoYCbCrMatrix_ITU_R_2020 = QString::fromLatin1(kCVImageBufferYCbCrMatrix_ITU_R_2020);

// --- audio --------------------------------------------------------------------------------
// A FourCharCode number ('aac ' = kAudioFormatMPEG4AAC) or its four-character string.
inline const QString FormatIDKey = QStringLiteral("AVFormatIDKey");
inline const QString NumberOfChannelsKey = QStringLiteral("AVNumberOfChannelsKey");
inline const QString SampleRateKey = QStringLiteral("AVSampleRateKey");
// A channel-layout record (QByteArray, see audioChannelLayoutData).
inline const QString ChannelLayoutKey = QStringLiteral("AVChannelLayoutKey");
inline const QString EncoderBitRateKey = QStringLiteral("AVEncoderBitRateKey");

// Layout tags: the layout number in the upper 16 bits, the channel count in the lower.
using AudioChannelLayoutTag = uint32_t;
constexpr AudioChannelLayoutTag kAudioChannelLayoutTag_Mono = (100u << 16) | 1;
constexpr AudioChannelLayoutTag kAudioChannelLayoutTag_Stereo = (101u << 16) | 2;

// The platform's 32-byte channel-layout record (tag, channel bitmap, number of channel
// descriptions, one 20-byte description) with `tag` set and every other byte zero; fields
// in native byte order.
inline QByteArray audioChannelLayoutData(AudioChannelLayoutTag tag)
{
    QByteArray data(32, '\0');
    std::memcpy(data.data(), &tag, sizeof tag);
    return data;
}

// The tag of such a record; 0 when the record is too short to hold one.
inline AudioChannelLayoutTag audioChannelLayoutTag(const QByteArray &data)
{
    AudioChannelLayoutTag tag = 0;
    if (data.size() >= int(sizeof tag))
        std::memcpy(&tag, data.constData(), sizeof tag);
    return tag;
}
