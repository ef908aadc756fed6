/*
 * Turns the choices of one export into frame sizes, a file-size estimate, writer settings, a
 * container type and a time range. The panel's estimate and the writer's video settings both take
 * their frame size from outputSize and their pixel-based bit rates from budget, so a change to
 * either moves both. The writer settings first settle which codec the engine can write, then build
 * compression and colour from that codec rather than from the chosen one. Nothing is kept between
 * calls: results depend only on the fields and the arguments.
 */
#include "export/ExportSettings.h"

#include "platform/foundation/SinglePrecision.h"
#include "platform/image/ColorSpace.h"
#include "platform/media/MediaFormat.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <limits>

namespace exportsettings {

// The bits per pixel and frame of the bit-rate budgets, the single-precision 0.07 the
// formulas have always used (0.07000000029802322 as a double).
const double kBitsPerPixel = roundedToSingle(0.07);

// Indexed by size type minus 1, so the order must follow SizeType from Size480p to Size2160p.
const Size kTargets[] = {{854, 480}, {960, 540}, {1280, 720}, {1920, 1080}, {3840, 2160}};

// Video bit rate of a quality type for a W × H × fps output; none for the types without one.
std::optional<double> budget(quint64 qualityType, double pixelsPerSecond)
{
    // For 1920 × 1080 at 30 frames, 62,208,000 pixels per second give about 4.35 Mbit/s for type
    // 3, 8.71 for type 2 and 17.42 for type 1.
    switch (qualityType) {
    case 1: return pixelsPerSecond * 4 * kBitsPerPixel;
    case 2: return pixelsPerSecond * 2 * kBitsPerPixel;
    case 3: return pixelsPerSecond * kBitsPerPixel;
    default: return std::nullopt;
    }
}

} // namespace exportsettings

using namespace exportsettings;

// ---- Sizes ----------------------------------------------------------------------------------

Size ExportSettings::resizeVideoToSize(const Size &target, const Size &source)
{
    const double targetArea = target.width * target.height;
    const double sourceArea = source.width * source.height;
    // Written as a negated comparison so that a NaN area also lands here and returns the source.
    if (!(sourceArea > targetArea))
        return source;
    return resizeVideoToSizeWithScaleUp(target, source);
}

Size ExportSettings::resizeVideoToSizeWithScaleUp(const Size &target, const Size &source)
{
    // Area grows with the square of the side, hence the root. A 1440 × 1080 source at the area of
    // 1280 × 720 gives k ≈ 0.7698 and so 1109 × 831. The source area is a divisor and must not be
    // zero.
    const double k = std::sqrt((target.width * target.height) / (source.width * source.height));
    return {std::round(source.width * k), std::round(source.height * k)};
}

Size ExportSettings::outputSize(const Size &source, const Size &maxSavingSize) const
{
    if (assetWriterOutputSizeType >= Size480p && assetWriterOutputSizeType <= Size2160p)
        return resizeVideoToSizeWithScaleUp(kTargets[assetWriterOutputSizeType - 1], source);
    if (assetWriterOutputSizeType == CustomSize)
        return {double(savingWidthSize), double(savingHeightSize)};
    // Type 0 and any value above CustomSize end here, where the source is only ever reduced.
    return resizeVideoToSize(maxSavingSize, source);
}

Size ExportSettings::getResizedVideoSize(const Size &size, const Size &renderSize, const Size &maxSavingSize) const
{
    // The custom type returns the caller's size, not the stored savingWidthSize and
    // savingHeightSize that outputSize would give.
    if (assetWriterOutputSizeType == CustomSize)
        return size;
    return outputSize(renderSize, maxSavingSize);
}

// ---- Estimate -------------------------------------------------------------------------------

