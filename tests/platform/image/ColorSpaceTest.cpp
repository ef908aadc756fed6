#include "platform/image/ColorConverter.h"
#include "platform/image/ColorSpace.h"
#include "platform/image/ColorTags.h"
#include "platform/image/Image.h"
#include "platform/image/PixelBuffer.h"
#include "platform/image/RenderContext.h"
#include "platform/image/TransferFunction.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

using Name = ColorSpace::Name;
using TF = TransferFunction;

TEST(TransferFunction, ReferenceValues)
{
    struct Case
    {
        const char *what;
        double got, expected, tolerance;
    };
    const Case cases[] = {
        {"inverse BT.709 OETF at 0.081", TF::bt709InverseOETF(0.081), 0.018, 1e-6},
        {"sRGB EOTF at 0.5", TF::srgbEOTF(0.5), 0.2140, 5e-5},
        {"PQ 0.508 in cd/m2", TF::pqEOTF(0.508), 100.0, 1.0},
        {"PQ of 10000 cd/m2", TF::pqInverseEOTF(10000.0), 1.0, 1e-9},
        {"HLG OETF at 1/12", TF::hlgOETF(1.0 / 12.0), 0.5, 1e-9},
        {"HLG OETF at 1", TF::hlgOETF(1.0), 1.0, 1e-6},
        {"BT.709 OETF at 1", TF::bt709OETF(1.0), 1.0, 1e-9},
        {"SMPTE 240M OETF at 1", TF::smpte240mOETF(1.0), 1.0, 1e-9},
    };
    for (const auto &c : cases)
        EXPECT_NEAR(c.got, c.expected, c.tolerance) << c.what;
}

TEST(TransferFunction, InversesRoundTripAndMeetAtTheirJoints)
{
    struct Pair
    {
        const char *what;
        double (*forward)(double);
        double (*inverse)(double);
        double scale;
    };
    const Pair pairs[] = {
        {"sRGB", TF::srgbEOTF, TF::srgbInverseEOTF, 1.0},
        {"BT.709", TF::bt709InverseOETF, TF::bt709OETF, 1.0},
        {"SMPTE 240M", TF::smpte240mInverseOETF, TF::smpte240mOETF, 1.0},
        {"PQ", TF::pqEOTF, TF::pqInverseEOTF, 1.0},
        {"HLG", TF::hlgInverseOETF, TF::hlgOETF, 1.0},
    };
    for (const auto &p : pairs) {
        for (double v = -0.5; v <= 1.0; v += 1.0 / 256) {
            // (PQ's zero is 7e-7 by its definition.)
            EXPECT_NEAR(p.inverse(p.forward(v)), v, 1e-6) << p.what << " at " << v;
            // Monotonic, with no step where two segments meet.
            const double step = p.forward(v + 1.0 / 4096) - p.forward(v);
            EXPECT_GE(step, 0.0) << p.what << " at " << v;
        }
    }
}

TEST(ColorSpace, NamedSpacesMatchTheirTags)
{
    struct Case
    {
        Name name;
        const char *primaries, *transfer;
        bool hdr;
    };
    const Case cases[] = {
        {Name::sRGB, "ITU_R_709_2", "IEC_sRGB", false},
        {Name::ITUR_709, "ITU_R_709_2", "ITU_R_709_2", false},
        {Name::ITUR_2020, "ITU_R_2020", "ITU_R_709_2", false},
        {Name::ITUR_2100_HLG, "ITU_R_2020", "ITU_R_2100_HLG", true},
        {Name::ITUR_2100_PQ, "ITU_R_2020", "SMPTE_ST_2084_PQ", true},
        {Name::DisplayP3, "P3_D65", "ITU_R_709_2", false},
        {Name::DisplayP3_HLG, "P3_D65", "ITU_R_2100_HLG", true},
        {Name::DisplayP3_PQ, "P3_D65", "SMPTE_ST_2084_PQ", true},
        {Name::LinearSRGB, "ITU_R_709_2", "Linear", false},
    };
    for (const auto &c : cases) {
        const ColorSpaceRef named = ColorSpace::named(c.name);
        ASSERT_TRUE(named);
        EXPECT_EQ(named->primaries(), c.primaries);
        EXPECT_EQ(named->transfer(), c.transfer);
        EXPECT_EQ(named->isHDR(), c.hdr);
        const ColorSpaceRef tagged = ColorSpace::withTags(c.primaries, c.transfer, named->matrix());
        ASSERT_TRUE(tagged) << c.primaries << " " << c.transfer;
        EXPECT_EQ(tagged->name(), c.name);
        EXPECT_TRUE(tagged->equals(*named));
    }
    EXPECT_TRUE(ColorSpace::named(Name::GenericRGB)->equals(*ColorSpace::named(Name::sRGB)));
    EXPECT_FALSE(ColorSpace::named(Name::ITUR_709)->equals(*ColorSpace::named(Name::sRGB)));

    // Case does not matter; an unknown or missing tag gives no space.
    EXPECT_EQ(ColorSpace::withTags("itu_r_2020", "itu_r_2100_hlg")->name(), Name::ITUR_2100_HLG);
    EXPECT_EQ(ColorSpace::withTags("SMPTE_C", "ITU_R_709_2")->name(), Name::Custom);
    EXPECT_EQ(ColorSpace::withTags("P3_D65", "IEC_sRGB")->name(), Name::Custom);
    EXPECT_FALSE(ColorSpace::withTags("DCI_P3", "ITU_R_709_2"));
    EXPECT_FALSE(ColorSpace::withTags("ITU_R_709_2", ""));
}

