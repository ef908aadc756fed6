#pragma once

#include <QImage>
#include <QString>

// The desktop's icon of a kind of file, as the wells and the media library show it for a
// file that has no picture of its own. Only audio files have one so far: the icon made at
// build time ("audioFile.png").
namespace FileTypeIcons {

// The icon of files of `type` (an extension such as "m4a", any case), `side` × `side` pixels;
// null for a type without an icon. When the icon's resource is missing the answer is a
// plain sheet of the same size, so that an audio file always shows something.
QImage iconForFileType(const QString &type, int side = 512);

} // namespace FileTypeIcons
