#pragma once

#include "platform/image/Geometry.h"
#include "platform/media/AVSettings.h"
#include "platform/media/TimeRange.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <optional>

class ColorSpace;

// The choices of one export (size, quality, codec, colour space, audio quality, the selected
// range only) and the numbers and writer settings they stand for. Every function here is pure:
// the save panel shows what they give, the export's set-up writes with it, and the tests read
// the tables straight off them.
//
// Sides are not made even here: the panel and the estimate keep the area rule's numbers, the
// writer rounds an odd side down to even and the frame step scales into its buffers.
struct ExportSettings
{
    // Size types: 0 the render size (reduced only beyond 7680 × 4320), 1 … 5 the render
    // size's aspect at the area of 854 × 480, 960 × 540, 1280 × 720, 1920 × 1080 or
    // 3840 × 2160, 6 the custom savingWidthSize × savingHeightSize.
    enum SizeType : quint64 { SourceSize = 0, Size480p, Size540p, Size720p, Size1080p, Size2160p, CustomSize };
    // Codecs.
    enum CodecType : quint64 { H264 = 0, HEVC, HEVCMain10, ProRes422HQ };
    // Colour spaces: 0 the source's own, 1 Rec. 709, 2 Rec. 2020, 3 Rec. 2020 HLG, 4 Rec. 2020
    // PQ, 5 P3-D65, 6 P3-D65 HLG, 7 P3-D65 PQ.

    quint64 assetWriterOutputSizeType = SourceSize;
    quint64 savingQualityType = 1;
    quint64 savingCodecType = H264;
    quint64 savingColorSpaceType = 0;
    quint64 savingAudioQualityType = 2;
    quint64 savingWidthSize = 0;
    quint64 savingHeightSize = 0;
    bool saveWithCurrentTimeRange = false;

    // ---- Sizes ------------------------------------------------------------------------------

    // S reduced to the area of T when its area is larger, keeping S's aspect; each side
    // rounded to the nearest integer, halves away from zero. S itself otherwise (also when an
    // area is not a number).
    static Size resizeVideoToSize(const Size &target, const Size &source);
    // S brought to the area of T, larger or smaller, keeping S's aspect.
    static Size resizeVideoToSizeWithScaleUp(const Size &target, const Size &source);
    // The output frame size of these settings for a source of size S (the custom size for
    // type 6, the area rules otherwise).
    Size outputSize(const Size &source, const Size &maxSavingSize) const;
    // What the panel shows in its size fields: `size` itself for the custom type, else the
    // output size of `renderSize`.
    Size getResizedVideoSize(const Size &size, const Size &renderSize, const Size &maxSavingSize) const;

    // ---- Estimate ---------------------------------------------------------------------------

    // What the estimate reads of the composition.
    struct EstimateFacts
    {
        bool hasComposition = false;
        float nominalFrameRate = 0; // of its first video track
        double durationSeconds = 0; // of the whole composition
        Size renderSize;
        Size maxSavingSize{7680, 4320};
        double estimatedDataRate = 0; // the source video's, bits per second
    };
    // The estimated file size in bytes: 0 when no bit rate applies, not a number without a
    // composition. `compositionRate` receives the frame rate the formulas used.
    double estimateVideoSize(const EstimateFacts &facts, double *compositionRate = nullptr) const;
    // The panel's label for an estimate in bytes: "%.2f MB" up to 1000 units of 2^20 bytes,
    // "%.2f GB" above, " -- " for 0 or less or not a number.
    static QString estimateLabel(double bytes);

    // ---- Writer settings --------------------------------------------------------------------

    // A video's colour primaries, transfer function and Y'CbCr matrix, as the tag strings.
    struct ColourTags
    {
        QString primaries, transfer, matrix;
        QVariantMap toMap() const;
        friend bool operator==(const ColourTags &, const ColourTags &) = default;
    };


    // What the video settings read besides the choices.
    struct VideoFacts
    {
        double compositionRate = 0;
        double estimatedDataRate = 0;
        // The working video's colour properties (the three tag keys), when known.
        std::optional<QVariantMap> colorProperties;
        QString videoBaseColorPrimaries;
        QString videoBaseTransferFunction;
        // The colours of the space the chain works in (videoTagsOfWorkingSpace): what the
        // movie states when neither the choice nor the source says.
        std::optional<ColourTags> workingColours;
        // The codecs the media engine can write (AssetWriter::availableVideoCodecs()).
        QStringList availableCodecs;
    };
    // The writer's video output settings for a source of size S: codec (a codec the engine
    // lacks is written as H.264, with H.264's compression properties), width and height (cut
    // to integers), compression properties and colour properties.
    QVariantMap videoOutputSettings(const Size &source, const Size &maxSavingSize, const VideoFacts &facts) const;
    // The codec type actually written: savingCodecType, or H264 when the engine lacks it.
    quint64 writtenCodecType(const QStringList &availableCodecs) const;
    static QString codecKey(quint64 codecType);
    static bool codecIsAvailable(quint64 codecType, const QStringList &availableCodecs);

    // AAC stereo at the audio quality's bit rate and `sampleRate` (44100 when it is not
    // above 0).
    QVariantMap audioOutputSettings(double sampleRate) const;
    static int audioBitRate(quint64 audioQualityType);
    // Bytes per second of the audio in the estimate.
    static int audioBytesPerSecond(quint64 audioQualityType);

    // ---- Colour -----------------------------------------------------------------------------

    // The triple of colour-space types 1 to 7; none for 0 and any other value.
    static std::optional<ColourTags> colourTags(quint64 colorSpaceType);
    // What a movie states for pictures made in `space`: its primaries, its transfer function
    // where video has one (an RGB space's sRGB or linear curve becomes Rec. 709's: the
    // decoders and the writer carry such pictures as Rec. 709 video) and its matrix, else the
    // matrix of its primaries. Rec. 709 for no space.
    static ColourTags videoTagsOfWorkingSpace(const ColorSpace *space);
    // Whether the engine handles this transfer function (709-2, SMPTE 240M, HLG, PQ).
    static bool verifyTransferFunction(const QString &transferFunction);

    // ---- Container and range ----------------------------------------------------------------

    // The container chosen by the file's extension, compared without regard to case: "mov",
    // "mp4", "m4v"; any other (or none) a QuickTime movie.
    static FileType fileTypeForURL(const QUrl &url);

    // The frames strip's selection as a composition range: the handles' x over the strip's
    // width W give the fractions s and e (each clamped to 0..1); N thumbnails, `groups` the
    // thumbnails of each clip and `clipSeconds` each clip's length in the composition. Empty
    // (the whole composition is exported) when e − s is not above 0, there are no clips, or
    // the walk gives no range of positive length.
    struct StripSelection
    {
        double stripWidth = 0;
        double startX = 0, endX = 0;
        qsizetype thumbnailCount = 0;
        QList<qsizetype> groups;
        QList<double> clipSeconds;
    };
    static std::optional<TimeRange> selectedRange(const StripSelection &selection, int32_t timeScale);
};