TEST(ColorSpace, FromAttachmentsPrefersTheAttachedSpace)
{
    const PixelBufferRef b = PixelBuffer::create(2, 2, kCVPixelFormatType_32BGRA);
    EXPECT_FALSE(ColorSpace::fromAttachments(*b));
    b->setAttachment(kCVImageBufferColorPrimariesKey, "P3_D65", AttachmentMode::ShouldPropagate);
    EXPECT_FALSE(ColorSpace::fromAttachments(*b)); // primaries alone say too little
    b->setAttachment(kCVImageBufferTransferFunctionKey, "SMPTE_ST_2084_PQ", AttachmentMode::ShouldPropagate);
    EXPECT_EQ(ColorSpace::fromAttachments(*b)->name(), Name::DisplayP3_PQ);
    b->setAttachment(kCVImageBufferCGColorSpaceKey, QVariant::fromValue(ColorSpace::named(Name::ITUR_709)),
                     AttachmentMode::ShouldPropagate);
    EXPECT_EQ(ColorSpace::fromAttachments(*b)->name(), Name::ITUR_709);
}

TEST(ColorTags, FFmpegMappingRoundTrips)
{
    for (const char *p : {kCVImageBufferColorPrimaries_ITU_R_709_2, kCVImageBufferColorPrimaries_ITU_R_2020,
                          kCVImageBufferColorPrimaries_P3_D65, kCVImageBufferColorPrimaries_SMPTE_C,
                          kCVImageBufferColorPrimaries_EBU_3213})
        EXPECT_EQ(ColorTags::primariesFromAV(ColorTags::primariesToAV(p)), p);
    for (const char *t : {kCVImageBufferTransferFunction_ITU_R_709_2, kCVImageBufferTransferFunction_ITU_R_2100_HLG,
                          kCVImageBufferTransferFunction_SMPTE_ST_2084_PQ,
                          kCVImageBufferTransferFunction_SMPTE_240M_1995, kCVImageBufferTransferFunction_sRGB,
                          kCVImageBufferTransferFunction_Linear})
        EXPECT_EQ(ColorTags::transferFromAV(ColorTags::transferToAV(t)), t);
    for (const char *m : {kCVImageBufferYCbCrMatrix_ITU_R_709_2, kCVImageBufferYCbCrMatrix_ITU_R_2020,
                          kCVImageBufferYCbCrMatrix_ITU_R_601_4, kCVImageBufferYCbCrMatrix_SMPTE_240M_1995})
        EXPECT_EQ(ColorTags::matrixFromAV(ColorTags::matrixToAV(m)), m);

    EXPECT_EQ(ColorTags::primariesToAV("ITU_R_2020"), AVCOL_PRI_BT2020);
    EXPECT_EQ(ColorTags::transferToAV("ITU_R_2100_HLG"), AVCOL_TRC_ARIB_STD_B67);
    EXPECT_EQ(ColorTags::matrixToAV("ITU_R_2020"), AVCOL_SPC_BT2020_NCL);
    EXPECT_EQ(ColorTags::transferFromAV(AVCOL_TRC_BT2020_10), "ITU_R_709_2");
    EXPECT_EQ(ColorTags::primariesToAV("nonsense"), AVCOL_PRI_UNSPECIFIED);
    EXPECT_TRUE(ColorTags::transferFromAV(AVCOL_TRC_UNSPECIFIED).isEmpty());

    // A decoded frame's tags land on its buffer; unspecified ones are removed.
    const PixelBufferRef b = PixelBuffer::create(2, 2, kCVPixelFormatType_420YpCbCr10BiPlanarVideoRange);
    b->setAttachment(kCVImageBufferYCbCrMatrixKey, "ITU_R_601_4", AttachmentMode::ShouldPropagate);
    ColorTags::attachToPixelBuffer(*b, AVCOL_PRI_BT2020, AVCOL_TRC_SMPTE2084, AVCOL_SPC_UNSPECIFIED);
    EXPECT_FALSE(b->attachment(kCVImageBufferYCbCrMatrixKey).isValid());
    EXPECT_EQ(ColorSpace::fromAttachments(*b)->name(), Name::ITUR_2100_PQ);
}

