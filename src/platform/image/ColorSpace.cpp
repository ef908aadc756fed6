/*
 * Describes RGB colour spaces by primaries, transfer function and Y'CbCr matrix, and turns tag
 * strings into such spaces and back. The tables drive both directions: tags are looked up to enum
 * values, the pair of primaries and transfer is matched against the named spaces, and the
 * accessors find the tag of an enum value again. A buffer's attached space is preferred to one
 * built from its tags. The matrices to and from XYZ are computed from the chromaticities on each
 * call, not stored.
 */
#include "ColorSpace.h"

#include "PixelBuffer.h"

#include <QVariant>

namespace {

struct Chromaticities
{
    // CIE xy pairs of red, green and blue, in the order the brace lists in chromaticities() rely
    // on. The third coordinate, 1 - x - y, is derived where it is needed.
    double xr, yr, xg, yg, xb, yb;
};

// Every space here has the D65 white point, so changing primaries needs no chromatic
// adaptation.
constexpr double kD65x = 0.3127;
constexpr double kD65y = 0.3290;

Chromaticities chromaticities(ColorSpace::Primaries p)
{
    switch (p) {
    case ColorSpace::Primaries::BT709:
        return {0.640, 0.330, 0.300, 0.600, 0.150, 0.060};
    case ColorSpace::Primaries::BT2020:
        return {0.708, 0.292, 0.170, 0.797, 0.131, 0.046};
    case ColorSpace::Primaries::P3D65:
        return {0.680, 0.320, 0.265, 0.690, 0.150, 0.060};
    case ColorSpace::Primaries::SMPTEC:
        return {0.630, 0.340, 0.310, 0.595, 0.155, 0.070};
    case ColorSpace::Primaries::EBU3213:
        return {0.640, 0.330, 0.290, 0.600, 0.150, 0.060};
    }
    // Reached only by a value outside the enum, which gets the BT.709 primaries.
    return {0.640, 0.330, 0.300, 0.600, 0.150, 0.060};
}

using TF = TransferFunction::Type;
using P = ColorSpace::Primaries;
using N = ColorSpace::Name;

struct NamedSpace
{
    N name;
    P primaries;
    TF transfer;
    const char *matrix;
};

// Looked up in this order when tags are matched to a name, so sRGB wins over generic RGB.
const NamedSpace kNamed[] = {
    {N::sRGB, P::BT709, TF::SRGB, ""},
    {N::GenericRGB, P::BT709, TF::SRGB, ""},
    {N::ITUR_709, P::BT709, TF::BT709, kCVImageBufferYCbCrMatrix_ITU_R_709_2},
    {N::ITUR_2020, P::BT2020, TF::BT709, kCVImageBufferYCbCrMatrix_ITU_R_2020},
    {N::ITUR_2100_HLG, P::BT2020, TF::HLG, kCVImageBufferYCbCrMatrix_ITU_R_2020},
    {N::ITUR_2100_PQ, P::BT2020, TF::PQ, kCVImageBufferYCbCrMatrix_ITU_R_2020},
    {N::DisplayP3, P::P3D65, TF::BT709, kCVImageBufferYCbCrMatrix_ITU_R_709_2},
    {N::DisplayP3_HLG, P::P3D65, TF::HLG, kCVImageBufferYCbCrMatrix_ITU_R_709_2},
    {N::DisplayP3_PQ, P::P3D65, TF::PQ, kCVImageBufferYCbCrMatrix_ITU_R_709_2},
    {N::LinearSRGB, P::BT709, TF::Linear, ""},
};

// The value is a Primaries or a TransferFunction::Type cast to int, so lookup() and tagOf() serve
// both tables; the caller casts it back to the enum its table was written for.
struct TagName
{
    const char *tag;
    int value;
};

const TagName kPrimariesTags[] = {
    {kCVImageBufferColorPrimaries_ITU_R_709_2, int(P::BT709)},
    {kCVImageBufferColorPrimaries_ITU_R_2020, int(P::BT2020)},
    {kCVImageBufferColorPrimaries_P3_D65, int(P::P3D65)},
    {kCVImageBufferColorPrimaries_SMPTE_C, int(P::SMPTEC)},
    {kCVImageBufferColorPrimaries_EBU_3213, int(P::EBU3213)},
};

const TagName kTransferTags[] = {
    {kCVImageBufferTransferFunction_ITU_R_709_2, int(TF::BT709)},
    {kCVImageBufferTransferFunction_ITU_R_2100_HLG, int(TF::HLG)},
    {kCVImageBufferTransferFunction_SMPTE_ST_2084_PQ, int(TF::PQ)},
    {kCVImageBufferTransferFunction_SMPTE_240M_1995, int(TF::SMPTE240M)},
    {kCVImageBufferTransferFunction_sRGB, int(TF::SRGB)},
    {kCVImageBufferTransferFunction_Linear, int(TF::Linear)},
};

// Matrices have no enum: a space keeps the string itself, and withTags() copies it from here so
// that its spelling is uniform.
const char *const kMatrixTags[] = {
    kCVImageBufferYCbCrMatrix_ITU_R_709_2,
    kCVImageBufferYCbCrMatrix_ITU_R_2020,
    kCVImageBufferYCbCrMatrix_ITU_R_601_4,
    kCVImageBufferYCbCrMatrix_SMPTE_240M_1995,
};

// Letter case is ignored. The result is -1 when no row fits, which withTags() takes as unknown.
template<size_t N>
int lookup(const TagName (&table)[N], const QString &tag)
{
    for (const auto &t : table) {
        if (tag.compare(QLatin1String(t.tag), Qt::CaseInsensitive) == 0)
            return t.value;
    }
    return -1;
}

// Reverse of lookup(). No value occurs twice in a table, so a tag read back has the table's
// spelling, whatever case it was given in.
template<size_t N>
const char *tagOf(const TagName (&table)[N], int value)
{
    for (const auto &t : table) {
        if (t.value == value)
            return t.tag;
    }
    return "";
}

// Adjugate divided by the determinant, row-major in and out. The determinant must not be zero; for
// a matrix of primaries that means the three chromaticities do not lie on one line.
std::array<double, 9> invert3(const std::array<double, 9> &m)
{
    const double a = m[0], b = m[1], c = m[2], d = m[3], e = m[4], f = m[5], g = m[6], h = m[7], i = m[8];
    const double A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
    const double det = a * A + b * B + c * C;
    return {A / det, -(b * i - c * h) / det, (b * f - c * e) / det,
            B / det, (a * i - c * g) / det,  -(a * f - c * d) / det,
            C / det, -(a * h - b * g) / det, (a * e - b * d) / det};
}

} // namespace

