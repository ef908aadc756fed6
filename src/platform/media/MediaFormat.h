#pragma once

#include <QString>

#include <cstdint>

// Names shared across the media layer: media types, media characteristics and the
// four-character codes of format descriptions. Media types keep the platform's codes.

using MediaType = QString;
inline const MediaType MediaTypeVideo = QStringLiteral("vide");
inline const MediaType MediaTypeAudio = QStringLiteral("soun");
inline const MediaType MediaTypeText = QStringLiteral("text");
inline const MediaType MediaTypeSubtitle = QStringLiteral("sbtl");
inline const MediaType MediaTypeMetadata = QStringLiteral("meta");

using MediaCharacteristic = QString;
inline const MediaCharacteristic MediaCharacteristicVisual = QStringLiteral("public.visual");
inline const MediaCharacteristic MediaCharacteristicAudible = QStringLiteral("public.audible");
// BT.2020 or P3 primaries declared by the track.
inline const MediaCharacteristic MediaCharacteristicUsesWideGamutColorSpace =
    QStringLiteral("public.uses-wide-gamut-color-space");

// Track identifiers; 0 is the invalid identifier.
using PersistentTrackID = int32_t;
constexpr PersistentTrackID kPersistentTrackID_Invalid = 0;

// Four-character codes, most significant byte first ('avc1' → 0x61766331).
using FourCharCode = uint32_t;
constexpr FourCharCode makeFourCharCode(const char (&s)[5])
{
    return (FourCharCode(uint8_t(s[0])) << 24) | (FourCharCode(uint8_t(s[1])) << 16)
        | (FourCharCode(uint8_t(s[2])) << 8) | FourCharCode(uint8_t(s[3]));
}
QString fourCharCodeString(FourCharCode code);

// Format description subtypes.
constexpr FourCharCode kVideoCodecType_H264 = makeFourCharCode("avc1");
constexpr FourCharCode kVideoCodecType_HEVC = makeFourCharCode("hvc1");
constexpr FourCharCode kVideoCodecType_AppleProRes422HQ = makeFourCharCode("apch");
constexpr FourCharCode kVideoCodecType_AppleProRes422 = makeFourCharCode("apcn");
constexpr FourCharCode kVideoCodecType_AppleProRes422LT = makeFourCharCode("apcs");
constexpr FourCharCode kVideoCodecType_AppleProRes422Proxy = makeFourCharCode("apco");
constexpr FourCharCode kVideoCodecType_AppleProRes4444 = makeFourCharCode("ap4h");
constexpr FourCharCode kVideoCodecType_JPEG = makeFourCharCode("jpeg");
constexpr FourCharCode kAudioFormatLinearPCM = makeFourCharCode("lpcm");
constexpr FourCharCode kAudioFormatMPEG4AAC = makeFourCharCode("aac ");
constexpr FourCharCode kAudioFormatMPEGLayer3 = makeFourCharCode(".mp3");
constexpr FourCharCode kAudioFormatAC3 = makeFourCharCode("ac-3");
constexpr FourCharCode kAudioFormatAppleLossless = makeFourCharCode("alac");
constexpr FourCharCode kAudioFormatFLAC = makeFourCharCode("flac");
constexpr FourCharCode kAudioFormatOpus = makeFourCharCode("opus");