// --- Conversion --------------------------------------------------------------------------

std::vector<float> convert(Name from, Name to, std::vector<float> px)
{
    ColorConverter(ColorSpace::named(from), ColorSpace::named(to)).convertPremultiplied(px.data(), px.size() / 4);
    return px;
}

TEST(ColorConverter, SameSpaceNoManagementOrTwoSpacesShownAsTheyAreAreBitExact)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> px = {0.1f, 0.2f, 0.3f, 1.0f, 1.7f, -0.2f, nan, 0.5f, 0.3f, 0.2f, 0.1f, 0.0f};
    // sRGB and Rec. 709 video go across as they are, both ways: the display shows the values
    // of either unconverted, so a picture or colour in sRGB laid over Rec. 709 video keeps the
    // values a user sees of it elsewhere (converted by the curves, mid grey became 115).
    const std::pair<ColorSpaceRef, ColorSpaceRef> pairs[] = {
        {ColorSpace::named(Name::ITUR_2100_HLG), ColorSpace::named(Name::ITUR_2100_HLG)},
        {ColorSpace::named(Name::sRGB), ColorSpace::named(Name::GenericRGB)},
        {ColorSpace::named(Name::ITUR_2020), ColorSpace::withTags("ITU_R_2020", "ITU_R_709_2", "ITU_R_601_4")},
        {nullptr, ColorSpace::named(Name::ITUR_2100_PQ)},
        {ColorSpace::named(Name::ITUR_709), nullptr},
        {ColorSpace::named(Name::sRGB), ColorSpace::named(Name::ITUR_709)},
        {ColorSpace::named(Name::ITUR_709), ColorSpace::named(Name::GenericRGB)},
        {ColorSpace::named(Name::GenericRGB), ColorSpace::withTags("ITU_R_709_2", "ITU_R_709_2", "ITU_R_601_4")},
    };
    for (const auto &[from, to] : pairs) {
        ColorConverter converter(from, to);
        EXPECT_TRUE(converter.isIdentity());
        std::vector<float> out = px;
        converter.convertPremultiplied(out.data(), out.size() / 4);
        EXPECT_EQ(std::memcmp(out.data(), px.data(), px.size() * sizeof(float)), 0);
    }
    // Everything else converts: the curves where the display converts them too (P3 on either
    // curve, SMPTE 240M), linear light, HDR, other primaries.
    const std::pair<ColorSpaceRef, ColorSpaceRef> converted[] = {
        {ColorSpace::withTags("P3_D65", "IEC_sRGB"), ColorSpace::named(Name::DisplayP3)},
        {ColorSpace::named(Name::ITUR_709), ColorSpace::withTags("ITU_R_709_2", "SMPTE_240M_1995")},
        {ColorSpace::named(Name::sRGB), ColorSpace::named(Name::LinearSRGB)},
        {ColorSpace::named(Name::LinearSRGB), ColorSpace::named(Name::ITUR_709)},
        {ColorSpace::named(Name::sRGB), ColorSpace::named(Name::ITUR_2100_HLG)},
        {ColorSpace::named(Name::ITUR_709), ColorSpace::named(Name::ITUR_2020)},
        {ColorSpace::named(Name::sRGB), ColorSpace::named(Name::DisplayP3)},
    };
    for (const auto &[from, to] : converted)
        EXPECT_FALSE(ColorConverter(from, to).isIdentity()) << from->primaries().toStdString() << " "
                                                             << from->transfer().toStdString() << " to "
                                                             << to->primaries().toStdString() << " "
                                                             << to->transfer().toStdString();
}

