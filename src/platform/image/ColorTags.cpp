/*
 * Translates colour tags between FFmpeg's enums and buffer attachment strings, and labels a pixel
 * buffer with them. Several enum values share one string, so a round trip can return a different
 * but equivalent enum value. Attaching goes through the string form first, then builds the colour
 * space from the same three strings, so the tags and the space on a buffer agree.
 */
#include "ColorTags.h"

#include "ColorSpace.h"

#include <QVariant>

// AVCOL_PRI_SMPTE432 is P3 with the D65 white point. The DCI variant, AVCOL_PRI_SMPTE431, has
// another white and falls to the default, in keeping with ColorSpace, whose spaces all assume D65.
QString ColorTags::primariesFromAV(AVColorPrimaries primaries)
{
    switch (primaries) {
    case AVCOL_PRI_BT709:
        return QString::fromLatin1(kCVImageBufferColorPrimaries_ITU_R_709_2);
    case AVCOL_PRI_BT2020:
        return QString::fromLatin1(kCVImageBufferColorPrimaries_ITU_R_2020);
    case AVCOL_PRI_SMPTE432:
        return QString::fromLatin1(kCVImageBufferColorPrimaries_P3_D65);
    case AVCOL_PRI_SMPTE170M:
    case AVCOL_PRI_SMPTE240M: // the same chromaticities
        return QString::fromLatin1(kCVImageBufferColorPrimaries_SMPTE_C);
    case AVCOL_PRI_BT470BG:
        return QString::fromLatin1(kCVImageBufferColorPrimaries_EBU_3213);
    default:
        return {};
    }
}

// Four enum values collapse into the BT.709 string, so AVCOL_TRC_BT2020_10 comes back from
// transferToAV() as AVCOL_TRC_BT709. The curve is the same; only the label changes.
QString ColorTags::transferFromAV(AVColorTransferCharacteristic transfer)
{
    switch (transfer) {
    case AVCOL_TRC_BT709:
    case AVCOL_TRC_SMPTE170M: // BT.601, BT.2020 10/12-bit: the BT.709 curve
    case AVCOL_TRC_BT2020_10:
    case AVCOL_TRC_BT2020_12:
        return QString::fromLatin1(kCVImageBufferTransferFunction_ITU_R_709_2);
    case AVCOL_TRC_ARIB_STD_B67:
        return QString::fromLatin1(kCVImageBufferTransferFunction_ITU_R_2100_HLG);
    case AVCOL_TRC_SMPTE2084:
        return QString::fromLatin1(kCVImageBufferTransferFunction_SMPTE_ST_2084_PQ);
    case AVCOL_TRC_SMPTE240M:
        return QString::fromLatin1(kCVImageBufferTransferFunction_SMPTE_240M_1995);
    case AVCOL_TRC_IEC61966_2_1:
        return QString::fromLatin1(kCVImageBufferTransferFunction_sRGB);
    case AVCOL_TRC_LINEAR:
        return QString::fromLatin1(kCVImageBufferTransferFunction_Linear);
    default:
        return {};
    }
}

// Only the non-constant-luminance form of BT.2020 is mapped. The constant-luminance one is not a
// plain matrix, and it gives an empty string like RGB and unspecified do.
QString ColorTags::matrixFromAV(AVColorSpace matrix)
{
    switch (matrix) {
    case AVCOL_SPC_BT709:
        return QString::fromLatin1(kCVImageBufferYCbCrMatrix_ITU_R_709_2);
    case AVCOL_SPC_BT2020_NCL:
        return QString::fromLatin1(kCVImageBufferYCbCrMatrix_ITU_R_2020);
    case AVCOL_SPC_SMPTE170M:
    case AVCOL_SPC_BT470BG: // both are the BT.601 matrix
        return QString::fromLatin1(kCVImageBufferYCbCrMatrix_ITU_R_601_4);
    case AVCOL_SPC_SMPTE240M:
        return QString::fromLatin1(kCVImageBufferYCbCrMatrix_SMPTE_240M_1995);
    default:
        return {};
    }
}

namespace {
// Ignores case just as the tag lookup in ColorSpace does, so a spelling accepted there is accepted
// here too.
bool is(const QString &value, const char *tag)
{
    return value.compare(QLatin1String(tag), Qt::CaseInsensitive) == 0;
}
} // namespace

