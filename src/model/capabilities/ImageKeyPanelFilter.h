#pragma once

class QObject;

// The picture chroma key as its panel sets it up: keyed over the picture of the panel's
// image well (its video use off) rather than returned with its transparency, the well given
// to it to read.
class ImageKeyPanelFilter
{
public:
    virtual ~ImageKeyPanelFilter() = default;
    virtual void setFilterIsForVideo(bool forVideo) = 0;
    virtual void setImageView(QObject *well) = 0;
};