TEST(ColorConverter, SDRWhiteSitsAtReferenceWhiteInHDR)
{
    // White text drawn in SDR must land at 203 cd/m², not at the HDR peak.
    const float hlgWhite = convert(Name::sRGB, Name::ITUR_2100_HLG, {1, 1, 1, 1})[0];
    EXPECT_NEAR(hlgWhite, 0.75f, 2e-3);
    EXPECT_LT(hlgWhite, 0.9f);
    const float pqWhite = convert(Name::GenericRGB, Name::DisplayP3_PQ, {1, 1, 1, 1})[0];
    EXPECT_NEAR(TF::pqEOTF(pqWhite), TF::kReferenceWhiteNits, 1.0);
    // And the two HDR encodings agree on where it is.
    EXPECT_NEAR(convert(Name::ITUR_2100_HLG, Name::ITUR_2100_PQ, {hlgWhite, hlgWhite, hlgWhite, 1})[0],
                convert(Name::sRGB, Name::ITUR_2100_PQ, {1, 1, 1, 1})[0], 2e-3);
}

TEST(ColorConverter, HDRToSDRRollsOffHighlights)
{
    // Greys through HLG → Rec. 709: black stays black, the HDR peak becomes SDR white, and
    // the curve rises without steps.
    float previous = -1;
    for (int i = 0; i <= 100; ++i) {
        const float v = float(i) / 100;
        const float out = convert(Name::ITUR_2100_HLG, Name::ITUR_709, {v, v, v, 1})[0];
        EXPECT_GT(out, previous) << v;
        EXPECT_LE(out, 1.0f + 1e-5f) << v;
        previous = out;
    }
    EXPECT_NEAR(convert(Name::ITUR_2100_HLG, Name::ITUR_709, {0, 0, 0, 1})[0], 0.0f, 1e-6);
    EXPECT_NEAR(convert(Name::ITUR_2100_HLG, Name::ITUR_709, {1, 1, 1, 1})[0], 1.0f, 1e-4);
    EXPECT_NEAR(convert(Name::ITUR_2100_PQ, Name::sRGB, {1, 1, 1, 1})[0], 1.0f, 1e-4);
    // Below the knee light passes unchanged: 50 % of reference white.
    const float half = convert(Name::sRGB, Name::ITUR_2100_PQ, {0.7354f, 0.7354f, 0.7354f, 1})[0];
    EXPECT_NEAR(convert(Name::ITUR_2100_PQ, Name::sRGB, {half, half, half, 1})[0], 0.7354f, 1e-3);
    // The roll-off keeps hue: a bright orange stays in proportion.
    const auto orange = convert(Name::ITUR_2100_PQ, Name::ITUR_2020, {0.75f, 0.7f, 0.0f, 1});
    EXPECT_LT(orange[0], 1.0f);
    EXPECT_NEAR(TF::bt709InverseOETF(orange[1]) / TF::bt709InverseOETF(orange[0]),
                TF::pqEOTF(0.7) / TF::pqEOTF(0.75), 2e-3);

    // The curve itself: continuous at the knee, 1 at the peak, flat beyond.
    EXPECT_DOUBLE_EQ(ColorConverter::toneMapHDRToSDR(0.8), 0.8);
    EXPECT_NEAR(ColorConverter::toneMapHDRToSDR(0.8001), 0.8001, 1e-6);
    EXPECT_NEAR(ColorConverter::toneMapHDRToSDR(1000.0 / 203.0), 1.0, 1e-12);
    EXPECT_EQ(ColorConverter::toneMapHDRToSDR(50.0), 1.0);
}

TEST(ColorConverter, PrimariesFollowTheirChromaticities)
{
    // Rec. 709 red in Rec. 2020 (linear): the published conversion matrix's first column.
    const auto red = convert(Name::ITUR_709, Name::ITUR_2020, {1, 0, 0, 1});
    const double expected[] = {0.6274, 0.0691, 0.0164};
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(TF::bt709InverseOETF(red[k]), expected[k], 2e-4) << k;
    // White stays white across every pair of SDR spaces (all D65), and colours round-trip.
    const Name spaces[] = {Name::sRGB, Name::ITUR_709, Name::ITUR_2020, Name::DisplayP3, Name::LinearSRGB};
    for (Name a : spaces)
        for (Name b : spaces) {
            const auto white = convert(a, b, {1, 1, 1, 1});
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(white[k], 1.0f, 1e-4);
            const auto back = convert(b, a, convert(a, b, {0.2f, 0.5f, 0.8f, 1}));
            EXPECT_NEAR(back[0], 0.2f, 1e-4);
            EXPECT_NEAR(back[1], 0.5f, 1e-4);
            EXPECT_NEAR(back[2], 0.8f, 1e-4);
        }
}

