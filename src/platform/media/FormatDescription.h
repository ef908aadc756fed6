#pragma once

#include "platform/media/AudioStreamBasicDescription.h"
#include "platform/media/MediaFormat.h"

#include <QVariantMap>

#include <memory>

struct AVCodecParameters;
class FormatDescription;
using FormatDescriptionRef = std::shared_ptr<const FormatDescription>;

// Extension keys of video format descriptions (the colour tags use the same strings and
// values as the pixel-buffer attachments: "CVImageBufferColorPrimaries" → "ITU_R_2020" …).
inline constexpr const char *kFormatDescriptionExtension_BitsPerComponent = "BitsPerComponent";
inline constexpr const char *kFormatDescriptionExtension_FullRangeVideo = "FullRangeVideo";
inline constexpr const char *kFormatDescriptionExtension_ColorPrimaries = "CVImageBufferColorPrimaries";
inline constexpr const char *kFormatDescriptionExtension_TransferFunction = "CVImageBufferTransferFunction";
inline constexpr const char *kFormatDescriptionExtension_YCbCrMatrix = "CVImageBufferYCbCrMatrix";

// What the samples of a track (or one sample buffer) hold: media type, subtype code,
// extensions, and for audio the stream description. Immutable once made, so it is shared
// freely across threads. Descriptions made from a file keep the codec parameters a decoder
// needs to open on them.
class FormatDescription
{
public:
    virtual ~FormatDescription();

    // Made from a stream's codec parameters (copied). Video: dimensions, colour tags,
    // "BitsPerComponent" (when the stream declares a depth) and "FullRangeVideo". Audio: the
    // stream description. Null for null parameters.
    static FormatDescriptionRef createFromCodecParameters(const AVCodecParameters *parameters);
    // Decoded audio: LPCM float32, non-interleaved.
    static FormatDescriptionRef createForLinearPCM(double sampleRate, uint32_t channels);

    MediaType mediaType() const { return m_mediaType; }
    FourCharCode mediaSubType() const { return m_subType; }
    QVariantMap extensions() const { return m_extensions; }
    QVariant extension(const QString &key) const { return m_extensions.value(key); }

    // Video only (0 otherwise).
    int32_t width() const { return m_width; }
    int32_t height() const { return m_height; }

    // Audio only (zeros otherwise).
    const AudioStreamBasicDescription &streamBasicDescription() const { return m_asbd; }

    // The stream's codec parameters (null for descriptions not made from a file).
    const AVCodecParameters *codecParameters() const { return m_parameters; }

    FormatDescription(const FormatDescription &) = delete;
    FormatDescription &operator=(const FormatDescription &) = delete;

protected:
    FormatDescription() = default;

    MediaType m_mediaType;
    FourCharCode m_subType = 0;
    QVariantMap m_extensions;
    int32_t m_width = 0;
    int32_t m_height = 0;
    AudioStreamBasicDescription m_asbd;
    AVCodecParameters *m_parameters = nullptr;

    friend class VideoFormatDescription;
};