ColorSpace::ColorSpace(Name name, Primaries primaries, TransferFunction::Type transfer, QString matrix)
    : m_name(name), m_primaries(primaries), m_transfer(transfer), m_matrix(std::move(matrix))
{
}

// Null for Custom, the one name without a row in kNamed.
ColorSpaceRef ColorSpace::named(Name name)
{
    // One shared instance per name: named spaces are compared and attached constantly.
    static const std::vector<ColorSpaceRef> spaces = [] {
        std::vector<ColorSpaceRef> all;
        for (const auto &n : kNamed)
            all.push_back(std::make_shared<const ColorSpace>(n.name, n.primaries, n.transfer,
                                                             QString::fromLatin1(n.matrix)));
        return all;
    }();
    for (const auto &s : spaces) {
        if (s->name() == name)
            return s;
    }
    return nullptr;
}

ColorSpaceRef ColorSpace::withTags(const QString &primaries, const QString &transfer, const QString &matrix)
{
    const int p = lookup(kPrimariesTags, primaries);
    const int t = lookup(kTransferTags, transfer);
    if (p < 0 || t < 0)
        return nullptr;
    // An unknown matrix leaves this empty and is then treated like an absent one; unlike unknown
    // primaries or transfer, it does not make the result null.
    QString canonicalMatrix;
    for (const char *m : kMatrixTags) {
        if (matrix.compare(QLatin1String(m), Qt::CaseInsensitive) == 0)
            canonicalMatrix = QString::fromLatin1(m);
    }
    // The first row with both values decides, so GenericRGB never comes out of here. BT.709
    // primaries and transfer with the BT.601 matrix differ from their row only in the matrix: the
    // result is a new instance that keeps the name ITUR_709 but carries BT.601. Equal names
    // therefore do not mean the same instance or the same matrix.
    for (const auto &n : kNamed) {
        if (int(n.primaries) == p && int(n.transfer) == t) {
            if (canonicalMatrix.isEmpty() || canonicalMatrix == QLatin1String(n.matrix))
                return named(n.name);
            return std::make_shared<const ColorSpace>(n.name, n.primaries, n.transfer, canonicalMatrix);
        }
    }
    return std::make_shared<const ColorSpace>(Name::Custom, Primaries(p), TransferFunction::Type(t),
                                              canonicalMatrix);
}

