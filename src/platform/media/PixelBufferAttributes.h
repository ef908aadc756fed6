#pragma once

// Keys of pixel-buffer attribute dictionaries (QVariantMap), as compositors and reader
// outputs describe the buffers they want. Only the pixel format and the size carry meaning
// here; the memory-compatibility keys are accepted and ignored, since every buffer of this
// system lives in ordinary memory.
//
// kCVPixelBufferPixelFormatTypeKey holds one format code (an unsigned number) or a list of
// them; where a list is given, its first element is the format used.

#include "platform/image/PixelBuffer.h"

#include <QVariant>

inline constexpr const char *kCVPixelBufferPixelFormatTypeKey = "PixelFormatType";
inline constexpr const char *kCVPixelBufferWidthKey = "Width";
inline constexpr const char *kCVPixelBufferHeightKey = "Height";
inline constexpr const char *kCVPixelBufferMetalCompatibilityKey = "MetalCompatibility";
inline constexpr const char *kCVPixelBufferOpenGLCompatibilityKey = "OpenGLCompatibility";
inline constexpr const char *kCVPixelBufferIOSurfacePropertiesKey = "IOSurfaceProperties";

// The format an attribute dictionary asks for: the number under the format key, or the
// first element of a list there; `fallback` when the key is absent or holds nothing usable.
inline OSType pixelFormatTypeFromAttributes(const QVariantMap &attributes, OSType fallback)
{
    QVariant value = attributes.value(QString::fromLatin1(kCVPixelBufferPixelFormatTypeKey));
    if (value.canConvert<QVariantList>() && value.typeId() != QMetaType::QString
        && value.typeId() != QMetaType::QByteArray) {
        const QVariantList list = value.toList();
        if (!list.isEmpty())
            value = list.first();
        else
            return fallback;
    }
    bool ok = false;
    const qulonglong code = value.toULongLong(&ok);
    if (!ok || code == 0 || code > 0xFFFFFFFFull)
        return fallback;
    return OSType(code);
}
