/*
 * Encodes pictures as TIFF in memory, and writes those bytes to disk in a separate step. Because
 * encoding finishes first, a picture that cannot be encoded never reaches the file at the path.
 */
#include "platform/image/TiffEncoder.h"

#include "platform/foundation/PropertyList.h"

#include <QBuffer>
#include <QImageWriter>

namespace TiffEncoder
{
namespace
{
// Qt's TIFF writer takes 1 as LZW (0 is uncompressed).
constexpr int lzwCompression = 1;

void setError(QString *error, const QString &text)
{
    // Callers may pass null when they do not want the reason.
    if (error)
        *error = text;
}
}

QByteArray encode(const QImage &image, QString *error)
{
    if (image.isNull()) {
        setError(error, QStringLiteral("There is no picture to encode."));
        return {};
    }
    QByteArray bytes;
    // The buffer writes straight into bytes, so the array holds the finished file once the writer
    // succeeds.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "tiff");
    writer.setCompression(lzwCompression);
    if (!writer.write(image)) {
        setError(error, QStringLiteral("The picture could not be encoded as TIFF: %1").arg(writer.errorString()));
        return {};
    }
    return bytes;
}

bool writeToFile(const QImage &image, const QString &path, QString *error)
{
    const QByteArray bytes = encode(image, error);
    // Empty bytes mean encode failed and has already set the error, so it is not overwritten here.
    if (bytes.isEmpty())
        return false;
    if (!PropertyList::writeFileAtomically(bytes, path)) {
        setError(error, QStringLiteral("The picture could not be written to “%1”.").arg(path));
        return false;
    }
    return true;
}
}
