#pragma once

#include <QImage>
#include <QList>
#include <QString>
#include <QUrl>

#include <memory>

// What an image browser shows in one cell. The browser keeps a scaled copy of the picture
// under the item's UID and asks for the picture again only when the version changes.
class ImageBrowserItem
{
public:
    enum class RepresentationType { Image, FileURL };

    virtual ~ImageBrowserItem();

    virtual RepresentationType imageRepresentationType() const { return RepresentationType::Image; }
    // The picture (Image), read at once.
    virtual QImage imageRepresentation() const { return {}; }
    // The file the picture is decoded from (FileURL), read only when the cell is drawn.
    virtual QUrl imageRepresentationURL() const { return {}; }
    virtual QString imageUID() const = 0;
    virtual quint64 imageVersion() const { return 0; }
    virtual QString imageTitle() const { return {}; }
    virtual QString imageSubtitle() const { return {}; }
};

using ImageBrowserItemRef = std::shared_ptr<const ImageBrowserItem>;

// Indexes of cells, ascending and without repeats.
using ImageBrowserIndexes = QList<qsizetype>;
