/*
 * Converts tiled lookup pictures into float colour cubes, wraps such cubes in a filter and fades a
 * recoloured image over its source. A picture goes through the byte bitmap first, which fixes
 * channel order and row length, and the cube reader then walks those bytes in sequence. Failures
 * come back as empty data, a null filter or, in the blend, the input.
 */
#include "effects/colour/LookCube.h"

#include "platform/image/Filter.h"
#include "platform/image/FilterAttributes.h"
#include "platform/image/Vector.h"

#include <cmath>
#include <cstring>

std::vector<uchar> LookCube::createRGBABitmapFromImage(const QImage &image)
{
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return {};
    const int w = image.width(), h = image.height();
    std::vector<uchar> bytes(size_t(w) * 4 * size_t(h), 0);
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    if (rgba.isNull())
        return {};
    // Copying row by row packs the pixels at 4·w bytes a row whatever stride the converted image
    // has.
    for (int y = 0; y < h; ++y)
        std::memcpy(bytes.data() + size_t(y) * 4 * size_t(w), rgba.constScanLine(y), size_t(w) * 4);
    return bytes;
}

QByteArray LookCube::cubeFromImage(const QImage &image, int d)
{
    if (d < 2 || image.isNull())
        return {};
    const int w = image.width(), h = image.height();
    if (w % d != 0 || h % d != 0)
        return {};
    // For 512 × 512 and d = 64 this is 8 across and 8 down, and 8 · 8 = 64 passes the check below.
    const int across = w / d, down = h / d;
    if (qint64(across) * down != d)
        return {};
    const std::vector<uchar> bitmap = createRGBABitmapFromImage(image);
    if (bitmap.empty())
        return {};
    // The memory can start uninitialised because exactly d tiles of d × d pixels fill every entry.
    QByteArray data(qsizetype(16) * d * d * d, Qt::Uninitialized);
    float *cube = reinterpret_cast<float *>(data.data());
    const uchar *p = bitmap.data();
    // Memory order of the bitmap: tile row, pixel row, tile column, pixel column.
    for (int tr = 0; tr < down; ++tr)
        for (int y = 0; y < d; ++y)
            for (int tc = 0; tc < across; ++tc)
                for (int x = 0; x < d; ++x, p += 4) {
                    // With d = 64, tile row 1 and tile column 2 make blue 10; pixel column 5 and
                    // row 3 then land in entry 5 + 64 · (3 + 64 · 10) = 41157.
                    float *e = cube + 4 * (size_t(x) + size_t(d) * (size_t(y) + size_t(d) * size_t(tr * across + tc)));
                    for (int k = 0; k < 4; ++k)
                        e[k] = float(p[k]) / 255.0f;
                }
    return data;
}

std::unique_ptr<Filter> LookCube::colorCubeFilter(const QByteArray &cubeData, int dimension)
{
    if (cubeData.isEmpty())
        return nullptr;
    auto cube = Filter::filterWithName(QStringLiteral("CIColorCube"));
    if (!cube)
        return nullptr;
    // Defaults go in before the table and its size, which they would otherwise overwrite. The
    // bytes must hold 16·dimension³.
    cube->setDefaults();
    cube->setValue(QStringLiteral("inputCubeData"), cubeData);
    cube->setValue(QStringLiteral("inputCubeDimension"), dimension);
    return cube;
}

Image LookCube::blendByIntensity(const Image &look, const Image &input, double intensity)
{
    const float i = float(intensity);
    // The negated test also sends not-a-number this way.
    if (!(i < 1.0f))
        return look;
    auto matrix = Filter::filterWithName(QStringLiteral("CIColorMatrix"));
    auto over = Filter::filterWithName(QStringLiteral("CISourceOverCompositing"));
    if (!matrix || !over)
        return input;
    matrix->setDefaults();
    // At 0.25, an opaque look of 0.8 over an input of 0.4 gives 0.25 · 0.8 + 0.75 · 0.4 = 0.5.
    matrix->setValue(QStringLiteral("inputAVector"), QVariant::fromValue(Vector{0, 0, 0, double(i)}));
    matrix->setValue(kCIInputImageKey, QVariant::fromValue(look));
    const Image faded = matrix->outputImage();
    matrix->setValue(kCIInputImageKey, QVariant());
    if (faded.isNull())
        return input;
    over->setDefaults();
    over->setValue(kCIInputImageKey, QVariant::fromValue(faded));
    over->setValue(kCIInputBackgroundImageKey, QVariant::fromValue(input));
    const Image result = over->outputImage();
    over->setValue(kCIInputImageKey, QVariant());
    over->setValue(kCIInputBackgroundImageKey, QVariant());
    return result.isNull() ? input : result;
}
