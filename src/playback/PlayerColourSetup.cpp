// The colour decision of the player set-up: the working pixel format, the colour tags of
// the video composition, the compositor variant, and the colour properties the video
// output converts to.

#include "playback/PlayerColourSetup.h"

#include <QString>

#include <initializer_list>

#include "model/ProjectSettings.h"
#include "platform/image/ColorSpace.h"
#include "platform/media/AVSettings.h"
#include "platform/media/Asset.h"
#include "platform/media/AssetTrack.h"
#include "platform/media/DecompressionSession.h"
#include "platform/media/MutableVideoComposition.h"
#include "platform/media/PixelBufferAttributes.h"
#include "playback/FirstFrameDecoder.h"
#include "playback/PlaybackEngine.h"
#include "playback/FirstFrameTagReader.h"

namespace playercoloursetup {

// Class names given to the video composition: this one for sources deeper than 10 bits whose tags
// stay unrecognised, the next for HDR sources shown in a project space that is not HDR.
const QString kCompositorProRes = QStringLiteral("GLVideoCompositorProRes");
const QString kCompositor8Bit = QStringLiteral("GLVideoCompositor8Bit");

bool isHDRTransfer(const QString &t)
{
    return t.compare(QString::fromLatin1(kCVImageBufferTransferFunction_ITU_R_2100_HLG), Qt::CaseInsensitive) == 0
        || t.compare(QString::fromLatin1(kCVImageBufferTransferFunction_SMPTE_ST_2084_PQ), Qt::CaseInsensitive) == 0;
}

// 10-bit 4:2:0 up to 10 bits (0: undeclared), half-float RGBA from 11 on.
OSType depthRule(int bits)
{
    return bits <= 10 ? kCVPixelFormatType_420YpCbCr10BiPlanarVideoRange : kCVPixelFormatType_64RGBAHalf;
}

QString stringExtension(const FormatDescription &description, const char *key)
{
    // A missing extension gives a null string, which the verify functions reject, so an absent tag
    // is handled like an unknown one.
    const QVariant value = description.extension(QString::fromLatin1(key));
    return value.isValid() ? value.toString() : QString();
}

// Whether `name` is one of the platform tag strings `tags`.
bool isOneOf(const QString &name, std::initializer_list<const char *> tags)
{
    // The match is exact and case-sensitive, unlike the one in isHDRTransfer.
    for (const char *tag : tags) {
        if (name == QLatin1String(tag))
            return true;
    }
    return false;
}

} // namespace playercoloursetup

// The result starts from the playback's present colour setup, so a field that no step writes keeps
// the value it had there.
PlayerColourSetup::PlayerColourSetup(const PlaybackEngine &playback, const ProjectSettings &settings,
                                     FirstFrameTagReader *tagReader)
    : m_settings(settings), m_tagReader(tagReader), m_result(playback.colourSetup())
{
}

// Rec. 709 primaries, transfer and matrix share one tag text.
bool PlayerColourSetup::verifyColorPrimaries(const QString &name)
{
    return playercoloursetup::isOneOf(
        name, {kCVImageBufferColorPrimaries_ITU_R_709_2, kCVImageBufferColorPrimaries_P3_D65,
               kCVImageBufferColorPrimaries_SMPTE_C, kCVImageBufferColorPrimaries_EBU_3213,
               kCVImageBufferColorPrimaries_ITU_R_2020});
}

// A transfer outside this list, such as sRGB, counts as unrecognised and makes the set-up look at
// the first frame.
bool PlayerColourSetup::verifyTransferFunction(const QString &name)
{
    return playercoloursetup::isOneOf(
        name, {kCVImageBufferColorPrimaries_ITU_R_709_2, kCVImageBufferTransferFunction_SMPTE_240M_1995,
               kCVImageBufferTransferFunction_ITU_R_2100_HLG, kCVImageBufferTransferFunction_SMPTE_ST_2084_PQ});
}

