#pragma once

#include <QImage>
#include <QString>

// The desktop's icon of a kind of file, as the wells and the media library show it for a
// file that has no picture of its own: audio files and MPEG-4 movies, each by an icon made
// at build time ("audioFile.png", "movieFile.png").
namespace FileTypeIcons {

// The icon of files of `type` (an extension such as "m4a" or "mp4", any case), `side` ×
// `side` pixels; null for a type without an icon. When the icon's resource is missing the
// answer is a plain sheet of the same size, so that such a file always shows something.
QImage iconForFileType(const QString &type, int side = 512);

} // namespace FileTypeIcons