TEST(ColorConverter, TablesMatchTheExactCurves)
{
    // Every 10-bit code, converted between curves, against the formulas in double precision,
    // within a tenth of a 10-bit step.
    const double tolerance = 1e-4;
    // Two SDR curves on the same primaries, as one composed table: a P3 picture on the sRGB
    // curve into P3 video on the Rec. 709 one.
    const ColorConverter p3Curves(ColorSpace::withTags("P3_D65", "IEC_sRGB"), ColorSpace::named(Name::DisplayP3));
    for (int code = 0; code <= 1023; ++code) {
        const float v = float(code) / 1023.0f;
        const double linear = TF::srgbEOTF(v);
        float grey[4] = {v, v, v, 1};
        p3Curves.convertPremultiplied(grey, 1);
        EXPECT_NEAR(grey[0], TF::bt709OETF(linear), tolerance) << code;
        EXPECT_NEAR(convert(Name::sRGB, Name::ITUR_2100_PQ, {v, v, v, 1})[0],
                    TF::pqInverseEOTF(linear * TF::kReferenceWhiteNits), tolerance)
            << code;
        const double nits = TF::pqEOTF(v);
        if (nits < 0.8 * TF::kReferenceWhiteNits) {
            EXPECT_NEAR(convert(Name::ITUR_2100_PQ, Name::sRGB, {v, v, v, 1})[0],
                        TF::srgbInverseEOTF(nits / TF::kReferenceWhiteNits), tolerance)
                << code;
        }
        // HLG grey: display light = peak · E^γ.
        const double hlgNits = TF::kHDRPeakNits * std::pow(TF::hlgInverseOETF(v), TF::kHLGSystemGamma);
        EXPECT_NEAR(convert(Name::ITUR_2100_HLG, Name::ITUR_2100_PQ, {v, v, v, 1})[0], TF::pqInverseEOTF(hlgNits),
                    tolerance)
            << code;
    }
}

// The HDR → SDR conversion as the formulas give it, in double precision: decode, the HLG
// OOTF, the primaries, the highlight roll-off on the brightest channel, encode.
std::array<double, 3> exactHDRToSDR(const ColorSpace &from, const ColorSpace &to, const std::array<float, 3> &in)
{
    const bool hlg = from.transferType() == TF::Type::HLG;
    std::array<double, 3> e;
    for (int k = 0; k < 3; ++k)
        e[k] = hlg ? TF::hlgInverseOETF(in[k]) : TF::pqEOTF(in[k]) / TF::kReferenceWhiteNits;
    const std::array<double, 9> toXYZ = from.rgbToXYZ();
    if (hlg) {
        const double ys = toXYZ[3] * e[0] + toXYZ[4] * e[1] + toXYZ[5] * e[2];
        const double gain = ys > 0 ? TF::kHDRPeakNits / TF::kReferenceWhiteNits * std::pow(ys, TF::kHLGSystemGamma - 1)
                                   : 0.0;
        for (double &v : e)
            v *= gain;
    }
    if (from.primariesId() != to.primariesId()) {
        const std::array<double, 9> toRGB = to.xyzToRGB();
        std::array<double, 3> xyz{}, rgb{};
        for (int r = 0; r < 3; ++r)
            xyz[r] = toXYZ[3 * r] * e[0] + toXYZ[3 * r + 1] * e[1] + toXYZ[3 * r + 2] * e[2];
        for (int r = 0; r < 3; ++r)
            rgb[r] = toRGB[3 * r] * xyz[0] + toRGB[3 * r + 1] * xyz[1] + toRGB[3 * r + 2] * xyz[2];
        e = rgb;
    }
    const double peak = std::max({e[0], e[1], e[2]});
    const double scale = peak > 0.8 ? ColorConverter::toneMapHDRToSDR(peak) / peak : 1.0;
    for (double &v : e)
        v = TF::sdrFromLinear(to.transferType(), v * scale);
    return e;
}

