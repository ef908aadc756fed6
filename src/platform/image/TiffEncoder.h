#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// TIFF pictures with LZW compression: what goes on the pasteboard when cells are dragged out,
// and what snapshots, project thumbnails, presets and library pictures are saved as.
// Encoding goes through Qt's TIFF image plugin; without it (or for a null image) the calls
// fail and say why.
namespace TiffEncoder
{
// The encoded picture; empty on failure, with the reason in `error` when given.
QByteArray encode(const QImage &image, QString *error = nullptr);

// Encodes and writes atomically (a temporary file in the same folder, then a rename): a
// failure leaves whatever was at `path` untouched.
bool writeToFile(const QImage &image, const QString &path, QString *error = nullptr);
}
