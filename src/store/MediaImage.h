#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <memory>

#include "platform/imagebrowser/ImageBrowserItem.h"

// One item of the media library: a library file of "Media Library" (a copy of an image, or
// a picture of the medium) and the source file it stands for. The browser shows the library
// file's picture, titled by the source's name and subtitled by its extension and kind.
class MediaImage : public ImageBrowserItem
{
public:
    // The media kinds of the library's index.
    enum Kind : qint64 { Image = 0, Video = 1, Audio = 2, LookUpTable = 3, Object3D = 4, Unknown = -1 };

    QUrl mediaURL;      // the source file; empty when its bookmark does not resolve
    QUrl imageURL;      // the library file
    QString imagePathKey; // the library file's full path; its name keys the index
    quint64 version = 0;
    qint64 mediaType = Unknown;
    QByteArray mediaBookmark; // of the source; empty when it could not be made

    // The word the browser shows for a kind: "Image", "Video", "Audio", "LUT", "3D Object",
    // and nothing for any other value.
    static QString kindWord(qint64 kind);

    RepresentationType imageRepresentationType() const override { return RepresentationType::FileURL; }
    QUrl imageRepresentationURL() const override { return imageURL; }
    QString imageUID() const override { return imageURL.toLocalFile(); }
    quint64 imageVersion() const override { return version; }
    // The source file's name with its extension.
    QString imageTitle() const override;
    // "ext , Kind"; only the kind word when there is no source URL.
    QString imageSubtitle() const override;
};

using MediaImageRef = std::shared_ptr<MediaImage>;