double ExportSettings::estimateVideoSize(const EstimateFacts &facts, double *compositionRate) const
{
    const double rate = double(facts.nominalFrameRate);
    if (compositionRate)
        *compositionRate = rate;
    const Size size = outputSize(facts.renderSize, facts.maxSavingSize);
    const double pixelsPerSecond = size.width * size.height * rate;

    std::optional<double> videoRate;
    if (savingQualityType == 0) {
        videoRate = roundedToSingle(facts.estimatedDataRate);
    } else if (std::optional<double> b = budget(savingQualityType, pixelsPerSecond)) {
        // Main 10 gets two and a half times the budget, but only for quality types 1 to 3; type 0
        // keeps the source's data rate.
        if (savingCodecType == HEVCMain10)
            *b *= 2.5;
        videoRate = roundedToSingle(*b);
    }
    // ProRes has one rate whatever the quality.
    if (savingCodecType == ProRes422HQ)
        videoRate = roundedToSingle(pixelsPerSecond * 4);

    // NaN runs through the sum below, and estimateLabel then shows it as " -- ".
    const double seconds = facts.hasComposition ? facts.durationSeconds : std::numeric_limits<double>::quiet_NaN();
    if (!videoRate)
        return 0;
    // The video rate is in bits, hence the 0.125, while the audio rate is already in bytes. Ten
    // seconds at 4,354,560 bit/s with audio type 2 give 5,443,200 + 240,000 = 5,683,200 bytes,
    // shown as "5.42 MB".
    return *videoRate * seconds * 0.125 + seconds * audioBytesPerSecond(savingAudioQualityType);
}

QString ExportSettings::estimateLabel(double bytes)
{
    const double units = bytes / 1048576.0;
    // The step from MB to GB is 1000, not 1024: 1500 units read "1.50 GB", and exactly 1000 still
    // reads "1000.00 MB". NaN fails both comparisons and falls to the dashes.
    if (units > 1000)
        return QString::asprintf("%.2f GB", units / 1000);
    if (units > 0)
        return QString::asprintf("%.2f MB", units);
    return QStringLiteral(" -- ");
}

// ---- Writer settings ------------------------------------------------------------------------

QString ExportSettings::codecKey(quint64 codecType)
{
    switch (codecType) {
    case HEVC:
    case HEVCMain10: return VideoCodecHEVC;
    case ProRes422HQ: return VideoCodecTypeProRes422HQ;
    default: return VideoCodecH264;
    }
}

bool ExportSettings::codecIsAvailable(quint64 codecType, const QStringList &availableCodecs)
{
    // The range check is needed because codecKey maps unknown types to H.264, which would make
    // them look available.
    return codecType <= ProRes422HQ && availableCodecs.contains(codecKey(codecType));
}

quint64 ExportSettings::writtenCodecType(const QStringList &availableCodecs) const
{
    return codecIsAvailable(savingCodecType, availableCodecs) ? savingCodecType : quint64(H264);
}

QVariantMap ExportSettings::videoOutputSettings(const Size &source, const Size &maxSavingSize,
                                                const VideoFacts &facts) const
{
    const Size size = outputSize(source, maxSavingSize);
    const double pixelsPerSecond = size.width * size.height * facts.compositionRate;
    QVariantMap settings;

    // Compression of H.264 and of every codec written as H.264: a bit rate or the encoder's
    // default.
    QVariantMap compression;
    // Type 1 and types above 3 add no bit rate, leaving H.264 to the encoder's default. Budget has
    // a value for both types dereferenced here.
    if (savingQualityType == 0)
        compression.insert(VideoAverageBitRateKey, roundedToSingle(facts.estimatedDataRate));
    else if (savingQualityType == 2 || savingQualityType == 3)
        compression.insert(VideoAverageBitRateKey, roundedToSingle(*budget(savingQualityType, pixelsPerSecond)));

    // From here on the written codec decides, so an HEVC choice that falls back to H.264 keeps the
    // bit rate set above.
    const quint64 codec = writtenCodecType(facts.availableCodecs);
    settings.insert(VideoCodecKey, codecKey(codec));
    if (codec == HEVC || codec == HEVCMain10) {
        const QString profile = codec == HEVC ? ProfileLevel_HEVC_Main_AutoLevel : ProfileLevel_HEVC_Main10_AutoLevel;
        static const double kQualities[] = {0.75, 0.5, 0.4};
        // Both assignments replace the whole map, so HEVC drops the bit rate and is steered by
        // quality instead: type 2 picks index 1, 0.5. Type 0 states the profile alone.
        if (savingQualityType == 0)
            compression = {{VideoProfileLevelKey, profile}};
        else if (savingQualityType <= 3)
            compression = {{VideoQualityKey, roundedToSingle(kQualities[savingQualityType - 1])},
                           {VideoProfileLevelKey, profile}};
    }
    // ProRes takes no compression properties at all.
    if (codec != ProRes422HQ && !compression.isEmpty())
        settings.insert(VideoCompressionPropertiesKey, compression);

    // Scaled sizes are already rounded and custom ones are integers, so the cut matters only when
    // a source with fractional sides came back unchanged.
    settings.insert(VideoWidthKey, std::trunc(size.width));
    settings.insert(VideoHeightKey, std::trunc(size.height));

    // Colour is settled in order: the explicit choice, the source's own properties, ProRes tags
    // derived from the primaries, and last the working space's colours.
    if (const std::optional<ColourTags> tags = colourTags(savingColorSpaceType)) {
        settings.insert(VideoColorPropertiesKey, tags->toMap());
    } else if (facts.colorProperties) {
        // Having a value is enough here: even an empty map sets the key and so stops the later
        // fallback.
        settings.insert(VideoColorPropertiesKey, *facts.colorProperties);
    } else if (codec == ProRes422HQ && !verifyTransferFunction(facts.videoBaseTransferFunction)) {
        // The three types picked below all carry the Rec. 709 transfer function, which replaces
        // the one that was not recognised. Other primaries leave the key unset for the fallback.
        const QString &p = facts.videoBaseColorPrimaries;
        std::optional<ColourTags> fromPrimaries;
        if (p == VideoColorPrimaries_ITU_R_709_2)
            fromPrimaries = colourTags(1);
        else if (p == VideoColorPrimaries_P3_D65)
            fromPrimaries = colourTags(5);
        else if (p == VideoColorPrimaries_ITU_R_2020)
            fromPrimaries = colourTags(2);
        if (fromPrimaries)
            settings.insert(VideoColorPropertiesKey, fromPrimaries->toMap());
    }
    // A movie without a colour description is decoded by guesses (Rec. 601 below HD in most
    // players), which shift every colour: what the chain worked in is what the pixels are.
    if (!settings.contains(VideoColorPropertiesKey))
        settings.insert(VideoColorPropertiesKey, facts.workingColours.value_or(videoTagsOfWorkingSpace(nullptr)).toMap());
    return settings;
}

