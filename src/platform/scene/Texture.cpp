/*
 * Turns a picture from memory, a file or a QImage into tightly packed 8-bit RGBA, bottom row
 * first, with neither side over the limit. The decoding routes meet in textureWithImage, which
 * also turns a failed decode into a null result.
 */
#include "Texture.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QFile>
#include <QImageReader>

#include "platform/foundation/RegularFile.h"

#include <cstring>

namespace texture {

std::shared_ptr<const Texture> read(QImageReader &reader)
{
    // Large pictures are read smaller straight away rather than decoded whole first.
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > Texture::kMaximumSide || size.height() > Texture::kMaximumSide))
        reader.setScaledSize(size.scaled(Texture::kMaximumSide, Texture::kMaximumSide, Qt::KeepAspectRatio));
    return Texture::textureWithImage(reader.read());
}

} // namespace texture

std::shared_ptr<const Texture> Texture::textureWithImage(const QImage &image)
{
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return nullptr;
    QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    // Catches what the reader did not shrink: a picture given directly, or one whose size was not
    // known before decoding.
    if (rgba.width() > kMaximumSide || rgba.height() > kMaximumSide)
        rgba = rgba.scaled(kMaximumSide, kMaximumSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (rgba.isNull())
        return nullptr;
    auto texture = std::make_shared<Texture>();
    texture->m_width = rgba.width();
    texture->m_height = rgba.height();
    const size_t rowBytes = size_t(texture->m_width) * 4;
    texture->m_pixels.resize(rowBytes * size_t(texture->m_height));
    // Turns the picture over: of three rows, row 0 goes to the place of row 2.
    for (int y = 0; y < texture->m_height; ++y)
        std::memcpy(texture->m_pixels.data() + size_t(texture->m_height - 1 - y) * rowBytes, rgba.constScanLine(y), rowBytes);
    // Looks at the pixels, not the format, so an alpha channel that is 255 throughout does not
    // count as alpha.
    for (size_t i = 3; i < texture->m_pixels.size(); i += 4)
        if (texture->m_pixels[i] != 255) {
            texture->m_hasAlpha = true;
            break;
        }
    return texture;
}

std::shared_ptr<const Texture> Texture::textureWithData(const QByteArray &encoded)
{
    // The buffer reads from this copy, which has to outlive the reader.
    QByteArray bytes = encoded;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return nullptr;
    QImageReader reader(&buffer);
    return texture::read(reader);
}

std::shared_ptr<const Texture> Texture::textureWithFile(const QString &path)
{
    RegularFile regular(path);
    QFile file;
    // The size is tested before the file is handed over, so nothing over 256 MB reaches the
    // decoder.
    if (regular.size() > (qint64(256) << 20) || !regular.handTo(file))
        return nullptr;
    QImageReader reader(&file, QFileInfo(path).suffix().toLatin1());
    return texture::read(reader);
}