// The SMPTE 240M transfer constant serves as a matrix tag here, since the platform spells both the
// same way.
bool PlayerColourSetup::verifyYCbCrMatrix(const QString &name)
{
    return playercoloursetup::isOneOf(
        name, {kCVImageBufferColorPrimaries_ITU_R_709_2, kCVImageBufferYCbCrMatrix_ITU_R_601_4,
               kCVImageBufferTransferFunction_SMPTE_240M_1995, kCVImageBufferYCbCrMatrix_ITU_R_2020});
}

bool PlayerColourSetup::decodeFirstFrameColorTags(const std::shared_ptr<Asset> &asset,
                                                  const std::shared_ptr<const AssetTrack> &videoTrack,
                                                  QString *primaries, QString *transfer, QString *matrix)
{
    // When nothing can be decoded, the output strings and the result stay as they were.
    const std::optional<FirstFrameDecoder::ColourTags> tags = FirstFrameDecoder::colourTags(asset, videoTrack);
    if (!tags)
        return false;
    if (ColorSpaceRef space = ColorSpace::withTags(tags->primaries, tags->transfer, tags->matrix))
        m_result.videoBaseCGColorSpace = std::move(space);
    *primaries = tags->primaries;
    *transfer = tags->transfer;
    *matrix = tags->matrix;
    // The caller receives the three tags even when empty, but the base fields take non-empty ones
    // only, so an untagged frame does not wipe out an earlier value.
    if (!primaries->isEmpty())
        m_result.videoBaseColorPrimaries = *primaries;
    if (!transfer->isEmpty())
        m_result.videoBaseTransferFunction = *transfer;
    return true;
}

// Applies the test of the set-up's step 4 to the first format description alone, without decoding.
// For the same track, true means that step 4 has no need of the first frame.
bool PlayerColourSetup::declaresRecognisedColourTags(const AssetTrack &videoTrack)
{
    const std::vector<FormatDescriptionRef> descriptions = videoTrack.formatDescriptions();
    if (descriptions.empty() || !descriptions.front())
        return false;
    const FormatDescription &F = *descriptions.front();
    return verifyColorPrimaries(playercoloursetup::stringExtension(F, kFormatDescriptionExtension_ColorPrimaries))
        && verifyTransferFunction(playercoloursetup::stringExtension(F, kFormatDescriptionExtension_TransferFunction))
        && verifyYCbCrMatrix(playercoloursetup::stringExtension(F, kFormatDescriptionExtension_YCbCrMatrix));
}

