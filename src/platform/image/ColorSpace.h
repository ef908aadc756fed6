#pragma once

// An RGB colour space: primaries, transfer function and the Y'CbCr matrix that goes with it
// in video. Instances are immutable and shared.

#include "TransferFunction.h"

#include <QMetaType>
#include <QString>

#include <array>
#include <memory>

class PixelBuffer;
class ColorSpace;
using ColorSpaceRef = std::shared_ptr<const ColorSpace>;

class ColorSpace
{
public:
    enum class Name {
        sRGB,
        GenericRGB, // the same values as sRGB
        ITUR_709,
        ITUR_2020,
        ITUR_2100_HLG,
        ITUR_2100_PQ,
        DisplayP3, // P3-D65 SDR as video carries it: the Rec. 709 curve and matrix
        DisplayP3_HLG,
        DisplayP3_PQ,
        LinearSRGB,
        Custom, // made from tags that match no named space
    };

    enum class Primaries { BT709, BT2020, P3D65, SMPTEC, EBU3213 };

    static ColorSpaceRef named(Name name);
    // From the buffer attachment strings ("ITU_R_709_2" …); matrix may be empty. Null when
    // the primaries or the transfer function is absent or unknown.
    static ColorSpaceRef withTags(const QString &primaries, const QString &transfer,
                                  const QString &matrix = {});
    // The buffer's colour-space attachment, else one made from its tag attachments; null
    // when neither gives one.
    static ColorSpaceRef fromAttachments(const PixelBuffer &buffer);

    Name name() const { return m_name; }
    // Tag strings as the buffer attachments spell them.
    QString primaries() const;
    QString transfer() const;
    QString matrix() const { return m_matrix; }

    Primaries primariesId() const { return m_primaries; }
    TransferFunction::Type transferType() const { return m_transfer; }
    bool isHDR() const;

    // Same primaries and transfer function: converting between the two changes nothing.
    bool equals(const ColorSpace &other) const;

    // Values a screen shows as they are: sRGB, and Rec. 709 video, whose camera curve a
    // display does not undo (players show a movie's values unconverted); a picture without a
    // space too. Pictures of any other space are converted to sRGB to be seen.
    static bool isShownAsItIs(const ColorSpaceRef &space);

    // Row-major linear RGB → CIE XYZ, derived from the primaries' chromaticities.
    std::array<double, 9> rgbToXYZ() const;
    std::array<double, 9> xyzToRGB() const;

    ColorSpace(Name name, Primaries primaries, TransferFunction::Type transfer, QString matrix);

private:
    Name m_name;
    Primaries m_primaries;
    TransferFunction::Type m_transfer;
    QString m_matrix;
};

Q_DECLARE_METATYPE(ColorSpaceRef)