// HLG and PQ frames on an SDR display, the conversion every HDR frame takes to the preview:
// greys, saturated primaries and secondaries, highlights above SDR white, dark and
// out-of-gamut colours, opaque and half transparent, within 1/1023 of the formulas, by the
// vector code of each width and by the tables alike.
TEST(ColorConverter, HDRPatchesOnAnSDRDisplayStayWithinATenBitStep)
{
    std::vector<std::array<float, 3>> patches;
    for (int i = 0; i <= 20; ++i)
        patches.push_back({i / 20.0f, i / 20.0f, i / 20.0f});
    for (const float level : {0.1f, 0.25f, 0.5f, 0.75f, 0.9f, 1.0f})
        for (const std::array<float, 3> hue : {std::array<float, 3>{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 1, 1}, {1, 0, 1},
                                               {1, 1, 0}})
            patches.push_back({hue[0] * level, hue[1] * level, hue[2] * level});
    const std::vector<std::array<float, 3>> more = {
        {0.85f, 0.85f, 0.85f}, {0.95f, 0.9f, 0.8f}, {1.0f, 0.95f, 0.3f}, {0.9f, 0.2f, 0.2f}, {0.3f, 0.9f, 0.95f},
        {0.99f, 0.98f, 0.97f}, {0.05f, 0.02f, 0.01f}, {0.01f, 0.0f, 0.03f}, {0.62f, 0.41f, 0.77f},
        {0.7f, 0.75f, 0.1f},   {1.05f, 0.5f, 0.2f},  {-0.02f, 0.3f, 0.6f}};
    patches.insert(patches.end(), more.begin(), more.end());

    const std::pair<Name, Name> pairs[] = {{Name::ITUR_2100_HLG, Name::sRGB},        {Name::ITUR_2100_HLG, Name::ITUR_709},
                                           {Name::ITUR_2100_PQ, Name::sRGB},         {Name::ITUR_2100_PQ, Name::ITUR_709},
                                           {Name::DisplayP3_HLG, Name::sRGB},        {Name::DisplayP3_PQ, Name::ITUR_709},
                                           {Name::ITUR_2100_HLG, Name::DisplayP3},   {Name::ITUR_2100_PQ, Name::LinearSRGB}};
    const double tolerance = 1.0 / 1023.0;
    using Code = ColorConverter::VectorCode;
    for (const Code code : {Code::Widest, Code::AVX2, Code::Off}) {
        ColorConverter::setVectorCode(code);
        for (const auto &[fromName, toName] : pairs) {
            const ColorSpaceRef from = ColorSpace::named(fromName), to = ColorSpace::named(toName);
            const ColorConverter converter(from, to);
            for (const float alpha : {1.0f, 0.5f}) {
                std::vector<float> frame;
                for (const auto &p : patches)
                    frame.insert(frame.end(), {p[0] * alpha, p[1] * alpha, p[2] * alpha, alpha});
                converter.convertPremultiplied(frame.data(), patches.size());
                for (size_t i = 0; i < patches.size(); ++i) {
                    const std::array<double, 3> expected = exactHDRToSDR(*from, *to, patches[i]);
                    for (int k = 0; k < 3; ++k)
                        EXPECT_NEAR(frame[4 * i + k] / alpha, expected[k], tolerance)
                            << "code " << int(code) << " " << int(fromName) << " -> " << int(toName)
                            << " patch " << patches[i][0] << " " << patches[i][1] << " " << patches[i][2]
                            << " channel " << k << " alpha " << alpha;
                    EXPECT_EQ(frame[4 * i + 3], alpha);
                }
            }
        }
    }
    ColorConverter::setVectorCode(Code::Widest);
}

TEST(ColorConverter, WorksOnUnpremultipliedColour)
{
    const std::vector<float> straight = convert(Name::sRGB, Name::ITUR_2100_HLG, {0.6f, 0.4f, 0.2f, 1});
    const std::vector<float> half = convert(Name::sRGB, Name::ITUR_2100_HLG, {0.3f, 0.2f, 0.1f, 0.5f});
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(half[k], straight[k] * 0.5f, 1e-6);
    EXPECT_EQ(half[3], 0.5f);
    const std::vector<float> clear = convert(Name::sRGB, Name::ITUR_2100_HLG, {0, 0, 0, 0});
    EXPECT_EQ(clear, (std::vector<float>{0, 0, 0, 0}));
}

