#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

class LookGrade;

// Synthesises the look images and the sample picture. Deterministic: the same grade gives
// the same pixels and the same encoded bytes on every run.
class LookImageGenerator
{
public:
    static constexpr int kTile = 64;       // a tile's side and the cube's dimension
    static constexpr int kTilesAcross = 8; // 8 × 8 tiles
    static constexpr int kSide = kTile * kTilesAcross;

    // 512 × 512 opaque RGB: tile index (left to right, then down) = blue, column within the
    // tile = red, row from the tile's top = green; each pixel the grade's output for that
    // input colour, rounded to 8 bits.
    static QImage lookImage(const LookGrade &grade);

    // The picture shown in place of a frame when none is held ("image0.jpg"): 800 × 600,
    // sky, sun, hills, skin and colour swatches and a grey ramp.
    static QImage samplePicture();

    // The bytes of a file of that name: JPEG for ".jpg" (quality 100, no chroma
    // subsampling, so a decoded look stays within a few levels of its grade), PNG for
    // ".png". Empty for any other extension or when encoding fails.
    static QByteArray encode(const QImage &image, const QString &fileName);
    static QByteArray encodeJPEG(const QImage &image);
    // RGB888 pixels of a baseline or progressive JPEG, decoded with the accurate integer
    // transform; null when the bytes are not a JPEG.
    static QImage decodeJPEG(const QByteArray &bytes);
};