ColorSpaceRef ColorSpace::fromAttachments(const PixelBuffer &buffer)
{
    const QVariant attached = buffer.attachment(QString::fromLatin1(kCVImageBufferCGColorSpaceKey));
    if (attached.canConvert<ColorSpaceRef>()) {
        // An attachment of the right type can still hold a null pointer; the tags decide then.
        if (ColorSpaceRef space = attached.value<ColorSpaceRef>())
            return space;
    }
    return withTags(buffer.attachment(QString::fromLatin1(kCVImageBufferColorPrimariesKey)).toString(),
                    buffer.attachment(QString::fromLatin1(kCVImageBufferTransferFunctionKey)).toString(),
                    buffer.attachment(QString::fromLatin1(kCVImageBufferYCbCrMatrixKey)).toString());
}

QString ColorSpace::primaries() const
{
    return QString::fromLatin1(tagOf(kPrimariesTags, int(m_primaries)));
}

QString ColorSpace::transfer() const
{
    return QString::fromLatin1(tagOf(kTransferTags, int(m_transfer)));
}

bool ColorSpace::isHDR() const
{
    return m_transfer == TransferFunction::Type::HLG || m_transfer == TransferFunction::Type::PQ;
}

// Name and matrix are left out, so sRGB equals GenericRGB, and two BT.709 spaces with different
// Y'CbCr matrices are equal too.
bool ColorSpace::equals(const ColorSpace &other) const
{
    return m_primaries == other.m_primaries && m_transfer == other.m_transfer;
}

bool ColorSpace::isShownAsItIs(const ColorSpaceRef &space)
{
    if (!space)
        return true;
    const auto transfer = space->transferType();
    return space->primariesId() == Primaries::BT709
        && (transfer == TransferFunction::Type::SRGB || transfer == TransferFunction::Type::BT709);
}

std::array<double, 9> ColorSpace::rgbToXYZ() const
{
    const Chromaticities c = chromaticities(m_primaries);
    // XYZ of a chromaticity at luminance Y = 1. For the white point, X = 0.3127 / 0.3290 ≈ 0.9505
    // and Z = 0.3583 / 0.3290 ≈ 1.0891.
    auto column = [](double x, double y) { return std::array<double, 3>{x / y, 1.0, (1.0 - x - y) / y}; };
    const auto r = column(c.xr, c.yr), g = column(c.xg, c.yg), b = column(c.xb, c.yb);
    const auto w = column(kD65x, kD65y);
    // Primaries stand in the columns, so m times (R, G, B) is their weighted sum. Each column
    // still has Y = 1 here.
    const std::array<double, 9> m = {r[0], g[0], b[0], r[1], g[1], b[1], r[2], g[2], b[2]};
    const auto inv = invert3(m);
    // Scale each primary so that R = G = B = 1 gives the white point.
    const double s[3] = {inv[0] * w[0] + inv[1] * w[1] + inv[2] * w[2],
                         inv[3] * w[0] + inv[4] * w[1] + inv[5] * w[2],
                         inv[6] * w[0] + inv[7] * w[1] + inv[8] * w[2]};
    // The middle row of m is all ones, so the middle row of the result is s itself: the luminance
    // weights of R, G and B, which add up to 1.
    std::array<double, 9> out{};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            out[row * 3 + col] = m[row * 3 + col] * s[col];
    return out;
}

std::array<double, 9> ColorSpace::xyzToRGB() const
{
    return invert3(rgbToXYZ());
}
