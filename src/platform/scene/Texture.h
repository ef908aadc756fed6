#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class QImage;

// A material's picture: 8-bit R, G, B, A with straight alpha, encoded as the picture was,
// rows from the bottom up so that texture coordinate (0, 0) is the picture's bottom-left
// corner. Immutable once made.
class Texture {
public:
    // Pictures larger than this on either side are scaled down when they are read.
    static constexpr int kMaximumSide = 4096;

    // Null when the picture is empty or cannot be read.
    static std::shared_ptr<const Texture> textureWithImage(const QImage &image);
    static std::shared_ptr<const Texture> textureWithData(const QByteArray &encoded);
    // A regular file only, of at most 256 MB.
    static std::shared_ptr<const Texture> textureWithFile(const QString &path);

    int width() const { return m_width; }
    int height() const { return m_height; }
    // Pixel (x, y), four bytes, y counted from the bottom.
    const uint8_t *pixels() const { return m_pixels.data(); }
    // Whether any pixel is not opaque.
    bool hasAlpha() const { return m_hasAlpha; }

private:
    int m_width = 0, m_height = 0;
    bool m_hasAlpha = false;
    std::vector<uint8_t> m_pixels;
};
