#pragma once

#include <QImage>

// The picture an effect panel's image well shows, as an effect reads it while it renders
// (a null image when the well is empty). Main thread only.
class ImageWellPicture
{
public:
    virtual ~ImageWellPicture() = default;
    virtual QImage image() const = 0;
};