// Knows the same five strings that primariesFromAV() produces. Where two enum values share a
// string one has to be picked: AVCOL_PRI_SMPTE240M goes out as SMPTE C and returns as
// AVCOL_PRI_SMPTE170M.
AVColorPrimaries ColorTags::primariesToAV(const QString &primaries)
{
    if (is(primaries, kCVImageBufferColorPrimaries_ITU_R_709_2))
        return AVCOL_PRI_BT709;
    if (is(primaries, kCVImageBufferColorPrimaries_ITU_R_2020))
        return AVCOL_PRI_BT2020;
    if (is(primaries, kCVImageBufferColorPrimaries_P3_D65))
        return AVCOL_PRI_SMPTE432;
    if (is(primaries, kCVImageBufferColorPrimaries_SMPTE_C))
        return AVCOL_PRI_SMPTE170M;
    if (is(primaries, kCVImageBufferColorPrimaries_EBU_3213))
        return AVCOL_PRI_BT470BG;
    return AVCOL_PRI_UNSPECIFIED;
}

AVColorTransferCharacteristic ColorTags::transferToAV(const QString &transfer)
{
    if (is(transfer, kCVImageBufferTransferFunction_ITU_R_709_2))
        return AVCOL_TRC_BT709;
    if (is(transfer, kCVImageBufferTransferFunction_ITU_R_2100_HLG))
        return AVCOL_TRC_ARIB_STD_B67;
    if (is(transfer, kCVImageBufferTransferFunction_SMPTE_ST_2084_PQ))
        return AVCOL_TRC_SMPTE2084;
    if (is(transfer, kCVImageBufferTransferFunction_SMPTE_240M_1995))
        return AVCOL_TRC_SMPTE240M;
    if (is(transfer, kCVImageBufferTransferFunction_sRGB))
        return AVCOL_TRC_IEC61966_2_1;
    if (is(transfer, kCVImageBufferTransferFunction_Linear))
        return AVCOL_TRC_LINEAR;
    return AVCOL_TRC_UNSPECIFIED;
}

// The BT.601 string returns as AVCOL_SPC_SMPTE170M, even if it came from AVCOL_SPC_BT470BG; the
// coefficients are equal.
AVColorSpace ColorTags::matrixToAV(const QString &matrix)
{
    if (is(matrix, kCVImageBufferYCbCrMatrix_ITU_R_709_2))
        return AVCOL_SPC_BT709;
    if (is(matrix, kCVImageBufferYCbCrMatrix_ITU_R_2020))
        return AVCOL_SPC_BT2020_NCL;
    if (is(matrix, kCVImageBufferYCbCrMatrix_ITU_R_601_4))
        return AVCOL_SPC_SMPTE170M;
    if (is(matrix, kCVImageBufferYCbCrMatrix_SMPTE_240M_1995))
        return AVCOL_SPC_SMPTE240M;
    return AVCOL_SPC_UNSPECIFIED;
}

void ColorTags::attachToPixelBuffer(PixelBuffer &buffer, AVColorPrimaries primaries,
                                    AVColorTransferCharacteristic transfer, AVColorSpace matrix)
{
    const QString tags[3] = {primariesFromAV(primaries), transferFromAV(transfer), matrixFromAV(matrix)};
    // Same order as tags: the loop pairs the two arrays by index.
    const char *keys[3] = {kCVImageBufferColorPrimariesKey, kCVImageBufferTransferFunctionKey,
                           kCVImageBufferYCbCrMatrixKey};
    for (int i = 0; i < 3; ++i) {
        // Removing matters when the buffer already carries attachments: an old tag left in place
        // would be read as belonging to this frame.
        if (tags[i].isEmpty())
            buffer.removeAttachment(QString::fromLatin1(keys[i]));
        else
            buffer.setAttachment(QString::fromLatin1(keys[i]), tags[i], AttachmentMode::ShouldPropagate);
    }
    // ColorSpace::fromAttachments() prefers this attachment to the tags, so an outdated space
    // would override the tags just written. The matrix may be missing: BT.709 primaries and
    // transfer alone still give the shared ITUR_709 space, while the matrix tag itself stays
    // removed.
    const QString spaceKey = QString::fromLatin1(kCVImageBufferCGColorSpaceKey);
    if (ColorSpaceRef space = ColorSpace::withTags(tags[0], tags[1], tags[2]))
        buffer.setAttachment(spaceKey, QVariant::fromValue(space), AttachmentMode::ShouldPropagate);
    else
        buffer.removeAttachment(spaceKey);
}
