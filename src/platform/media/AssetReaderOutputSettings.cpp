/*
 * Turns a loose settings map into a typed Video or Audio struct, or refuses it. Each parser fills
 * a local value and copies it out only after its checks have passed, so a refusal leaves the
 * caller's struct untouched, and a null pointer merely asks whether the settings are acceptable.
 * Absent keys keep the struct's defaults, and keys the parser does not look up are ignored.
 */
#include "platform/media/AssetReaderOutputSettings.h"

#include "platform/media/DecodedFrameConverter.h"
#include "platform/media/MediaFormat.h"
#include "platform/media/PixelBufferAttributes.h"

bool AssetReaderOutputSettings::parseVideo(const QVariantMap &settings, Video *video)
{
    Video v;
    v.pixelFormat = pixelFormatTypeFromAttributes(settings, 0);
    // Zero is the fallback passed above, so it counts as an error only when the key is present;
    // without the key it leaves the choice of format to the output.
    if (settings.contains(QString::fromLatin1(kCVPixelBufferPixelFormatTypeKey))
        && (!v.pixelFormat || !DecodedFrameConverter::supportsFormat(v.pixelFormat)))
        return false;
    // Written only when a size key is present, so a missing size passes as 0. Text such as "abc"
    // clears it, while -1 or 16385 converts and then fails the range test.
    bool ok = true;
    if (settings.contains(QString::fromLatin1(kCVPixelBufferWidthKey)))
        v.width = settings.value(QString::fromLatin1(kCVPixelBufferWidthKey)).toInt(&ok);
    if (!ok || v.width < 0 || v.width > 16384)
        return false;
    if (settings.contains(QString::fromLatin1(kCVPixelBufferHeightKey)))
        v.height = settings.value(QString::fromLatin1(kCVPixelBufferHeightKey)).toInt(&ok);
    if (!ok || v.height < 0 || v.height > 16384)
        return false;
    const bool allowWide = settings.value(VideoAllowWideColorKey).toBool();
    const QVariantMap colour = settings.value(VideoColorPropertiesKey).toMap();
    // Allowing wide colour overrides any colour properties given with it: colorSpace stays null
    // and no conversion is asked for.
    if (!colour.isEmpty() && !allowWide) {
        v.colorSpace = ColorSpace::withTags(colour.value(VideoColorPrimariesKey).toString(),
                                            colour.value(VideoTransferFunctionKey).toString(),
                                            colour.value(VideoYCbCrMatrixKey).toString());
        if (!v.colorSpace)
            return false;
    }
    if (video)
        *video = v;
    return true;
}

bool AssetReaderOutputSettings::parseAudio(const QVariantMap &settings, Audio *audio)
{
    Audio a;
    auto has = [&](const QString &key) { return settings.contains(key); };
    auto value = [&](const QString &key) { return settings.value(key); };
    if (has(FormatIDKey)) {
        // A four-character code as a number or as its string.
        const QVariant format = value(FormatIDKey);
        const bool isText = format.typeId() == QMetaType::QString || format.typeId() == QMetaType::QByteArray;
        if (isText ? format.toString() != QStringLiteral("lpcm") : format.toUInt() != kAudioFormatLinearPCM)
            return false;
    }
    if (has(LinearPCMBitDepthKey) && value(LinearPCMBitDepthKey).toInt() != 32)
        return false;
    if (has(LinearPCMIsFloatKey) && !value(LinearPCMIsFloatKey).toBool())
        return false;
    if (has(LinearPCMIsNonInterleaved) && !value(LinearPCMIsNonInterleaved).toBool())
        return false;
    if (has(LinearPCMIsBigEndianKey) && value(LinearPCMIsBigEndianKey).toBool())
        return false;
    if (has(SampleRateKey)) {
        a.sampleRate = value(SampleRateKey).toDouble();
        // A negated range, so that NaN, which fails both comparisons, is refused as well.
        if (!(a.sampleRate >= 8000 && a.sampleRate <= 384000))
            return false;
    }
    if (has(NumberOfChannelsKey)) {
        // Text that is no number converts to 0 and is refused by the lower bound.
        a.channels = value(NumberOfChannelsKey).toInt();
        if (a.channels < 1 || a.channels > 8)
            return false;
    }
    if (audio)
        *audio = a;
    return true;
}