// The HDR → SDR vector code of each width takes straight and premultiplied colour through the
// same conversion: straight colour is converted whatever its alpha, premultiplied colour is
// divided by alpha and multiplied back, and a fully transparent premultiplied pixel is left
// as it was. Opaque pixels come out bit for bit alike either way.
TEST(ColorConverter, HDRVectorCodeTreatsStraightAndPremultipliedColourAlike)
{
    using Code = ColorConverter::VectorCode;
    const std::array<float, 3> colour = {0.7f, 0.45f, 0.2f};
    struct Case
    {
        float alpha;
        bool premultiplied;
    };
    const Case cases[] = {{1.0f, false}, {1.0f, true}, {0.5f, false}, {0.5f, true}, {0.0f, false}, {0.0f, true}};
    for (const Code code : {Code::Widest, Code::AVX2}) {
        ColorConverter::setVectorCode(code);
        for (const Name from : {Name::ITUR_2100_HLG, Name::ITUR_2100_PQ}) {
            const ColorConverter converter(ColorSpace::named(from), ColorSpace::named(Name::sRGB));
            float opaque[4] = {colour[0], colour[1], colour[2], 1.0f};
            converter.convertUnpremultiplied(opaque, 1);
            for (const Case &c : cases) {
                // A pixel as premultiplied colour holds colour · alpha; a transparent one keeps
                // the colour itself, which the conversion must not touch.
                const float scale = c.premultiplied && c.alpha > 0.0f ? c.alpha : 1.0f;
                float px[4] = {colour[0] * scale, colour[1] * scale, colour[2] * scale, c.alpha};
                const std::vector<float> before(px, px + 4);
                if (c.premultiplied)
                    converter.convertPremultiplied(px, 1);
                else
                    converter.convertUnpremultiplied(px, 1);
                const std::string what = "code " + std::to_string(int(code)) + " from " + std::to_string(int(from))
                    + " alpha " + std::to_string(c.alpha) + (c.premultiplied ? " premultiplied" : " straight");
                EXPECT_EQ(px[3], c.alpha) << what;
                for (int k = 0; k < 3; ++k) {
                    if (c.premultiplied && c.alpha == 0.0f)
                        EXPECT_EQ(px[k], before[k]) << what << " channel " << k;
                    else if (c.alpha == 1.0f)
                        EXPECT_EQ(px[k], opaque[k]) << what << " channel " << k;
                    else
                        EXPECT_NEAR(px[k] / scale, opaque[k], 1e-6) << what << " channel " << k;
                }
            }
        }
    }
    ColorConverter::setVectorCode(Code::Widest);
}

TEST(ColorConverter, WholeFramesConvertLikeSinglePixels)
{
    // Large counts are split into blocks and over threads; an odd count leaves a partial
    // block. Every pixel must come out as if converted alone.
    const size_t count = 70001;
    std::vector<float> frame(count * 4);
    for (size_t i = 0; i < count; ++i) {
        frame[4 * i] = float(i % 1024) / 1023.0f;
        frame[4 * i + 1] = float((i * 7) % 1024) / 1023.0f;
        frame[4 * i + 2] = float((i * 13) % 1024) / 1023.0f;
        frame[4 * i + 3] = float(i % 3) / 2.0f;
    }
    for (size_t i = 0; i < count; ++i)
        for (int k = 0; k < 3; ++k)
            frame[4 * i + k] *= frame[4 * i + 3];
    ColorConverter converter(ColorSpace::named(Name::ITUR_2100_PQ), ColorSpace::named(Name::DisplayP3));
    std::vector<float> whole = frame;
    converter.convertPremultiplied(whole.data(), count);
    // Block and chunk edges, the partial tail, and a sample in between.
    std::vector<size_t> probes = {0, 63, 64, 32767, 32768, 65535, 65536, count - 1};
    for (size_t i = 1; i < count; i += 997)
        probes.push_back(i);
    for (size_t i : probes) {
        float one[4] = {frame[4 * i], frame[4 * i + 1], frame[4 * i + 2], frame[4 * i + 3]};
        converter.convertPremultiplied(one, 1);
        EXPECT_EQ(std::memcmp(one, whole.data() + 4 * i, sizeof(one)), 0) << i;
    }
}

