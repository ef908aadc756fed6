#pragma once

#include <QImage>

#include <memory>

#include "model/capabilities/FilterMediaWell.h"

class Asset;

// The media well of a layer effect's panel (a MediaView) as the effect reads it: the picture
// it shows (for a video, its poster frame), what it holds (FilterMediaWell::mediaType: 0 a
// picture, 1 a video) and the loaded video's asset (null for a picture or nothing).
class LayerMediaWell : public FilterMediaWell
{
public:
    virtual QImage image() const = 0;
    virtual std::shared_ptr<Asset> mediaAsset() const = 0;
};