// Steps run from weakest to strongest evidence, and a later one may overwrite the pixel format
// chosen by an earlier one. Both the composition passed in and the stored result are changed, so
// the two must be kept in agreement on every return path.
PlayerColourSetupResult PlayerColourSetup::setupColorPropertiesForTrack(
    const std::shared_ptr<Asset> &asset, const std::shared_ptr<const AssetTrack> &videoTrack,
    MutableVideoComposition &videoComposition)
{
    // 1. Wide gamut.
    if (asset && !asset->tracksWithMediaCharacteristic(MediaCharacteristicUsesWideGamutColorSpace).empty())
        m_result.pixelFormatType = {kCVPixelFormatType_420YpCbCr10BiPlanarVideoRange};

    // 2. The declared tags and depth of the first format description.
    QString p, t, m;
    bool hasBits = false;
    int b = 0;
    // A null track or an empty list leaves the tags empty and the depth undeclared, which leads to
    // the first-frame decode in step 4.
    const std::vector<FormatDescriptionRef> descriptions =
        videoTrack ? videoTrack->formatDescriptions() : std::vector<FormatDescriptionRef>();
    if (!descriptions.empty() && descriptions.front()) {
        const FormatDescription &F = *descriptions.front();
        p = playercoloursetup::stringExtension(F, kFormatDescriptionExtension_ColorPrimaries);
        t = playercoloursetup::stringExtension(F, kFormatDescriptionExtension_TransferFunction);
        m = playercoloursetup::stringExtension(F, kFormatDescriptionExtension_YCbCrMatrix);
        const QVariant bits = F.extension(QString::fromLatin1(kFormatDescriptionExtension_BitsPerComponent));
        hasBits = bits.isValid();
        // An undeclared depth becomes 0, which depthRule treats as 10 bits or less.
        b = hasBits ? bits.toInt() : 0;
    }

    // 3. Bit depth.
    if (hasBits && b > 8)
        m_result.pixelFormatType = {playercoloursetup::depthRule(b)};

    // 4. Incomplete or unrecognised tags: the first frame tells.
    auto allRecognised = [&] { return verifyColorPrimaries(p) && verifyTransferFunction(t) && verifyYCbCrMatrix(m); };
    if (!allRecognised()) {
        QString dp, dt, dm;
        // A supplied reader takes the place of the built-in decode. The base colour fields are
        // written by the built-in one, so with a reader this class leaves them alone.
        const bool decoded = m_tagReader ? m_tagReader->decodeFirstFrameColorTags(asset, videoTrack, &dp, &dt, &dm)
                                         : decodeFirstFrameColorTags(asset, videoTrack, &dp, &dt, &dm);
        // The decoded tags replace the declared ones as a set, even those that were recognised, so
        // a declared primary is never paired with a decoded matrix. If decoding fails, the
        // declared tags go on to the next steps.
        if (decoded) {
            p = dp;
            t = dt;
            m = dm;
        }
    }

    // 5. Deep sources whose tags stay unknown get the half-float compositor.
    if (hasBits && b > 10 && !allRecognised()) {
        // The test runs again on the tags as they stand after step 4. A 12-bit source with no
        // usable tags gets here; a 10-bit one does not, nor does a 12-bit one whose first frame
        // supplied recognised tags.
        videoComposition.setCustomVideoCompositorClass(playercoloursetup::kCompositorProRes);
        m_result.needsProResCompositor = true;
    }

    // An unset colour space or the value 0 means following the source, even with custom settings
    // switched on.
    const bool customColorSpace = m_settings.preferencesWantsCustomSettings && m_settings.preferencesColorSpace && *m_settings.preferencesColorSpace != 0;
    if (!customColorSpace) {
        // 6. Follow the source.
        if (!verifyColorPrimaries(p))
            p.clear();
        if (!verifyTransferFunction(t))
            t.clear();
        if (!verifyYCbCrMatrix(m))
            m.clear();
        // The tags are applied as a full set or not at all. With P3 primaries and a 709 transfer
        // but an unknown matrix, the composition's three tags are cleared and the output gets no
        // colour properties. The pixel format from steps 1 and 3 is kept.
        if (p.isEmpty() || t.isEmpty() || m.isEmpty()) {
            videoComposition.setColorPrimaries(QString());
            videoComposition.setColorTransferFunction(QString());
            videoComposition.setColorYCbCrMatrix(QString());
            m_result.colorProperties.reset();
            return m_result;
        }
        videoComposition.setColorPrimaries(p);
        videoComposition.setColorTransferFunction(t);
        videoComposition.setColorYCbCrMatrix(m);
        // HDR needs more than 8 bits whatever the source declares: a depth of 8 or none gives
        // 10-bit 4:2:0, and 12 gives half-float.
        if (playercoloursetup::isHDRTransfer(t))
            m_result.pixelFormatType = {playercoloursetup::depthRule(b)};
        // The output is given the same three tags as the composition, so what is composed and what
        // is delivered agree.
        m_result.colorProperties = QVariantMap{{VideoColorPrimariesKey, p}, {VideoTransferFunctionKey, t}, {VideoYCbCrMatrixKey, m}};
        return m_result;
    }

    // 7. Impose the project's colour space.
    struct Row
    {
        const char *primaries, *transfer, *matrix;
        // True on the rows with an HLG or PQ transfer, where the pixel format follows the source's
        // depth.
        bool depthRule; // otherwise: HDR to 8 bits
    };
    // The order is part of the settings' meaning, because the stored value picks the row by
    // position. Inserting or moving a row would change the colour space of existing projects.
    static const Row rows[] = {
        {kCVImageBufferColorPrimaries_ITU_R_709_2, kCVImageBufferTransferFunction_ITU_R_709_2,
         kCVImageBufferYCbCrMatrix_ITU_R_709_2, false},
        {kCVImageBufferColorPrimaries_ITU_R_2020, kCVImageBufferTransferFunction_ITU_R_709_2,
         kCVImageBufferYCbCrMatrix_ITU_R_2020, false},
        {kCVImageBufferColorPrimaries_ITU_R_2020, kCVImageBufferTransferFunction_ITU_R_2100_HLG,
         kCVImageBufferYCbCrMatrix_ITU_R_2020, true},
        {kCVImageBufferColorPrimaries_ITU_R_2020, kCVImageBufferTransferFunction_SMPTE_ST_2084_PQ,
         kCVImageBufferYCbCrMatrix_ITU_R_2020, true},
        {kCVImageBufferColorPrimaries_P3_D65, kCVImageBufferTransferFunction_ITU_R_709_2,
         kCVImageBufferYCbCrMatrix_ITU_R_709_2, false},
        {kCVImageBufferColorPrimaries_P3_D65, kCVImageBufferTransferFunction_ITU_R_2100_HLG,
         kCVImageBufferYCbCrMatrix_ITU_R_709_2, true},
        {kCVImageBufferColorPrimaries_P3_D65, kCVImageBufferTransferFunction_SMPTE_ST_2084_PQ,
         kCVImageBufferYCbCrMatrix_ITU_R_709_2, true},
    };
    const unsigned cs = *m_settings.preferencesColorSpace;
    // Guards the table index. A value such as 8 drops the output's colour properties and leaves
    // the composition's tags untouched.
    if (cs < 1 || cs > 7) {
        m_result.colorProperties.reset();
        return m_result;
    }
    // Values count from 1, since 0 was taken as following the source: 1 picks the Rec. 709 row and
    // 7 the last one, P3 with PQ.
    const Row &row = rows[cs - 1];
    const QString rp = QString::fromLatin1(row.primaries);
    const QString rt = QString::fromLatin1(row.transfer);
    const QString rm = QString::fromLatin1(row.matrix);
    videoComposition.setColorPrimaries(rp);
    videoComposition.setColorTransferFunction(rt);
    videoComposition.setColorYCbCrMatrix(rm);
    if (row.depthRule) {
        // Depth comes from the source, not from the project: an 8-bit source in an HLG space is
        // still worked on in 10-bit 4:2:0.
        m_result.pixelFormatType = {playercoloursetup::depthRule(b)};
    } else if (verifyTransferFunction(t) && playercoloursetup::isHDRTransfer(t)) {
        // An HDR source into an 8-bit space: the compositor converts it.
        videoComposition.setCustomVideoCompositorClass(playercoloursetup::kCompositor8Bit);
        m_result.needsConversionFromHDRTo8Bit = true;
        // Overrides the deeper format of steps 1 and 3. A 10-bit HLG source in space 1 had 4:2:0
        // 10-bit from step 3 and ends here with 8-bit BGRA. A source that is not HDR skips this
        // branch and keeps its earlier format.
        m_result.pixelFormatType = {kCVPixelFormatType_32BGRA};
    }
    // Describes the imposed space, not the source's tags, to match what was set on the composition
    // above.
    m_result.colorProperties = QVariantMap{{VideoColorPrimariesKey, rp}, {VideoTransferFunctionKey, rt}, {VideoYCbCrMatrixKey, rm}};
    return m_result;
}