int ExportSettings::audioBitRate(quint64 audioQualityType)
{
    static const int kRates[] = {128000, 160000, 192000, 320000};
    // The argument is unsigned, so one comparison guards the index; out-of-range values get the
    // same rate as type 2.
    return audioQualityType < 4 ? kRates[audioQualityType] : 192000;
}

int ExportSettings::audioBytesPerSecond(quint64 audioQualityType)
{
    return audioBitRate(audioQualityType) / 8;
}

QVariantMap ExportSettings::audioOutputSettings(double sampleRate) const
{
    // The sample-rate test also sends NaN to 44100, since NaN is not above 0.
    return {{FormatIDKey, QVariant::fromValue(qulonglong(kAudioFormatMPEG4AAC))},
            {NumberOfChannelsKey, 2},
            {SampleRateKey, roundedToSingle(sampleRate > 0 ? sampleRate : 44100.0)},
            {ChannelLayoutKey, audioChannelLayoutData(kAudioChannelLayoutTag_Stereo)},
            {EncoderBitRateKey, audioBitRate(savingAudioQualityType)}};
}

// ---- Colour ---------------------------------------------------------------------------------

QVariantMap ExportSettings::ColourTags::toMap() const
{
    return {{VideoColorPrimariesKey, primaries}, {VideoTransferFunctionKey, transfer}, {VideoYCbCrMatrixKey, matrix}};
}

std::optional<ExportSettings::ColourTags> ExportSettings::colourTags(quint64 colorSpaceType)
{
    const QString &bt709 = VideoTransferFunction_ITU_R_709_2;
    const QString &hlg = VideoTransferFunction_ITU_R_2100_HLG;
    const QString &pq = VideoTransferFunction_SMPTE_ST_2084_PQ;
    switch (colorSpaceType) {
    case 1: return ColourTags{VideoColorPrimaries_ITU_R_709_2, bt709, VideoYCbCrMatrix_ITU_R_709_2};
    case 2: return ColourTags{VideoColorPrimaries_ITU_R_2020, bt709, VideoYCbCrMatrix_ITU_R_2020};
    case 3: return ColourTags{VideoColorPrimaries_ITU_R_2020, hlg, VideoYCbCrMatrix_ITU_R_2020};
    case 4: return ColourTags{VideoColorPrimaries_ITU_R_2020, pq, VideoYCbCrMatrix_ITU_R_2020};
    // The P3 types keep the Rec. 709 matrix; only the primaries and the transfer function set them
    // apart.
    case 5: return ColourTags{VideoColorPrimaries_P3_D65, bt709, VideoYCbCrMatrix_ITU_R_709_2};
    case 6: return ColourTags{VideoColorPrimaries_P3_D65, hlg, VideoYCbCrMatrix_ITU_R_709_2};
    case 7: return ColourTags{VideoColorPrimaries_P3_D65, pq, VideoYCbCrMatrix_ITU_R_709_2};
    default: return std::nullopt;
    }
}