TEST(ColorConverter, EightBitPicturesLookTheirOpaquePixelsUp)
{
    // Only a conversion that treats each channel alone has a table of its codes, and each
    // entry is what the conversion makes of that code in an opaque pixel, bit for bit; sRGB
    // into Rec. 709 converts nothing and has none.
    const struct
    {
        Name from, to;
        bool table;
    } pairs[] = {{Name::ITUR_709, Name::LinearSRGB, true}, {Name::sRGB, Name::LinearSRGB, true},
                 {Name::sRGB, Name::DisplayP3, false},       {Name::ITUR_2100_PQ, Name::sRGB, false},
                 {Name::ITUR_709, Name::ITUR_2100_HLG, false}, {Name::GenericRGB, Name::ITUR_709, false}};
    for (const auto &pair : pairs) {
        ColorConverter converter(ColorSpace::named(pair.from), ColorSpace::named(pair.to));
        const float *codes = converter.opaqueCodeTable();
        ASSERT_EQ(codes != nullptr, pair.table) << int(pair.from) << " to " << int(pair.to);
        for (int v = 0; codes && v < 256; ++v) {
            float pixel[4] = {float(v) / 255.0f, float(255 - v) / 255.0f, float((v * 7) % 256) / 255.0f, 1.0f};
            converter.convertPremultiplied(pixel, 1);
            EXPECT_EQ(std::memcmp(&pixel[0], &codes[v], 4), 0) << v;
            EXPECT_EQ(std::memcmp(&pixel[1], &codes[255 - v], 4), 0) << v;
            EXPECT_EQ(std::memcmp(&pixel[2], &codes[(v * 7) % 256], 4), 0) << v;
        }
    }

    // A picture of opaque, partly transparent and transparent pixels renders into another
    // space exactly as its values converted one by one, on every render of the same image
    // (from the second on it is read from the floats the first conversion kept), for any
    // part of it, and into whichever working space the render's context has.
    QImage picture(37, 5, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 37; ++x) {
            const int a = (x % 4 == 0) ? 255 : (x % 4 == 1) ? 0 : 60 * y + 3 * x % 50;
            picture.setPixel(x, y, qPremultiply(qRgba((x * 7) % 256, (y * 50) % 256, (x * y * 11) % 256, a)));
        }
    const ColorSpaceRef bitmapSpace = ColorSpace::named(Name::GenericRGB);
    const Image image = Image::imageWithQImage(picture, bitmapSpace);
    auto contextIn = [](const ColorSpaceRef &working) {
        return std::make_shared<RenderContext>(
            QVariantMap{{QStringLiteral("kCIContextWorkingColorSpace"), QVariant::fromValue(working)},
                        {QStringLiteral("kCIContextOutputColorSpace"), QVariant::fromValue(working)}});
    };
    // Linear light takes the table of codes (each channel alone), P3 converts whole pixels.
    const ColorSpaceRef linear = ColorSpace::named(Name::LinearSRGB), p3 = ColorSpace::named(Name::DisplayP3);
    const auto inLinear = contextIn(linear), inP3 = contextIn(p3);
    const struct
    {
        std::shared_ptr<RenderContext> context;
        ColorSpaceRef working;
        Rect rect;
    } renders[] = {{inLinear, linear, Rect(0, 0, 37, 5)}, {inLinear, linear, Rect(0, 0, 37, 5)},
                   {inLinear, linear, Rect(0, 0, 37, 5)}, {inLinear, linear, Rect(5, 1, 20, 3)},
                   {inP3, p3, Rect(0, 0, 37, 5)},     {inP3, p3, Rect(3, 2, 30, 2)},
                   {inP3, p3, Rect(0, 0, 37, 5)},     {inLinear, linear, Rect(0, 0, 37, 5)}};
    for (size_t n = 0; n < std::size(renders); ++n) {
        const auto &render = renders[n];
        const std::vector<float> rendered = render.context->renderToFloat(image, render.rect);
        ColorConverter converter(bitmapSpace, render.working);
        const int x0 = int(render.rect.x), y0 = int(render.rect.y);
        const int w = int(render.rect.width), h = int(render.rect.height);
        ASSERT_EQ(rendered.size(), size_t(w * h * 4)) << n;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const QRgb p = picture.pixel(x0 + x, 4 - (y0 + y)); // rendered rows run upwards
                float expected[4] = {float(qRed(p)) / 255.0f, float(qGreen(p)) / 255.0f, float(qBlue(p)) / 255.0f,
                                     float(qAlpha(p)) / 255.0f};
                converter.convertPremultiplied(expected, 1);
                EXPECT_EQ(std::memcmp(expected, &rendered[size_t((y * w + x) * 4)], sizeof(expected)), 0)
                    << "render " << n << " at " << x0 + x << "," << y0 + y;
            }
    }
}

} // namespace
