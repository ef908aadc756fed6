/*
 * Makes the two lines of text under a library item from its source URL and its stored kind.
 */
#include "store/MediaImage.h"

#include <QFileInfo>

QString MediaImage::kindWord(qint64 kind)
{
    switch (kind) {
    case Image:
        return QStringLiteral("Image");
    case Video:
        return QStringLiteral("Video");
    case Audio:
        return QStringLiteral("Audio");
    case LookUpTable:
        return QStringLiteral("LUT");
    case Object3D:
        return QStringLiteral("3D Object");
    default:
        return QString();
    }
}

QString MediaImage::imageTitle() const
{
    return QFileInfo(mediaURL.path()).fileName();
}

QString MediaImage::imageSubtitle() const
{
    // Without a source the suffix would be empty and leave a bare " , Video".
    if (mediaURL.isEmpty())
        return kindWord(mediaType);
    // "/a/clip.final.mov" of kind 1 gives "mov , Video".
    return QStringLiteral("%1 , %2").arg(QFileInfo(mediaURL.path()).suffix(), kindWord(mediaType));
}