ExportSettings::ColourTags ExportSettings::videoTagsOfWorkingSpace(const ColorSpace *space)
{
    // Starting from Rec. 709 means that whatever the steps below leave untouched still has a valid
    // tag.
    ColourTags tags = *colourTags(1);
    if (!space)
        return tags;
    tags.primaries = space->primaries();
    const TransferFunction::Type transfer = space->transferType();
    if (transfer != TransferFunction::Type::SRGB && transfer != TransferFunction::Type::Linear)
        tags.transfer = space->transfer();
    // The space's own matrix wins; without one, only BT.2020 primaries move it away from Rec. 709.
    if (!space->matrix().isEmpty())
        tags.matrix = space->matrix();
    else if (space->primariesId() == ColorSpace::Primaries::BT2020)
        tags.matrix = VideoYCbCrMatrix_ITU_R_2020;
    return tags;
}

bool ExportSettings::verifyTransferFunction(const QString &transferFunction)
{
    return transferFunction == VideoTransferFunction_ITU_R_709_2
           || transferFunction == QLatin1String(kCVImageBufferTransferFunction_SMPTE_240M_1995)
           || transferFunction == VideoTransferFunction_ITU_R_2100_HLG
           || transferFunction == VideoTransferFunction_SMPTE_ST_2084_PQ;
}

// ---- Container and range --------------------------------------------------------------------

FileType ExportSettings::fileTypeForURL(const QUrl &url)
{
    // Only the part after the last dot counts, so "clip.mov.MP4" is an MPEG-4 file.
    const QString extension = QFileInfo(url.path()).suffix().toLower();
    if (extension == QLatin1String("mp4"))
        return FileTypeMPEG4;
    if (extension == QLatin1String("m4v"))
        return FileTypeM4V;
    return FileTypeQuickTimeMovie;
}

std::optional<TimeRange> ExportSettings::selectedRange(const StripSelection &selection, int32_t timeScale)
{
    // Rejects zero, negative and NaN widths before they are used as a divisor.
    if (!(selection.stripWidth > 0))
        return std::nullopt;
    const double s = std::clamp(selection.startX / selection.stripWidth, 0.0, 1.0);
    const double e = std::clamp(selection.endX / selection.stripWidth, 0.0, 1.0);
    if (!(e - s > 0) || selection.clipSeconds.isEmpty())
        return std::nullopt;
    const double n = double(selection.thumbnailCount);
    const double startMark = n * s, endMark = n * e;
    // Counters run in thumbnails, times in seconds. With groups {4, 6}, clips of 2 and 12 seconds,
    // N = 10, s = 0.2 and e = 0.7, the marks are 2 and 7. The start takes half the first clip, 1
    // second; the end takes all of it plus half the second, 2 + 6 = 8. The range starts at 1 and
    // lasts 7.
    double startCounter = 0, endCounter = 0, startTime = 0, endTime = 0;
    for (qsizetype i = 0; i < selection.clipSeconds.size(); ++i) {
        // A missing group entry reads as 0, and a clip without thumbnails is skipped, adding its
        // length to neither time.
        const double g = double(selection.groups.value(i));
        if (!(g > 0))
            continue;
        const double d = selection.clipSeconds.at(i);
        if (startCounter < startMark) {
            const double take = std::min(g, startMark - startCounter);
            startCounter += take;
            startTime += take / g * d;
        }
        if (endCounter < endMark) {
            const double take = std::min(g, endMark - endCounter);
            endCounter += take;
            endTime += take / g * d;
        }
    }
    // Equal times are possible despite e > s, for instance with a thumbnail count of 0.
    if (!(startTime < endTime))
        return std::nullopt;
    // The second argument is a length, not an end time.
    return TimeRange::make(MediaTime::makeWithSeconds(startTime, timeScale),
                           MediaTime::makeWithSeconds(endTime - startTime, timeScale));
}
